// The shell's verbs that take forms away end each form's screen first, and
// take nothing its end has taken already: destroyforms ends a form before
// it deletes it, and one the mechanic keeps stays, with the rest of the
// script left unrun; destroyallbut survives a form whose end ends the
// program and closes the function screens (the settings editor's restart).

#include "core/globals.h"
#include "demo/packer/packer.h"
#include "shell/formregistry.h"
#include "shell/genericpluginform.h"
#include "shell/mainform.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/testsupport.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace formends {

// A form whose end is counted and answered as the test says.
class EndingForm : public QGenericForm
{
public:
    explicit EndingForm(QWidget* parent)
        : QGenericForm(parent, "endingForm", QString())
    {
    }
    bool endScreen(TEndReason) override
    {
        ++ends;
        return onEnd ? onEnd() : true;
    }
    int ends = 0;
    std::function<bool()> onEnd;
};

} // namespace formends

using formends::EndingForm;

class TestFormEnds : public QObject
{
    Q_OBJECT

    QTemporaryDir m_install;
    std::unique_ptr<linktest::BoardStubs> m_stubs;
    frmMainForm* m_main = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(packer::buildInstallation(testsupport::sourcePath(QStringLiteral("demo")), m_install.path()));
        m_stubs = std::make_unique<linktest::BoardStubs>(m_install.path());
        strConfigurationDirectory = QStringLiteral("default_configuration");
        m_main = new frmMainForm(nullptr, nullptr, Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    }

    void cleanupTestCase()
    {
        TFormRegistry::clear();
        delete m_main;
        m_stubs.reset();
    }

    // destroyforms ends the form, then deletes it; a form kept stays, and
    // the verb answers false, which stops the script.
    void destroyFormsEndsFirst()
    {
        auto* form = new EndingForm(m_main);
        const QPointer<EndingForm> alive(form);
        m_main->infotecnForm = form;
        QVERIFY(m_main->executeAction(QStringLiteral("destroyforms(infotecnform)")));
        QVERIFY(!alive);
        QVERIFY(!m_main->infotecnForm);

        auto* kept = new EndingForm(m_main);
        const QPointer<EndingForm> keptAlive(kept);
        kept->onEnd = [] { return false; };
        m_main->infotecnForm = kept;
        QVERIFY(!m_main->executeAction(QStringLiteral("destroyforms(infotecnform)")));
        QVERIFY(keptAlive);
        QCOMPARE(m_main->infotecnForm, kept);
        QCOMPARE(kept->ends, 1);
        m_main->infotecnForm = nullptr;
        delete kept;
    }

    // The editor's restart from its end: the program's work is filed and the
    // function screens closed from inside the end; destroyallbut deletes
    // the editor once, after its end, and touches no slot emptied meanwhile.
    void destroyAllAfterAnEndThatClosesTheScreens()
    {
        auto* editor = new EndingForm(m_main);
        const QPointer<EndingForm> alive(editor);
        int editorEnds = 0;
        // As the editor: its end asks for the restart once, which files the
        // work in hand before the program ends.
        editor->onEnd = [this, &editorEnds] {
            return ++editorEnds > 1 || m_main->fileWorkInHand(TEndReason::ProgramEnd);
        };
        auto* other = new EndingForm(m_main);
        const QPointer<EndingForm> otherAlive(other);
        m_main->configForm = editor;
        m_main->reportViewForm = other;
        QVERIFY(m_main->executeAction(QStringLiteral("destroyallbut()")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alive);
        QVERIFY(!otherAlive);
        QVERIFY(!m_main->configForm);
        QVERIFY(!m_main->reportViewForm);
        // Not ended again from inside its own end.
        QCOMPARE(editorEnds, 1);
    }
};

QTEST_MAIN(TestFormEnds)
#include "tst_formends.moc"
