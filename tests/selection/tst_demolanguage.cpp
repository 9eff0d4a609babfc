// End to end on the demo installation: the language switched by keys (F11,
// "Selezione lingua", the language box) while a screen shows one of its
// views: what shows afterwards is in the new language, the views behind the
// one on show included. The start form switched on its last-fifty list and
// on the vehicle history, then back to its main list; the selection on a
// version's function menus, whose header names the fuel; the configuration
// editor's title. Beside them, the demo's catalogues against texts the
// program writes, and the system its EOBD settings name. Screens under
// build/screens/demo-language-*.png.

#include "config/tconfigform.h"
#include "core/globals.h"
#include "diagnosis/tdiagnosiform.h"
#include "dialogs/tsnapform.h"
#include "session/tmodulesession.h"
#include "core/tinifiles.h"
#include "selection/tinitstart.h"
#include "selection/tselfendra.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "shell/tourplayer.h"
#include "shell/tourwords.h"
#include "tests/support/demoinstall.h"
#include "tests/support/demostart.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/formprobe.h"
#include "tests/support/keypad.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tlabel.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTranslator>
#include <QtTest>

using dialogtest::whenModal;

class TestDemoLanguage : public QObject
{
    Q_OBJECT

    testsupport::DemoInstallation m_install;
    frmMainForm* m_main = nullptr;
    bool m_started = false;
    TTourWords m_italian;

    TInitStartForm* start() const { return qobject_cast<TInitStartForm*>(m_main->initStartForm); }

    void shot(const QString& name)
    {
        QVERIFY(TTourPlayer::grabScreen(m_main).save(
            testsupport::screenshotPath(QStringLiteral("demo-language-") + name)));
    }

