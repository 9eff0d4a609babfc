#pragma once
// What the road-test form's tests set up alike: the dialogs' environment on
// the small screen, a usage logger (the main window owns one in the
// program), the form's files named from the working folder, and a modal
// answerer of the test's own; undone by tearDown() in cleanupTestCase().
// Also the form's UI description, which the form reads scrambled.

#include "core/globals.h"
#include "core/ttavixlogger.h"
#include "core/util.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <utility>

namespace roadtest {

class FormEnvironment
{
public:
    bool setUp(TModalAnswerer answerer)
    {
        if (!m_env.setUp(1))
            return false;
        if (!CommonArea->pLogger) {
            CommonArea->pLogger = new TTavixLogger();
            m_ownLogger = true;
        }
        strSubDirFiles.clear();
        QGenericFormModal::setModalAnswerer(std::move(answerer));
        return true;
    }

    void tearDown()
    {
        QGenericFormModal::setModalAnswerer({});
        QGenericForm::destroyCommonParsers();
        if (m_ownLogger && CommonArea) {
            delete CommonArea->pLogger;
            CommonArea->pLogger = nullptr;
        }
        m_ownLogger = false;
    }

private:
    dialogtest::Environment m_env;
    bool m_ownLogger = false;
};

inline QString descriptionPath()
{
    return strConfigurationDirectory + QStringLiteral("/roadtest_configuration.xml");
}

// The form's description, written as the installation keeps it.
inline bool writeDescription(const QByteArray& text)
{
    const QString path = descriptionPath();
    const QString plain = path + QStringLiteral(".plain");
    const bool ok = testsupport::writeFile(plain, text) && cryptFile(plain, path);
    QFile::remove(plain);
    return ok;
}

} // namespace roadtest
