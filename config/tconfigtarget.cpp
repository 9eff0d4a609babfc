#include "config/tconfigtarget.h"

#include "core/atomicfile.h"
#include "core/util.h"

#include <QFile>
#include <QFileInfo>

QString TConfigTarget::twinName(const QString& path)
{
    return path.left(path.size() - 3) + QStringLiteral("zip");
}

TConfigTarget::TConfigTarget(const QString& path, bool scrambled)
    : m_path(path)
    , m_scrambled(scrambled && path.size() >= 3)
{
    if (m_path.isEmpty())
        return;
    m_ini = std::make_unique<TIniFiles>(false);
    if (m_scrambled) {
        QFile twin(twinName(m_path));
        if (twin.open(QIODevice::ReadOnly)) {
            // Unscrambled in memory: no plain copy of the target reaches the
            // disk while it is read or written.
            QByteArray plain;
            if (!uncompressCryptedData(twin.readAll(), &plain, crypt_constants::contentMaskA)) {
                m_damaged = true;
                return;
            }
            m_ini->LoadFromData(plain);
            plain.fill('\0');
            return;
        }
        // Without a twin a plain copy, when there is one, is read and then
        // scrambled into a new twin.
    }
    // Read into memory: only writeBack writes, never the destructor.
    QFile in(m_path);
    if (in.open(QIODevice::ReadOnly)) {
        m_ini->LoadFromData(in.readAll());
        m_plainFound = true;
    }
}

TConfigTarget::~TConfigTarget()
{
    close(false);
}

bool TConfigTarget::writeBack()
{
    if (!m_ini || m_damaged || m_closed)
        return false;
    bool ok = false;
    if (m_scrambled) {
        // Scrambled in memory and put in place in one step: the old twin
        // stays until the new one is complete.
        ok = TAtomicFile::writeFile(twinName(m_path), cryptData(m_ini->text()));
    } else {
        ok = m_ini->WriteToFile(m_path);
    }
    if (ok)
        m_written = true;
    return ok;
}

bool TConfigTarget::close(bool commit)
{
    if (m_closed || !m_ini)
        return true;
    bool ok = true;
    if (commit && !m_damaged && ((m_ini->modified() && !m_written) || (m_scrambled && m_plainFound)))
        ok = writeBack(); // also turns a plain copy found without its twin into one
    m_closed = true;
    if (m_scrambled && (ok || !m_plainFound))
        QFile::remove(m_path);
    return ok;
}
