#include "config/tconfigtarget.h"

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
        const QString twin = twinName(m_path);
        if (QFileInfo::exists(twin)) {
            // A plain copy left by a stopped run must not pass for the twin.
            QFile::remove(m_path);
            if (!uncompressCryptedFile(twin, m_path, crypt_constants::contentMaskA)) {
                m_damaged = true;
                return;
            }
        }
        // Without a twin a plain copy, when there is one, is read and then
        // scrambled into a new twin.
    }
    // Read into memory: only writeBack writes, never the destructor.
    QFile in(m_path);
    if (in.open(QIODevice::ReadOnly))
        m_ini->LoadFromData(in.readAll());
}

TConfigTarget::~TConfigTarget()
{
    close(false);
}

bool TConfigTarget::writeBack()
{
    if (!m_ini || m_damaged || m_closed)
        return false;
    if (!m_ini->WriteToFile(m_path))
        return false;
    if (m_scrambled && !cryptFile(m_path, twinName(m_path)))
        return false;
    m_written = true;
    return true;
}

bool TConfigTarget::close(bool commit)
{
    if (m_closed || !m_ini)
        return true;
    bool ok = true;
    if (commit && m_ini->modified() && !m_written)
        ok = writeBack();
    else if (commit && m_scrambled && !m_damaged && !QFileInfo::exists(twinName(m_path))
             && QFileInfo::exists(m_path))
        ok = cryptFile(m_path, twinName(m_path)); // a plain copy found without its twin
    m_closed = true;
    if (m_scrambled)
        QFile::remove(m_path);
    return ok;
}
