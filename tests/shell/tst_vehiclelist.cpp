// The reader of the vehicle tree's level files: nodes by the six element
// names (case counts), text lines per current node with line breaks as
// blanks, pieces read under a chosen node, and damaged pieces.

#include "demo/packer/menudata.h"
#include "shell/vehiclelist.h"
#include "tests/support/testsupport.h"

#include <QRegularExpression>

#include <QtTest>

namespace {

// Counts the errors reported to it, and reports none itself.
class CountingErrors : public myXmlErrorHandler
{
public:
    int fatal = 0;
    bool fatalError(const TXmlParseError& error) override
    {
        ++fatal;
        return myXmlErrorHandler::fatalError(error);
    }
};

QStringList names(const TIP_DataItemList& list)
{
    QStringList out;
    for (const TIP_DataItem* item : list)
        out << item->name;
    return out;
}

} // namespace

class TestVehicleList : public QObject
{
    Q_OBJECT

private slots:
    void topLevelFile()
    {
        TIP_DataItemList top;
        TXmlIpDataHandler handler;
        handler.rootList = &top;
        QVERIFY(handler.parse("<doc><brand name=\"Alfa\">start=\"1\" stop=\"40\"</brand>\n"
                              "<Brand name=\"Caps\">stray</Brand>\n"
                              "<brand name=\"Fiat\">start=\"40\"\nstop=\"90\"<model name=\"Uno\"/></brand>"
                              "<brand>nameless</brand></doc>"));
        // The capitalised element makes no node; with no node current its
        // text goes nowhere.
        QCOMPARE(names(top), QStringList({"Alfa", "Fiat", ""}));
        QCOMPARE(top.at(0)->textLines, QStringList({"start=\"1\" stop=\"40\""}));
        QVERIFY(!top.at(0)->parent);
        // A line break inside a text is one blank; the model is Fiat's child.
        QCOMPARE(top.at(1)->textLines, QStringList({"start=\"40\" stop=\"90\""}));
        QCOMPARE(names(top.at(1)->children), QStringList({"Uno"}));
        QCOMPARE(top.at(1)->children.first()->parent, top.at(1));
        QCOMPARE(top.at(1)->children.owner, top.at(1));
        QCOMPARE(top.at(2)->textLines, QStringList({"nameless"}));
        QVERIFY(!handler.currentNode);
    }

    void piecesUnderTheChosenNode()
    {
        TIP_DataItemList top;
        auto* brand = new TIP_DataItem;
        brand->name = QStringLiteral("Fiat");
        top.append(brand);

        TXmlIpDataHandler handler;
        handler.rootList = &brand->children;
        handler.currentNode = brand;
        QVERIFY(handler.parse("<doc>\n<model name=\"Panda\">a</model>\n  <model name=\"Punto\">b<Brand name=\"X\">"
                              "\r\ninner\r\n</Brand></model>\n</doc>"));
        QCOMPARE(names(brand->children), QStringList({"Panda", "Punto"}));
        QCOMPARE(brand->children.at(0)->parent, brand);
        // White space between the entries is text of their parent: empty lines.
        QCOMPARE(brand->textLines, QStringList({"", "", ""}));
        // The capitalised element's text goes to the node that was current.
        QCOMPARE(brand->children.at(1)->textLines, QStringList({"b", "inner"}));
        QCOMPARE(handler.currentNode, brand);
    }

    // The demo's level files walked as the browser walks them: level 0
    // whole, then the bytes each chosen entry's text names in the next file.
    void demoLevelFilesWalk()
    {
        QList<QByteArray> levels;
        QString error;
        QVERIFY2(packer::ipDataLevels(QString::fromUtf8(testsupport::readFile(
                                          testsupport::sourcePath(QStringLiteral("demo/ipdata/tree.txt")))),
                                      &levels, &error),
                 qPrintable(error));
        QCOMPARE(levels.size(), 6);

        TIP_DataItemList top;
        TXmlIpDataHandler handler;
        handler.rootList = &top;
        QVERIFY(handler.parse("<doc>" + levels.at(0) + "</doc>"));
        QCOMPARE(names(top), QStringList({"AURELIA", "VALTORO"}));

        const QRegularExpression range(QStringLiteral("start=\"(\\d+)\".*stop=\"(\\d+)\""));
        TIP_DataItem* at = top.at(1);
        const QStringList path = {"2", "MISTRAL", "1.9 JTD 85KW", "2009"};
        const QList<QStringList> expected = {
            {"1", "2"}, {"MISTRAL"}, {"1.9 JTD 85KW", "2.0 JTD 103KW"}, {"2009"}, {"Motore", "Iniettori"}};
        for (int level = 1; level <= 5; ++level) {
            const QRegularExpressionMatch m = range.match(at->textLines.value(0));
            QVERIFY2(m.hasMatch(), qPrintable(at->textLines.join(QLatin1Char('|'))));
            const int start = m.captured(1).toInt();
            const int stop = m.captured(2).toInt();
            handler.rootList = &at->children;
            handler.currentNode = at;
            QVERIFY(handler.parse("<doc>" + levels.at(level).mid(start - 1, stop - start) + "</doc>"));
            QCOMPARE(names(at->children), expected.at(level - 1));
            if (level < 5)
                at = at->children.at(expected.at(level - 1).indexOf(path.at(level - 1)));
        }
        // A group of technical data names no range: its lines are its text,
        // one a line.
        QCOMPARE(at->children.at(0)->textLines,
                 QStringList({"Cilindrata: 1910 cm3", "Potenza: 85 kW a 4000 giri/min"}));

        QVERIFY(!packer::ipDataLevels(QStringLiteral("brand A\n    type B\n"), &levels, &error));
        QVERIFY(!packer::ipDataLevels(QStringLiteral("- a text before any entry\n"), &levels, &error));
        QVERIFY(!packer::ipDataLevels(QStringLiteral("brand A\n- not indented below it\n"), &levels, &error));
    }

    void damagedPieceKeepsWhatCameBefore()
    {
        TIP_DataItemList top;
        TXmlIpDataHandler handler;
        handler.rootList = &top;
        CountingErrors errors;
        QVERIFY(!handler.parse("<doc><brand name=\"A\"/><brand name=\"B\"><model name=\"M\"></brand>"
                               "<brand name=\"C\"/></doc>",
                               &errors));
        QCOMPARE(errors.fatal, 1);
        QCOMPARE(names(top), QStringList({"A", "B"}));
        QCOMPARE(names(top.at(1)->children), QStringList({"M"}));

        // Cut short, and not XML at all.
        TIP_DataItemList cut;
        handler.rootList = &cut;
        handler.currentNode = nullptr;
        QVERIFY(!handler.parse("<doc><year name=\"2001\">x</year><fuel name=\"Die", &errors));
        QCOMPARE(names(cut), QStringList({"2001"}));
        TIP_DataItemList none;
        handler.rootList = &none;
        handler.currentNode = nullptr;
        QVERIFY(!handler.parse("\x01\x02 garbage"));
        QVERIFY(none.isEmpty());

        myXmlErrorHandler quiet;
        QVERIFY(quiet.warning({}) && quiet.error({}) && quiet.fatalError({}));
        QVERIFY(quiet.errorString().isEmpty());
    }
};

QTEST_MAIN(TestVehicleList)
#include "tst_vehiclelist.moc"
