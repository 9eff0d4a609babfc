// The UI description reader and the vehicle tree reader refuse nesting
// beyond their bound: a deep file stops with an error, keeps what came
// before it, and is freed without running out of stack. The damaged files
// that once overflowed are kept under tests/data/damaged.

#include "shell/txmlparser.h"
#include "shell/vehiclelist.h"
#include "tests/support/testsupport.h"

#include <QtTest>

namespace {

// Builds XML nested to a chosen depth, feeds it to the two readers and measures how deep the
// resulting tree goes. Each reader's own kMaxNesting sets the expectation: at the bound the parse
// succeeds, one level more makes it fail with the tree kept down to the bound. The generators and
// depth counters use loops instead of recursion, so 40000 levels do not strain the test's own
// stack. Stored damaged files are put through the same readers.
QByteArray nestedEnvironments(int depth)
{
    QByteArray xml = "<doc>";
    for (int i = 0; i < depth; ++i)
        xml += "<enviroment name=\"e" + QByteArray::number(i) + "\"><button name=\"b\">x();</button>";
    for (int i = 0; i < depth; ++i)
        xml += "</enviroment>";
    return xml + "<events>event e{x();}</events></doc>";
}

// Depth 2 gives brand n1 inside brand n0; depth 0 gives an empty doc element.
QByteArray nestedBrands(int depth)
{
    QByteArray xml = "<doc>";
    for (int i = 0; i < depth; ++i)
        xml += "<brand name=\"n" + QByteArray::number(i) + "\">";
    for (int i = 0; i < depth; ++i)
        xml += "</brand>";
    return xml + "</doc>";
}

// Follows the last child at each level, so it measures the newest branch only; an empty list gives
// 0, and last() is called only on a list known to hold something.
int depthOf(const TEnviromentList& list)
{
    int depth = 0;
    for (const TEnviromentList* l = &list; !l->isEmpty(); l = &l->last()->children)
        ++depth;
    return depth;
}

int depthOf(const TIP_DataItemList& list)
{
    int depth = 0;
    for (const TIP_DataItemList* l = &list; !l->isEmpty(); l = &l->last()->children)
        ++depth;
    return depth;
}

} // namespace

