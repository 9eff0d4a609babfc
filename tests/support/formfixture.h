#pragma once
// A main window in a small installation of its own, with forms that record
// what the shell asks of them, for the tests of the form registry, the shell
// verbs and the pre-diagnosis check.

#include "core/globals.h"
#include "demo/packer/packer.h"
#include "shell/commonarea.h"
#include "shell/formregistry.h"
#include "shell/genericpluginform.h"
#include "shell/mainform.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace formtest {

// A form that records its runs, stops and close questions.
class TestForm : public QGenericForm
{
    Q_OBJECT
public:
    TestForm(QWidget* parent, const QByteArray& directory, TFormRegistry::Kind kind)
        : QGenericForm(parent, "TestForm", QString::fromLatin1(directory))
        , kind(kind)
        , directory(directory)
    {
        ++built;
    }
    ~TestForm() override { ++deleted; }

    // Asked by Back and by the scripts' close; the other ways out end it.
    bool endScreen(TEndReason reason) override
    {
        if (reason != TEndReason::Back && reason != TEndReason::Script)
            return true;
        ++closeAsked;
        return closeAnswer;
    }
    void runPlugin(int mode) override { runs << mode; }
    void stopPlugin(int mode) override { stops << mode; }

    TFormRegistry::Kind kind;
    QByteArray directory;
    QList<int> runs;
    QList<int> stops;
    QString nomeFile = QStringLiteral("(never set)");
    bool closeAnswer = true;
    int closeAsked = 0;
    static int built;
    static int deleted;

public slots:
    void setNomeFile(QString file) { nomeFile = file; }

signals:
    void launchDiagnosis();
    void launchRoadTest();
    void LaunchPrintReport(int kind);
    void launchRoadTest(QString file);
};

// Every kind builds a TestForm.
inline void registerTestForms()
{
    for (int k = 0; k < TFormRegistry::KindCount; ++k) {
        const auto kind = TFormRegistry::Kind(k);
        TFormRegistry::setFactory(kind, [kind](QWidget* parent, const QByteArray& directory) -> QGenericForm* {
            return new TestForm(parent, directory, kind);
        });
    }
}

// The main window with a verb of its own for the scripts, seen(text), which
// records text, so the tests can count how often an event ran.
class RecordingMain : public frmMainForm
{
    Q_OBJECT
public:
    RecordingMain()
        : frmMainForm(nullptr, nullptr, Qt::CustomizeWindowHint | Qt::FramelessWindowHint)
    {
    }
    bool executeAction(QString line) override
    {
        if (line.startsWith(QLatin1String("seen("))) {
            seen << line.mid(5).section(QLatin1Char(')'), 0, 0);
            return true;
        }
        return frmMainForm::executeAction(line);
    }
    // The start-up checks run from a timer after construction and read the
    // working folder; a test that moves it must let them run first.
    bool waitForStartupChecks()
    {
        QSignalSpy checked(this, &frmMainForm::startupChecked);
        return checked.wait(60000);
    }
    QStringList seen;
};

// A working folder with the main description (the given events), main.ini
// naming the module port, and the terms accepted unless asked otherwise.
class Installation
{
public:
    explicit Installation(const QByteArray& events = QByteArray(), const QString& port = QString(),
                          bool termsRead = true)
    {
        m_saved = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        QDir().mkpath(QStringLiteral("default_configuration"));
        QDir().mkpath(QStringLiteral("plugins/diagnosi"));
        strConfigurationDirectory = QStringLiteral("default_configuration");
        strSubDirFiles.clear();
        const QString plain = m_dir.filePath(QStringLiteral("plain.xml"));
        testsupport::writeFile(plain, "<?xml version=\"1.0\"?>\n<doc>\n<events>\n" + events + "\n</events>\n</doc>\n");
        packer::packUiDescription(plain, m_dir.filePath(QStringLiteral("default_configuration/mainform_configuration.xml")));
        testsupport::writeFile(m_dir.filePath(QStringLiteral("main.ini")),
                               "[public]\npublic_language=1\npublic_comport_emb=" + port.toLocal8Bit()
                                   + "\n[personalizzazione]\npersonalizzazione_cliente=OFFICINA\n");
        if (termsRead)
            testsupport::writeFile(m_dir.filePath(QStringLiteral("plugins/diagnosi/agreement.ini")),
                                   "[agreement]\nagreement_read=true\n");
        // Data packs of today, so no update reminder opens in the middle.
        testsupport::writeCurrentDataPacks(m_dir.filePath(QStringLiteral("syslang.ini")));
    }
    ~Installation()
    {
        QDir::setCurrent(m_saved);
        strConfigurationDirectory = QStringLiteral("default_configuration");
    }
    QString path(const QString& name = QString()) const { return name.isEmpty() ? m_dir.path() : m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_saved;
};

} // namespace formtest
