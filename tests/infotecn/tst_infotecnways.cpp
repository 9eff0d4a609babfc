// Leaving the technical pages of the AURELIA CIVETTA 1.2 8V 51KW by keys,
// on the real main window of the demo installation over the module
// emulator, keys given as the window system gives them: two Escapes given
// quickly do what two given slowly do. The first leaves the page for the
// list of the vehicle's technical data, the second leaves that list for
// the version's function menus, whether the second comes right after the
// first or was queued behind it while the page was being left.

#include "infotecn/tinfotecnform.h"
#include "services/ttextbrowsermap.h"
#include "shell/mainform.h"
#include "tests/support/platformkeypad.h"
#include "tests/support/tpmsroad.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QtTest>

class TestInfotecnWays : public QObject
{
    Q_OBJECT

    tpmsroad::Road m_road;

    frmMainForm* main() const { return m_road.main(); }

    // The technical data list of the vehicle ("DATI GENERALI", ...), from
    // the start form.
    void toTechnicalData()
    {
        m_road.chooseFromStart({"AURELIA", "CIVETTA 1.2", "1.2 8V 51KW", "DATI TECNICI"});
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_road.listInFront(QStringLiteral("MANUTENZIONE ORDINARIA")), 30000);
    }

    // The technical form in front, nothing over it, its page shown.
    bool pageInFront() const
    {
        auto* form = qobject_cast<TInfotecnForm*>(main()->infotecnForm);
        if (!form || main()->keyForm() != form || QApplication::activeModalWidget())
            return false;
        TTextBrowserMap* page = form->browser(form->currentPage);
        return page && page->isVisible() && !page->toPlainText().isEmpty();
    }

private slots:
    void init()
    {
        m_road.open();
        if (QTest::currentTestFailed())
            return;
        // Of the two engines with data, the first.
        m_road.answers->set(QStringLiteral("Selezione Codice Motore"), {Qt::Key_Return});
    }
    void cleanup() { m_road.close(); }

    void twoQuickEscapesLeaveThePageAndTheList_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QList<int>>("onPage");   // keys on the page before leaving it
        QTest::addColumn<QString>("shows");       // a word of the page
        QTest::addColumn<bool>("queued");
        QTest::newRow("maintenance, one after the other")
            << QStringLiteral("MANUTENZIONE ORDINARIA") << QList<int>() << QStringLiteral("Manutenzione") << false;
        QTest::newRow("maintenance, queued together")
            << QStringLiteral("MANUTENZIONE ORDINARIA") << QList<int>() << QStringLiteral("Manutenzione") << true;
        // Right on the index visits its anchor, the next Right opens the
        // first step page.
        QTest::newRow("general data's step page, queued together")
            << QStringLiteral("DATI GENERALI") << QList<int>{Qt::Key_Right, Qt::Key_Right} << QString() << true;
        QTest::newRow("TPMS data, one after the other")
            << QStringLiteral("DATI TPMS") << QList<int>() << QStringLiteral("TPMS") << false;
    }
    void twoQuickEscapesLeaveThePageAndTheList()
    {
        QFETCH(QString, row);
        QFETCH(QList<int>, onPage);
        QFETCH(QString, shows);
        QFETCH(bool, queued);
        toTechnicalData();
        if (QTest::currentTestFailed())
            return;
        m_road.choose(row);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(pageInFront(), 30000);
        const QPointer<TInfotecnForm> form = qobject_cast<TInfotecnForm*>(main()->infotecnForm);
        if (!shows.isEmpty())
            QVERIFY(form->browser(form->currentPage)->toPlainText().contains(shows, Qt::CaseInsensitive));
        if (!onPage.isEmpty()) {
            platformkeypad::strikes(onPage);
            QTRY_VERIFY(form->browser(form->currentPage)->shownName().contains(QStringLiteral("index1.htm")));
        }

        if (queued)
            platformkeypad::strikesQueued({Qt::Key_Escape, Qt::Key_Escape});
        else
            platformkeypad::strikes({Qt::Key_Escape, Qt::Key_Escape});
        QTRY_VERIFY(!form);
        QTRY_VERIFY2_WITH_TIMEOUT(m_road.listInFront(QStringLiteral("FUNZIONI DI SERVIZIO")),
                                  qPrintable(keypad::describe(main()->keyForm())), 10000);
        QVERIFY(!m_road.listInFront(QStringLiteral("MANUTENZIONE ORDINARIA")));
        QCOMPARE(main()->keyForm(), main()->selFendraForm);
    }
};

QTEST_MAIN(TestInfotecnWays)
#include "tst_infotecnways.moc"