class TestNestingBound : public QObject
{
    Q_OBJECT

private slots:
    void descriptionNesting_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("at the bound") << TXmlConfigHandler::kMaxNesting << true;
        QTest::newRow("one beyond") << TXmlConfigHandler::kMaxNesting + 1 << false;
        QTest::newRow("far beyond") << 40000 << false;
    }
    void descriptionNesting()
    {
        QFETCH(int, depth);
        QFETCH(bool, accepted);
        TEnviromentList envs;
        QStringList events;
        TXmlConfigHandler handler(&envs, &events, nullptr, nullptr);
        QCOMPARE(handler.parse(nestedEnvironments(depth)), accepted);
        // The smaller of the two is expected even when parsing fails: of 40000 levels the tree
        // must still hold exactly kMaxNesting.
        QCOMPARE(depthOf(envs), std::min(depth, int(TXmlConfigHandler::kMaxNesting)));
        if (accepted) {
            // Each button went into its own environment, the script read.
            QCOMPARE(events.size(), 1);
            const TEnviromentList* l = &envs;
            // After the final pass l points at the innermost environment's child list; the loop
            // ends before last() is called on it.
            for (int i = 0; i < depth; ++i, l = &l->last()->children) {
                QCOMPARE(l->size(), 1);
                QCOMPARE(l->last()->name, QStringLiteral("e%1").arg(i));
                QCOMPARE(l->last()->items.size(), 1);
                QCOMPARE(l->last()->items.first()->actionList, QStringList{QStringLiteral("x();")});
            }
        } else {
            QVERIFY2(handler.errorString().contains(QStringLiteral("nested")), qPrintable(handler.errorString()));
            // The events element follows the nested environments, so a parse stopped by the depth
            // error never reaches it.
            QVERIFY(events.isEmpty());
        }
    }

    void itemsAfterAnEnvironmentClosed()
    {
        // An item outside every open environment joins the last one of the
        // top level; one before any environment has nowhere to go.
        TEnviromentList envs;
        TXmlConfigHandler handler(&envs, nullptr, nullptr, nullptr);
        QVERIFY(handler.parse("<doc><button name=\"lost\"/><enviroment name=\"a\"><enviroment name=\"b\"/>"
                              "<button name=\"inA\"/></enviroment><label name=\"late\"/></doc>"));
        // b is closed before inA, so inA belongs to a and not to b; late comes after a has closed
        // and still joins it. With lost dropped, one environment with two items remains.
        QCOMPARE(envs.size(), 1);
        QCOMPARE(envs.first()->items.size(), 2);
        QCOMPARE(envs.first()->items.at(0)->name, QStringLiteral("inA"));
        QCOMPARE(envs.first()->items.at(1)->name, QStringLiteral("late"));
        QVERIFY(envs.first()->children.first()->items.isEmpty());
    }

    void damagedScrambledDescription()
    {
        const QString path = testsupport::sourcePath(QStringLiteral("tests/data/damaged/uidesc/deep-nesting.scrambled"));
        TEnviromentList envs;
        QStringList events;
        TXmlConfigHandler handler(&envs, &events, nullptr, nullptr);
        QVERIFY(!handler.parseScrambledFile(path));
        QVERIFY2(handler.errorString().contains(QStringLiteral("nested")), qPrintable(handler.errorString()));
        QVERIFY(depthOf(envs) <= TXmlConfigHandler::kMaxNesting);
    }

    void vehicleTreeNesting_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("kept");
        const int bound = TXmlIpDataHandler::kMaxNesting;
        QTest::newRow("at the bound") << nestedBrands(bound) << true << bound;
        QTest::newRow("one beyond") << nestedBrands(bound + 1) << false << bound;
        const QByteArray damaged = qUncompress(
            testsupport::readFile(testsupport::sourcePath(QStringLiteral("tests/data/damaged/vehiclelist/deep-nesting.qz"))));
        // qUncompress returns an empty array for data it cannot decode; the size check keeps an
        // unreadable file from passing as one refused for its depth.
        QVERIFY(damaged.size() > 100000);
        QTest::newRow("damaged level file") << damaged << false << bound;
    }
    void vehicleTreeNesting()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, accepted);
        QFETCH(int, kept);
        TIP_DataItemList top;
        TXmlIpDataHandler handler;
        handler.rootList = &top;
        myXmlErrorHandler quiet;
        QCOMPARE(handler.parse(xml, &quiet), accepted);
        QCOMPARE(depthOf(top), kept);
    }

    void vehicleTreeBoundCountsFromTheChosenNode()
    {
        // A piece read under a chosen node may nest as deep again below it.
        TIP_DataItemList top;
        TXmlIpDataHandler first;
        first.rootList = &top;
        QVERIFY(first.parse(nestedBrands(TXmlIpDataHandler::kMaxNesting)));
        TIP_DataItem* deepest = top.last();
        while (!deepest->children.isEmpty())
            deepest = deepest->children.last();

        TXmlIpDataHandler second;
        second.rootList = &top;
        second.currentNode = deepest;
        QVERIFY(second.parse(nestedBrands(TXmlIpDataHandler::kMaxNesting)));
        // The second piece hangs below the deepest node of the first, so each parse adds
        // kMaxNesting levels and stays within the bound on its own.
        QCOMPARE(depthOf(top), 2 * TXmlIpDataHandler::kMaxNesting);
        // Once all its brands are closed, the reader must stand again at the node it was given,
        // not at a parent or a leftover child.
        QCOMPARE(second.currentNode, deepest);
    }
};

QTEST_GUILESS_MAIN(TestNestingBound)
#include "tst_nestingbound.moc"
