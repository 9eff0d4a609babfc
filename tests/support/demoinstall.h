#pragma once
// The demo installation packed into a fresh folder that is the current one
// while a test program runs, as `make run` has it; the folder the program
// started in comes back when it is left or the object goes.

#include "core/tdbadengine_unitindex.h"
#include "demo/packer/packer.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

namespace testsupport {

class DemoInstallation
{
public:
    DemoInstallation() = default;
    DemoInstallation(const DemoInstallation&) = delete;
    DemoInstallation& operator=(const DemoInstallation&) = delete;
    ~DemoInstallation() { leave(); }

    // Packs the demo and enters its folder; false when either fails.
    bool enter()
    {
        if (!m_dir.isValid() || !packer::buildInstallation(sourcePath(QStringLiteral("demo")), m_dir.path()))
            return false;
        m_saved = QDir::currentPath();
        return QDir::setCurrent(m_dir.path());
    }

    // The car databases' unit indexes are saved on a thread of their own,
    // by the names the engines were opened with: relative to this folder.
    // They are done before the folder changes or goes, else a save lands
    // in the folder the program came from, or logs through a test log
    // that is being closed and crashes the program at its end.
    void leave()
    {
        dbadunits::waitForSaves();
        if (!m_saved.isEmpty())
            QDir::setCurrent(m_saved);
        m_saved.clear();
    }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_saved;
};

} // namespace testsupport
