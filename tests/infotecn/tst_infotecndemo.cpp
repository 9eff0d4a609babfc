// End to end on the demo installation: the technical information of the
// AURELIA CIVETTA 1.2 is launched as its function menu launches it, and
// everything after is done by keys on the main window: the engine-code box,
// the index of the built general data and its step pages by Right, by a
// typed number and by Left, then Esc, which removes the generated pages and
// has the shell close the form. Screens under build/screens/demo-infotecn-*.

#include "core/globals.h"
#include "core/ttranslator.h"
#include "infotecn/tinfotecnform.h"
#include "services/ttextbrowsermap.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "shell/tourplayer.h"
#include "tests/support/demosession.h"
#include "tests/support/demostart.h"
#include "tests/support/testsupport.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tinputdata.h"
#include "widgets/tlabel.h"
#include "widgets/tselectbox.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestInfotecnDemo : public QObject
{
    Q_OBJECT

    std::unique_ptr<demoroad::DemoSession> m_session;
    QTimer m_keys;
    QStringList m_asked;
    // Keys typed into the next modal box that opens, one list per box.
    QList<QList<int>> m_boxKeys;

    // Answers each modal box by keys, as the keypad would.
    void typeIntoBoxes()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || m_boxKeys.isEmpty() || w->property("infotecnDemoTyped").toBool())
            return;
        if (auto* select = qobject_cast<TSelectBox*>(w))
            m_asked << select->getCaptionLabel()->text();
        else if (qobject_cast<TInputData*>(w))
            m_asked << QStringLiteral("STEP");
        else
            return;
        w->setProperty("infotecnDemoTyped", true);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w;
        for (int key : m_boxKeys.takeFirst())
            QTest::keyClick(target, Qt::Key(key));
    }

    // Where the keypad's key goes: the box in front, else the focus.
    static void press(QWidget* main, Qt::Key key)
    {
        QWidget* target = QApplication::activeModalWidget();
        if (!target)
            target = QApplication::focusWidget();
        QTest::keyClick(target ? target : main, key);
    }

    QString shown(TInfotecnForm* form) const { return form->textBrowserDatiGen->shownName(); }

private slots:
    void init() { connect(&m_keys, &QTimer::timeout, this, &TestInfotecnDemo::typeIntoBoxes); }

    void cleanup()
    {
        m_keys.stop();
        disconnect(&m_keys, nullptr, this, nullptr);
        m_boxKeys.clear();
        m_asked.clear();
        m_session.reset();
    }

    void generalDataByKeys()
    {
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        demostart::openPastStartBox(&m_session->main);
        if (QTest::currentTestFailed())
            return;
        frmMainForm* main = m_session->main;

        // The CIVETTA 1.2 8V 51KW as its function menu leaves it.
        TCarDatabase& car = CommonArea->carDatabase;
        car.strMarca = QStringLiteral("AURELIA");
        car.strModello = QStringLiteral("CIVETTA 1.2");
        car.strVersione = QStringLiteral("1.2 8V 51KW");
        car.strIdVettura = QStringLiteral("AU00000000001001");
        car.strCategoria = QStringLiteral("auto");
        car.iTechInfoRefB = 1;
        main->initStartForm->hide();
        // Two engines have general data: the first one is taken.
        m_boxKeys = {{Qt::Key_Return}};
        m_keys.start(20);
        main->executeActionForEvent(QStringLiteral("onSelfendrForm_launchInfoTecnDg"));

        QPointer<TInfotecnForm> form;
        QTRY_VERIFY(form = main->findChild<TInfotecnForm*>());
        QTRY_VERIFY(form->isVisible() && shown(form).contains(QStringLiteral("index0.htm")));
        QCOMPARE(m_asked, QStringList{QStringLiteral("Selezione Codice Motore")});
        const QString folder = QFileInfo(form->lastHtmlPage).absolutePath();
        QVERIFY(!form->lastHtmlPage.isEmpty());
        QVERIFY(QFile::exists(folder + QStringLiteral("/index1.htm")));
        QVERIFY(TTourPlayer::grabScreen(main).save(testsupport::screenshotPath(QStringLiteral("demo-infotecn-index"))));

        // Right visits the index's anchor, then opens the step pages.
        press(main, Qt::Key_Right);
        QCOMPARE(form->textBrowserDatiGen->anchorIndex(), 0);
        press(main, Qt::Key_Right);
        QTRY_VERIFY(shown(form).contains(QStringLiteral("index1.htm")));
        press(main, Qt::Key_Right);
        QTRY_VERIFY(shown(form).contains(QStringLiteral("index2.htm")));
        // No index3.htm: the index again.
        press(main, Qt::Key_Right);
        QTRY_VERIFY(shown(form).contains(QStringLiteral("index0.htm")));

        // A digit asks for the step number; 1 confirmed opens index2.htm.
        m_boxKeys = {{Qt::Key_Return}};
        press(main, Qt::Key_1);
        QTRY_VERIFY(shown(form).contains(QStringLiteral("index2.htm")));
        QCOMPARE(m_asked.last(), QStringLiteral("STEP"));
        press(main, Qt::Key_Left);
        QTRY_VERIFY(shown(form).contains(QStringLiteral("index1.htm")));
        QVERIFY(TTourPlayer::grabScreen(main).save(testsupport::screenshotPath(QStringLiteral("demo-infotecn-step"))));

        // The page buttons write their words in the session's language; a
        // language change writes them again and leaves the step page read
        // where it is, asking nothing.
        const QStringList buttons{"btnInfoGenerali", "btnInfoManutenzione", "btnInfoCinghie", "btnInfoSchemi",
                                  "btnInfoRiparazioni"};
        const auto words = [&] {
            QStringList out;
            for (const QString& name : buttons) {
                auto* button = form->findChild<TButtonImage*>(name);
                out << (button ? button->text() : QStringLiteral("(none)"));
            }
            return out;
        };
        QCOMPARE(words(), (QStringList{"Dati", "Manut", "Cingh", "Schemi", "Ripar"}));
        QTemporaryDir dir;
        const QString qm = dir.filePath(QStringLiteral("english.qm"));
        QVERIFY(testsupport::compileTranslation(testsupport::sourcePath(QStringLiteral("demo/translations/english.ts")), qm));
        const int askedBefore = m_asked.size();
        TTranslator::getInstance()->installTranslator(qm);
        QTRY_COMPARE(words(), (QStringList{"Data", "Maint", "Belts", "Wiring", "Repair"}));
        QTRY_VERIFY(shown(form).contains(QStringLiteral("index1.htm")));
        QVERIFY(TTourPlayer::grabScreen(main).save(testsupport::screenshotPath(QStringLiteral("demo-infotecn-english"))));
        TTranslator::getInstance()->closeTranslator();
        QTRY_COMPARE(words(), (QStringList{"Dati", "Manut", "Cingh", "Schemi", "Ripar"}));
        QTRY_VERIFY(shown(form).contains(QStringLiteral("index1.htm")));
        QCOMPARE(m_asked.size(), askedBefore);

        // Esc: the generated pages go, the description stays, the shell
        // closes the form.
        press(main, Qt::Key_Escape);
        QTRY_VERIFY(!form);
        const QStringList left = QDir(folder).entryList(QDir::Files);
        QVERIFY2(!left.contains(QStringLiteral("index0.htm")) && !left.contains(QStringLiteral("index1.htm")),
                 qPrintable(left.join(QLatin1Char(' '))));
        QVERIFY(left.contains(QStringLiteral("index.dat")));
    }
};

QTEST_MAIN(TestInfotecnDemo)
#include "tst_infotecndemo.moc"