    void ensureActive()
    {
        if (!m_main->isActiveWindow()) {
            m_main->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_main));
        }
    }

    // A key as the keypad gives it: to the window in front.
    void key(Qt::Key k, int count = 1)
    {
        ensureActive();
        for (int i = 0; i < count; ++i)
            keypad::keyClick(m_main, k);
    }

    // F11, "Selezione lingua" (the fourth entry), and in the language box
    // the row reached by `move` from the language in force.
    void switchLanguage(Qt::Key move, const QString& idLanguage)
    {
        ensureActive();
        whenModal([move](QWidget* menu) {
            whenModal([move](QWidget* box) {
                keypad::keyClick(box, move);
                keypad::keyClick(box, Qt::Key_Return);
            });
            for (int i = 0; i < 3; ++i)
                keypad::keyClick(menu, Qt::Key_Down);
            keypad::keyClick(menu, Qt::Key_Return);
        });
        keypad::keyClick(m_main, Qt::Key_F11);
        QTRY_COMPARE(subDirLanguage, idLanguage);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // The screens take the new language when the loop runs again.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // The Italian words of the demo's translated texts that the shown
    // widgets of `form` show.
    QStringList italianShown(QWidget* form) const
    {
        QStringList out;
        const QString name = form->objectName();
        for (const TTourPlayer::Finding& f : m_italian.findings(m_main)) {
            if (f.widget.contains(name))
                out << f.widget + QLatin1Char(' ') + f.rule;
        }
        return out;
    }

private slots:
    // Texts the program hands the catalogue, as it writes them: the demo's
    // English catalogue gives each in English; the few the program writes
    // in English (a manual procedure's file errors) its Italian catalogue
    // gives in Italian.
    void programTextsHaveTheirTranslation_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("text");
        const QString english = QStringLiteral("english.ts");
        QTest::newRow("the outcome question") << english << QStringLiteral("L'operazione è\nandata a buon\nfine?");
        QTest::newRow("the editor's group password") << english << QString::fromUtf8(TConfigForm::kGroupMessage);
        QTest::newRow("the editor's setting password") << english << QString::fromUtf8(TConfigForm::kItemMessage);
        QTest::newRow("the engine-code choice") << english << QStringLiteral("Selezione Codice Motore");
        QTest::newRow("the year choice") << english << QStringLiteral("Selezione Anno");
        QTest::newRow("the USB copy done")
            << english
            << QStringLiteral("Copia dei file completata con successo, è ora possibile visualizzare e stampare i "
                              "report su PC");
        QTest::newRow("the USB copy failed")
            << english << QStringLiteral("Copia non avvenuta, verificare che USB-KEY sia correttamente inserito.");
        QTest::newRow("an empty bulletin") << english << QStringLiteral("Il file del bollettino %1 è vuoto.");
        QTest::newRow("the run's wait box title") << english << QStringLiteral("Attendere");
        QTest::newRow("a unit's errors being read") << english << QStringLiteral("Lettura errori");
        QTest::newRow("a unit's data being read") << english << QStringLiteral("Elaborazione dati");
        QTest::newRow("the main screen's version question") << english << QStringLiteral("Versione?");
        QTest::newRow("the trigger's recording time") << english << QStringLiteral("Durata Acquisizione   (in minuti)");
        QTest::newRow("the trigger's parameter") << english << QStringLiteral("Selezionare il parametro");
        QTest::newRow("the trigger started now") << english << QStringLiteral("Adesso");
        QTest::newRow("the group box's other group") << english << QString::fromUtf8(TSnapForm::CHOOSE_OTHER_TEXT);
        QTest::newRow("the group box's group refused") << english << QString::fromUtf8(TSnapForm::UNAVAILABLE_TEXT);
        QTest::newRow("the diagnosis's link box") << english << QString::fromUtf8(TDiagnosiForm::kLinkText);
        QTest::newRow("the lists being changed") << english << QString::fromUtf8(TModuleSession::kApplyText);
        // The words the technical information's page buttons write over
        // their pictures.
        QTest::newRow("the general-data button") << english << QStringLiteral("Dati");
        QTest::newRow("the maintenance button") << english << QStringLiteral("Manut");
        QTest::newRow("the belts button") << english << QStringLiteral("Cingh");
        QTest::newRow("the schemes button") << english << QStringLiteral("Schemi");
        QTest::newRow("the repairs button") << english << QStringLiteral("Ripar");
        QTest::newRow("the maintenance reminder")
            << english
            << QStringLiteral("Verificare di aver eseguite tutte le operazioni di manutenzione relative alla "
                              "percorrezza del veicolo");
        QTest::newRow("the EOBD-only functions")
            << english
            << QStringLiteral("Le funzioni Ricerca Errori Veicolo e Cancellazione Errori Veicolo possono essere "
                              "effettuate solo su vetture con connettore EOBD 16 pin! Per le vetture con altri "
                              "connettori diagnosi, utilizzare la Diagnosi Impianti Veicolo");
        QTest::newRow("a stopped run in its report") << english << QStringLiteral("FUNZIONE INTERROTTA DALL'UTENTE");
        QTest::newRow("a run that did nothing") << english << QStringLiteral("Nessuna operazione eseguita");
        QTest::newRow("the units a run worked on") << english << QStringLiteral("Centraline eseguite: %1 di %2");
        QTest::newRow("a run ended") << english << QStringLiteral("funzione terminata");
        QTest::newRow("a run stopped") << english << QStringLiteral("funzione interrotta");
        QTest::newRow("a stop not taken") << english << QStringLiteral("Arresto non accettato: la funzione prosegue");
        QTest::newRow("an activation without a name") << english << QStringLiteral("Attivazione %1");
        QTest::newRow("a unit passed over")
            << english << QStringLiteral("Nessuna procedura della funzione per questa centralina: non eseguita.");
        const QString italian = QStringLiteral("italiano.ts");
        QTest::newRow("a page file missing") << italian << QStringLiteral("FILE NOT FOUND");
        QTest::newRow("a page file unreadable") << italian << QStringLiteral("READ FILE ERROR");
        QTest::newRow("a procedure failed") << italian << QStringLiteral("NOT OK");
    }

    void programTextsHaveTheirTranslation()
    {
        QFETCH(QString, catalogue);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString qm = dir.filePath(QStringLiteral("catalogue.qm"));
        QVERIFY(testsupport::compileTranslation(
            testsupport::sourcePath(QStringLiteral("demo/translations/") + catalogue), qm));
        // The program looks its texts up under the one context TTranslator.
        QTranslator translator;
        QVERIFY(translator.load(qm));
        const QString shown = translator.translate("TTranslator", text.toUtf8().constData());
        QVERIFY2(!shown.isEmpty() && shown != text, qPrintable(text));
        if (catalogue == QLatin1String("english.ts"))
            QVERIFY2(m_italian.italianWordsIn(shown).isEmpty(), qPrintable(shown));
    }

    // The demo's pages written in English (the terms, the help, the manual
    // procedures) name the program's texts as an English session shows them.
    void englishPagesHoldNoItalian_data()
    {
        QTest::addColumn<QString>("page");
        for (const char* folder : {"dialogs/eng", "help/eng", "manproc/eng"}) {
            const QDir dir(testsupport::sourcePath(QStringLiteral("demo/") + QLatin1String(folder)));
            const QStringList pages = dir.entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
            QVERIFY2(!pages.isEmpty(), qPrintable(dir.path()));
            for (const QString& page : pages)
                QTest::newRow(qPrintable(QLatin1String(folder) + QLatin1Char('/') + page)) << dir.filePath(page);
        }
    }

    void englishPagesHoldNoItalian()
    {
        QFETCH(QString, page);
        QTextDocument doc;
        doc.setHtml(QString::fromUtf8(testsupport::readFile(page)));
        QCOMPARE(m_italian.italianWordsIn(doc.toPlainText()), QStringList());
    }

    // The demo's EOBD settings name the system its history entries are
    // listed by: a system both languages' catalogues have a text for.
    void eobdSystemHasItsTexts()
    {
        const TIniFiles eobd(testsupport::sourcePath(QStringLiteral("demo/settings/eobdconfig.ini")), false);
        const int plant = eobd.GetIntegerValue(QStringLiteral("eobd"), QStringLiteral("plant_description"), 10, -1);
        for (const char* language : {"ita", "eng"}) {
            const QString file = testsupport::sourcePath(QStringLiteral("demo/text/%1/impianti.txt").arg(QLatin1String(language)));
            bool named = false;
            for (const QByteArray& line : testsupport::readFile(file).split('\n')) {
                const QList<QByteArray> fields = line.split(';');
                if (fields.size() >= 2 && fields.at(0).trimmed().toInt() == plant && !fields.at(1).trimmed().isEmpty())
                    named = true;
            }
            QVERIFY2(named, qPrintable(QStringLiteral("system %1 in %2").arg(plant).arg(file)));
        }
    }

    void initTestCase()
    {
        QString error;
        QVERIFY2(m_italian.load(testsupport::sourcePath(QStringLiteral("demo/translations/english.ts")), &error),
                 qPrintable(error));
        QVERIFY(m_install.enter());
        // Only the start box is answered for the person; the others by keys.
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal*) {
            return m_started ? TModalAnswer{} : TModalAnswer{true, 1, 100};
        });
        demostart::openPastStartBox(&m_main);
        m_started = true;
    }

    void cleanupTestCase()
    {
        dialogtest::dropPendingModalActions();
        delete m_main;
        m_main = nullptr;
        a = nullptr;
        TFormRegistry::clear();
        QGenericFormModal::setModalAnswerer(TModalAnswerer());
        m_install.leave();
    }

    // Switched while the last-fifty list shows, and back while the vehicle
    // history shows: every list of the start form follows, the main list
    // behind them too.
    void startFormListsFollowTheLanguage()
    {
        QVERIFY(start() && start()->isVisible());
        key(Qt::Key_Down, 3);
        key(Qt::Key_Return);
        QVERIFY(start()->lstbxSelectBoxLast->isVisible());

        switchLanguage(Qt::Key_Down, QStringLiteral("eng"));
        QVERIFY(start() && start()->lstbxSelectBoxLast->isVisible());
        QCOMPARE(testsupport::rows(start()->lstbxSelectBoxLast).value(0), QStringLiteral("Last 50 vehicles"));
        QCOMPARE(italianShown(start()), QStringList());
        key(Qt::Key_Left);
        QTRY_VERIFY(start()->lstbxSelectBox->isVisible());
        QVERIFY2(testsupport::rows(start()->lstbxSelectBox).value(0).startsWith(QStringLiteral("Diagnosis")),
                 qPrintable(testsupport::rows(start()->lstbxSelectBox).join(QLatin1String(" | "))));
        QCOMPARE(italianShown(start()), QStringList());
        shot(QStringLiteral("start-english"));

        // The product choice names itself in English too; the product in
        // force chosen again brings the start form back.
        key(Qt::Key_Down, 5);
        key(Qt::Key_Return);   // "Product choice"
        QTRY_VERIFY(m_main->selProdForm && m_main->selProdForm->isVisible());
        auto* caption = m_main->selProdForm->findChild<TLabel*>(QStringLiteral("lblSelection"));
        QVERIFY(caption);
        QTRY_VERIFY(caption->isVisible());
        QCOMPARE(caption->text(), QStringLiteral("Select product"));
        QCOMPARE(italianShown(m_main->selProdForm), QStringList());
        shot(QStringLiteral("product-english"));
        const QPointer<TInitStartForm> before(start());
        key(Qt::Key_Return);
        QTRY_VERIFY(!before && start() && start()->isVisible());

        key(Qt::Key_Down, 3);
        key(Qt::Key_Return);   // "Last 50"
        key(Qt::Key_Return);   // the vehicle history
        QVERIFY(start()->lstbxSelectBoxHistory->isVisible());
        switchLanguage(Qt::Key_Up, QStringLiteral("ita"));
        key(Qt::Key_Left);
        QTRY_VERIFY(start()->lstbxSelectBoxLast->isVisible());
        QCOMPARE(testsupport::rows(start()->lstbxSelectBoxLast).value(0), QStringLiteral("Ultimi 50 veicoli"));
        key(Qt::Key_Left);
        QTRY_VERIFY(start()->lstbxSelectBox->isVisible());
        QVERIFY2(testsupport::rows(start()->lstbxSelectBox).value(0).startsWith(QStringLiteral("Diagnosi (")),
                 qPrintable(testsupport::rows(start()->lstbxSelectBox).join(QLatin1String(" | "))));
    }

    // A version's function menus: the header over them names the vehicle,
    // its fuel in the language of the screen.
    void selectionHeaderFollowsTheLanguage()
    {
        QVERIFY(start() && start()->isVisible());
        start()->lstbxSelectBox->setCurrentRow(0);
        key(Qt::Key_Return);   // "Diagnosi": the category menu
        QTRY_VERIFY(m_main->initFendraForm && m_main->initFendraForm->isVisible());
        key(Qt::Key_Return);   // "Auto": the makers
        QPointer<TSelFendraForm> selection;
        QTRY_VERIFY((selection = qobject_cast<TSelFendraForm*>(m_main->selFendraForm)) && selection->isVisible()
                    && selection->iStep == 0);
        key(Qt::Key_Down);
        key(Qt::Key_Return);   // VALTORO: petrol and diesel
        QCOMPARE(selection->iStep, 1);
        key(Qt::Key_Return);   // petrol
        key(Qt::Key_Return);   // the first model
        key(Qt::Key_Return);   // its first version: the function menus
        QTRY_VERIFY(selection->lstbxSelectBoxFunction->isVisible());
        QVERIFY2(selection->lblSelectionInfo1->text().contains(QStringLiteral("Benzina")),
                 qPrintable(selection->lblSelectionInfo1->text()));

        switchLanguage(Qt::Key_Down, QStringLiteral("eng"));
        QVERIFY(selection && selection->lstbxSelectBoxFunction->isVisible());
        const QString header = selection->lblSelectionInfo1->text();
        QVERIFY2(header.contains(QStringLiteral("Petrol")) && !header.contains(QStringLiteral("Benzina")),
                 qPrintable(header));
        shot(QStringLiteral("menus-english"));
        switchLanguage(Qt::Key_Up, QStringLiteral("ita"));
        QVERIFY2(selection->lblSelectionInfo1->text().contains(QStringLiteral("Benzina")),
                 qPrintable(selection->lblSelectionInfo1->text()));
    }

    // The configuration editor, opened in Italian and switched to English
    // while it shows: its title follows.
    void configurationTitleFollowsTheLanguage()
    {
        ensureActive();
        whenModal([](QWidget* menu) {
            for (int i = 0; i < 7; ++i)
                keypad::keyClick(menu, Qt::Key_Down);
            keypad::keyClick(menu, Qt::Key_Return);
        });
        keypad::keyClick(m_main, Qt::Key_F11);
        QPointer<TConfigForm> config;
        QTRY_VERIFY((config = qobject_cast<TConfigForm*>(m_main->configForm)) && config->isVisible());
        auto* title = config->findChild<TLabel*>(QStringLiteral("lblTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Impostazioni"));

        switchLanguage(Qt::Key_Down, QStringLiteral("eng"));
        QVERIFY(config && config->isVisible());
        QCOMPARE(title->text(), QStringLiteral("Settings"));
        shot(QStringLiteral("config-english"));
        switchLanguage(Qt::Key_Up, QStringLiteral("ita"));
        QCOMPARE(title->text(), QStringLiteral("Impostazioni"));
    }
};

QTEST_MAIN(TestDemoLanguage)
#include "tst_demolanguage.moc"
