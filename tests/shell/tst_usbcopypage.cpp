// The shown page copied to a USB key stays inside the installation: a page
// name (taken from HTML data) whose cleaned path leaves the installation
// folder copies nothing, and is no success.

#include "shell/usbcopy.h"

#include <QtTest>

class TestUsbCopyPage : public QObject
{
    Q_OBJECT

private slots:
    void pageStaysInsideInstallation_data()
    {
        QTest::addColumn<QString>("subDir");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("copied"); // empty: refused
        QTest::newRow("plain") << "sub/" << "plugins/infotecn/p.htm" << "/mnt/flash/tavix/sub/plugins/infotecn/p.htm";
        QTest::newRow("dots that stay inside") << "sub/" << "plugins/../p.htm" << "/mnt/flash/tavix/sub/p.htm";
        QTest::newRow("up and out") << "" << "../../../etc/shadow" << "";
        QTest::newRow("up through the folder") << "sub/" << "../../tavix2/p.htm" << "";
        QTest::newRow("sub folder leads out") << "../../" << "etc/shadow" << "";
        QTest::newRow("the folder itself") << "sub/" << ".." << "";
        QTest::newRow("absolute inside the name") << "" << "/../../root/x" << "";
    }
    void pageStaysInsideInstallation()
    {
        QFETCH(QString, subDir);
        QFETCH(QString, page);
        QFETCH(QString, copied);
        TUsbKeyCopy usb(nullptr);
        for (const bool infotecn : {true, false}) {
            bool pageOk = true;
            const QList<TUsbKeyCopy::Command> commands = usb.copyCommands(4, infotecn, !infotecn, subDir, page, &pageOk);
            QCOMPARE(pageOk, !copied.isEmpty());
            if (copied.isEmpty()) {
                QVERIFY(commands.isEmpty());
            } else {
                const int at = infotecn ? 0 : 1;
                QCOMPARE(commands.at(at).args.at(2), copied);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestUsbCopyPage)
#include "tst_usbcopypage.moc"
