// The UI description reader: records of environments, items, layouts and
// frames with their defaults and Qt 3 numbers, script blocks, and what a
// damaged, missing or scrambled description gives.

#include "core/globals.h"
#include "core/util.h"
#include "shell/txmlparser.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each test feeds a small description, mostly a literal in the test, to TXmlConfigHandler and
// compares the records that land in the caller's lists. Parsed does a whole run in its
// constructor: it hands the handler pointers to its own lists, copies out the result and the error
// text, and the handler is gone before the test looks at anything. The scrambled-file and own-list
// tests build the handler themselves because they use it again after the first parse. Alignment
// words and frame styles are also tested directly, without a document. Label sizes are scaled
// while they are read, so the scale set in initTestCase must stand before the first parse.
struct Parsed
{
    TEnviromentList environments;
    QStringList events;
    QStringList functions;
    QStringList characteristics;
    TLayoutList layouts;
    TFrameList frames;
    bool ok = false;
    QString error;

    explicit Parsed(const QByteArray& xml, bool withLayouts = true)
    {
        // A null pointer for layouts and frames tells the handler that the caller does not want
        // them; layoutsAndFrames relies on this for its second run.
        TXmlConfigHandler handler(&environments, &events, &functions, &characteristics,
                                  withLayouts ? &layouts : nullptr, withLayouts ? &frames : nullptr);
        ok = handler.parse(xml);
        // Copied now, since the handler does not outlive this constructor.
        error = handler.errorString();
    }
};

} // namespace

class TestUiDescription : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test. With 0.4 a labelsize of 100,50 must come out as 40 x 20, so
    // an unscaled size would show.
    void initTestCase() { scalefactory = 0.4f; }

    void environmentRecords()
    {
        // In this raw literal the \n in the title is a backslash and a letter n, not a line break.
        // The mixed case of tags, attributes and values is deliberate: some of it must be accepted
        // and some not.
        Parsed p(R"(<?xml version="1.0"?>
<doc>
  <characteristic type="applicationtitle" value="Tester\nDue righe"/>
  <characteristic value="senza tipo"/>
  <ENVIROMENT name="bar" Visible="true" visible="TRUE" geometry="10,20,100,50"
      imagefile="parentorigin:color=255;0;0" direction="verticaldirection" alignment="centeralignment"
      setupbuttons="true" masked="yes">
    <button name="b1" imagefile="p.png" tooltip="Uno">
      doThis();
      doThat();
    </button>
    <button name="b2" type="" canbringedup="false"/>
    <image name="spacer" imagefile="SPACER"/>
    <movie name="m" frameskip="x"/>
    <enviroment Name="inner" spacebetween="" direction="diagonal" imagefile="floor:pic.png">
      <label name="l" labelsize="100,50" labeltextalignment="alignleft|aligntop"
             labelwordwraptext="true,5" labelfont="Arial,20,75,false"/>
      <label name="l2" labeltextalignment="alignright||aligntop"/>
    </enviroment>
    <image name="afterInner"/>
  </ENVIROMENT>
  <enviroment name="second" spacebetween="70000"/>
</doc>)");
        QVERIFY2(p.ok, qPrintable(p.error));
        // The reader turns the written \n into a real line break. The characteristic without a
        // type leaves no entry at all.
        QCOMPARE(p.characteristics, QStringList{ QStringLiteral("applicationtitle=Tester\nDue righe") });
        // Only the two outer bars count here; the nested one hangs in the children of the first.
        // ENVIROMENT and enviroment are the same element.
        QCOMPARE(p.environments.size(), 2);

        TEnviromentItem* bar = p.environments.at(0);
        QCOMPARE(bar->name, QStringLiteral("bar"));
        // XML treats Visible and visible as two attributes, so the document is well formed; the
        // value TRUE is accepted in capitals.
        QVERIFY(bar->visible);
        // The four numbers are x, y, width and height: the right edge is 10 + 100 - 1 = 109 and
        // the bottom 20 + 50 - 1 = 69.
        QCOMPARE(bar->geometry, QRect(QPoint(10, 20), QPoint(109, 69)));
        QCOMPARE(bar->backgroundOrigin, int(TEnviromentItem::ParentOrigin));
        QCOMPARE(bar->backgroundColor, QColor(255, 0, 0));
        // A colour leaves the picture empty, not at the "transparent" that stands when neither is
        // given.
        QVERIFY(bar->background.isEmpty());
        QCOMPARE(bar->direction, 1);
        QCOMPARE(bar->alignment, 2);
        QVERIFY(bar->setupButtons);
        // "yes" does not count as true.
        QVERIFY(!bar->masked);
        // The default without a spacebetween attribute; the nested bar below has an empty one and
        // gets 0.
        QCOMPARE(bar->spaceBetween, quint16(4));

        // Items of the outer bar, also the one after the nested bar closed.
        QCOMPARE(bar->items.size(), 5);
        TButtonItem* b1 = bar->items.at(0);
        QCOMPARE(b1->type, QStringLiteral("BUTTON"));
        // Blanks stay; only tabs and carriage returns are dropped.
        QCOMPARE(b1->actionList, QStringList{ QStringLiteral("doThis();\n      doThat();") });
        // None of the three is given for b1, so these are the defaults of a button.
        QVERIFY(b1->enabled && b1->visible && b1->canBringedUp);
        QCOMPARE(b1->size, QSize(10, 10));
        TButtonItem* b2 = bar->items.at(1);
        // A type that is present but empty replaces the default BUTTON that b1 keeps.
        QCOMPARE(b2->type, QString(QLatin1String("")));
        QVERIFY(!b2->canBringedUp);
        TButtonItem* spacer = bar->items.at(2);
        QCOMPARE(spacer->type, QStringLiteral("IMAGE"));
        // The image whose file is SPACER only takes up room: it is disabled, hidden and cannot be
        // brought up.
        QVERIFY(!spacer->enabled && !spacer->visible && !spacer->canBringedUp);
        // A frameskip that is no number gives -1, not the 0 a failed toInt() would leave.
        QCOMPARE(bar->items.at(3)->frameSkip, -1);
        QCOMPARE(bar->items.at(4)->name, QStringLiteral("afterInner"));

        QCOMPARE(bar->children.size(), 1);
        TEnviromentItem* inner = bar->children.at(0);
        QVERIFY(inner->name.isNull());          // "Name" is not "name"
        QVERIFY(!inner->visible);
        QCOMPARE(inner->spaceBetween, quint16(0));
        QCOMPARE(inner->direction, 0);          // not a keyword
        QCOMPARE(inner->backgroundOrigin, 0);   // not a keyword
        // The part after the colon is taken even though "floor" names no origin.
        QCOMPARE(inner->background, QStringLiteral("pic.png"));
        QCOMPARE(inner->geometry, QRect(0, 0, 0, 0));
        // Tells an empty rectangle from one of a single pixel: 0 + 0 - 1 = -1, while corners (0,0)
        // and (0,0) would give a right edge of 0.
        QCOMPARE(inner->geometry.right(), -1);
        QCOMPARE(inner->items.size(), 2);
        TButtonItem* label = inner->items.at(0);
        QCOMPARE(label->type, QStringLiteral("LABEL"));
        // 0x01 for left and 0x10 for top. These are the Qt 3 values; later Qt versions number the
        // vertical flags differently, so they cannot be passed on as they are.
        QCOMPARE(label->textAlignment, 0x11);
        QCOMPARE(label->size, QSize(40, 20));   // scaled when read
        QVERIFY(label->wordWrap);
        // labelwordwraptext holds two values, the switch and the margin: "true,5".
        QCOMPARE(label->wordWrapMargin, 5);
        QCOMPARE(label->labelFont, QStringLiteral("Arial,20,75,false"));
        QVERIFY(!label->canBringedUp);
        QCOMPARE(inner->items.at(1)->textAlignment, 0x02);   // stops at the empty part

        TEnviromentItem* second = p.environments.at(1);
        // The field has 16 bits and the value wraps: 70000 - 65536 = 4464.
        QCOMPARE(second->spaceBetween, quint16(70000 & 0xFFFF));
        QCOMPARE(second->background, QStringLiteral("transparent"));   // no ":"
    }

    // An imagefile is an origin and a picture or colour, parted by a colon. The origins count 0
    // for the widget, which is also the default, 1 parent, 2 window and 3 ancestor.
    void backgroundsAndAlignments_data()
    {
        QTest::addColumn<QString>("imagefile");
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QColor>("color");
        QTest::newRow("named colour") << "windoworigin:color red" << 2 << "" << QColor(Qt::red);
        // 300 does not fit a colour component, so the whole colour is refused: the background
        // stays "transparent" and the colour invalid.
        QTest::newRow("component out of range") << ":color 300;0;0" << 0 << "transparent" << QColor();
        // Only the first two parts count; the ":x" at the end is dropped.
        QTest::newRow("picture") << "ancestororigin:root/a.png:x" << 3 << "root/a.png" << QColor();
        QTest::newRow("style") << "widgetorigin:style(eStyleTitle)" << 0 << "style(eStyleTitle)" << QColor();
        QTest::newRow("empty part") << "parentorigin:" << 1 << "transparent" << QColor();
    }

    void backgroundsAndAlignments()
    {
        QFETCH(QString, imagefile);
        QFETCH(int, origin);
        QFETCH(QString, background);
        QFETCH(QColor, color);
        // The value is pasted into the attribute as it stands, so a new row must not hold quotes,
        // & or <.
        Parsed p(QStringLiteral("<doc><enviroment name=\"e\" imagefile=\"%1\"/></doc>").arg(imagefile).toUtf8());
        QVERIFY(p.ok);
        QCOMPARE(p.environments.at(0)->backgroundOrigin, origin);
        QCOMPARE(p.environments.at(0)->background, background);
        QCOMPARE(p.environments.at(0)->backgroundColor, color);
    }

    // The flags are sums of bits: left 0x01, right 0x02 and horizontal centre 0x04, with top 0x10,
    // bottom 0x20 and vertical centre 0x40.
    void textAlignment_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("flags");
        QTest::newRow("left top") << "alignleft|aligntop" << 0x11;
        QTest::newRow("any case") << "AlignRight|AlignVCenter" << 0x42;
        // Nothing given means centred both ways, 0x04 + 0x40.
        QTest::newRow("empty") << "" << 0x44;
        QTest::newRow("unknown skipped") << "nonsense|alignbottom" << 0x20;
        // An unknown word is passed over, but an empty part ends the reading: bottom is never
        // reached, so the result is 0x04 and not 0x24.
        QTest::newRow("empty part stops") << "alignhcenter||alignbottom" << 0x04;
    }

    void textAlignment()
    {
        QFETCH(QString, value);
        QFETCH(int, flags);
        QCOMPARE(TXmlConfigHandler::alignmentFromString(value), flags);
    }

    // The low four bits are the shape and the next two the shadow: plain 0x10, raised 0x20, sunken
    // 0x30. Group box 0x0C with sunken 0x30 gives 0x3C.
    void frameStyles_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("flags");
        QTest::newRow("group box sunken") << "groupboxpanel sunken" << 0x3C;
        // The "panel" inside "menubarpanel" must not count as the plain panel as well: 8 with 2
        // added would be 0x0A. The group box row guards the same, 0x3E against 0x3C.
        QTest::newRow("menu bar alone") << "menubarpanel" << 8;
        QTest::newRow("styled alone") << "styledpanel" << 6;
        // Words are found in any case and without a separator: panel 0x02 and raised 0x20.
        QTest::newRow("plain panel, no blanks") << "PANELraised" << 0x22;
        QTest::newRow("win panel and panel") << "winpanel|panel" << 0x03;
        QTest::newRow("hline plain") << "hline plain" << 0x14;
        QTest::newRow("nothing known") << "bevel" << 0;
    }

    void frameStyles()
    {
        QFETCH(QString, style);
        QFETCH(int, flags);
        TFrameItem frame;
        frame.setStyle(style);
        QCOMPARE(frame.style, flags);
    }

    void layoutsAndFrames()
    {
        // One widget stands before the first layout and one after the grid has closed, so both an
        // unset current layout and a stale one would show.
        const QByteArray xml = R"(<doc>
  <widget name="orphan" position="1:1,1:1"/>
  <layout name="g" parent="panel" type="GRID" spacing="4" margin="x" rows="2" cols="3">
    <widget name="w1" position="0:1,2:2" maxwidth="100" minheight="y"/>
  </layout>
  <widget name="afterClose"/>
  <layout name="v" type="vbox"/>
  <layout name="other" type="stack"/>
  <frame name="f" parent="panel" style="groupboxpanel sunken"/>
</doc>)";
        Parsed p(xml);
        QVERIFY(p.ok);
        // A layout of an unknown type still gets its record, with the kind Unknown.
        QCOMPARE(p.layouts.size(), 3);
        TLayoutItem* g = p.layouts.at(0);
        QCOMPARE(g->kind, int(TLayoutItem::Grid));
        QCOMPARE(g->parent, QStringLiteral("panel"));
        QCOMPARE(g->spacing, 4);
        // An unreadable margin falls back to 0, while an unreadable minimum height below gives -1.
        QCOMPARE(g->margin, 0);
        QCOMPARE(g->rows, 2);
        QCOMPARE(g->columns, 3);
        // Placements outside every layout are ignored.
        QCOMPARE(g->placements.size(), 1);
        TWidgetItem* w = g->placements.at(0);
        // The position reads rows first, then columns, each as from:to. "0:1,2:2" covers rows 0
        // and 1 in column 2.
        QCOMPARE(w->fromRow, 0);
        QCOMPARE(w->toRow, 1);
        QCOMPARE(w->fromCol, 2);
        QCOMPARE(w->toCol, 2);
        QCOMPARE(w->maxWidth, 100);
        QCOMPARE(w->minHeight, -1);
        QCOMPARE(p.layouts.at(1)->kind, int(TLayoutItem::VBox));
        QCOMPARE(p.layouts.at(2)->kind, int(TLayoutItem::Unknown));
        QCOMPARE(p.frames.size(), 1);
        QCOMPARE(p.frames.at(0)->style, 0x3C);

        // Without the two lists both kinds of element are dropped.
        Parsed none(xml, false);
        // Leaving out elements nobody asked for is no error.
        QVERIFY(none.ok);
        QVERIFY(none.layouts.isEmpty() && none.frames.isEmpty());
    }

    void scriptBlocks()
    {
        // Scripts are indented with tabs, which the reader drops.
        Parsed p("<doc>\n<events>\n"
                 "\tlost text event onStart{a();\n"
                 "\t\tb();}\n"
                 "\tEvent notAKeyword{}\n"
                 "\tevent onStop{c();}\n"
                 "</events>\n"
                 "<functions>function f1{x();}function f2{y();}</functions>\n"
                 "<events>event late{z();}</events>\n"
                 "</doc>");
        QVERIFY(p.ok);
        // Text before the first keyword is lost and line breaks vanish with the tabs. The keyword
        // is matched in small letters only, so "Event notAKeyword{}" stays on the end of the entry
        // before it. Each entry closes with two blanks, and a second events block adds to the same
        // list.
        QCOMPARE(p.events, (QStringList{ QStringLiteral("event onStart{a();b();}Event notAKeyword{}  "),
                                         QStringLiteral("event onStop{c();}  "),
                                         QStringLiteral("event late{z();}  ") }));
        QCOMPARE(p.functions, (QStringList{ QStringLiteral("function f1{x();}  "),
                                            QStringLiteral("function f2{y();}  ") }));

        QStringList list;
        // The "event " inside "subevent " must not cut the text: it stays one entry from its first
        // character on.
        TXmlConfigHandler::elaborateCodeString(QStringLiteral("Event first{a();}subevent x{b();}"), &list,
                                               QStringLiteral("event "));
        QCOMPARE(list, QStringList{ QStringLiteral("Event first{a();}subevent x{b();}  ") });
    }

    void damagedTailKeepsWhatPreceded()
    {
        Parsed p(R"(<doc>
  <enviroment name="good" visible="true"><button name="ok"/></enviroment>
  <events>event onStart{a();}</events>
  <enviroment name="bad" visible="true"><button name="broken" </enviroment>
  <enviroment name="never"/>
</doc>)");
        // A failed parse does not empty the lists, so a caller has to look at the result and not
        // only at the records.
        QVERIFY(!p.ok);
        QVERIFY(!p.error.isEmpty());
        // Everything up to the damage is kept, the bar whose item is broken
        // included; nothing after it.
        QCOMPARE(p.environments.size(), 2);
        QCOMPARE(p.environments.at(0)->name, QStringLiteral("good"));
        QCOMPARE(p.environments.at(0)->items.size(), 1);
        QCOMPARE(p.environments.at(1)->name, QStringLiteral("bad"));
        // The bar was recorded when its opening tag was read, but the tag of its button never
        // became complete, so there is no item.
        QVERIFY(p.environments.at(1)->items.isEmpty());
        QCOMPARE(p.events.size(), 1);
    }

    void scrambledDescriptionReadInMemory()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray xml = "<doc><enviroment name=\"bar\"/><events>event onPostInstance{a();}</events></doc>";
        const QString stored = dir.filePath(QStringLiteral("mainform_configuration.xml"));
        QVERIFY(testsupport::writeFile(stored, cryptData(xml)));

        // Other files may lie in the temporary folder, so its listing is compared with this one
        // instead of with an empty list. A file that another program adds or removes there during
        // the test would fail it.
        const QStringList tempBefore = QDir(getTemporanyPath()).entryList(QDir::Files);
        TEnviromentList envs;
        QStringList events;
        TXmlConfigHandler handler(&envs, &events, nullptr, nullptr);
        QVERIFY2(handler.parseScrambledFile(stored), qPrintable(handler.errorString()));
        QCOMPARE(envs.size(), 1);
        QCOMPARE(events.size(), 1);
        // No plain copy of the description is left anywhere.
        QCOMPARE(QDir(getTemporanyPath()).entryList(QDir::Files), tempBefore);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{ QStringLiteral("mainform_configuration.xml") });

        // A second parse starts from an empty environment list.
        QVERIFY(handler.parseScrambledFile(stored));
        // One and not two: records of the first parse do not pile up when the handler is used
        // again.
        QCOMPARE(envs.size(), 1);

        // Missing, and plain (not scrambled): nothing recorded.
        QVERIFY(!handler.parseScrambledFile(dir.filePath(QStringLiteral("missing.xml"))));
        // The list held one bar before this call, so a failed read also clears what an earlier one
        // left.
        QVERIFY(envs.isEmpty());
        const QString plain = dir.filePath(QStringLiteral("plain.xml"));
        QVERIFY(testsupport::writeFile(plain, xml));
        QVERIFY(!handler.parseScrambledFile(plain));
        QVERIFY(envs.isEmpty());
    }

    void handlerMakesItsOwnList()
    {
        // Without a list from the caller the handler keeps the bars in one of its own, and script
        // blocks without a list are passed over without an error.
        TXmlConfigHandler handler(nullptr, nullptr, nullptr, nullptr);
        QVERIFY(handler.parse("<doc><enviroment name=\"a\"><enviroment name=\"b\"/></enviroment>"
                              "<events>event e{x();}</events></doc>"));
        QCOMPARE(handler.getEnviroments()->size(), 1);
        QCOMPARE(handler.getListFromIndent(1)->at(0)->name, QStringLiteral("b"));
        // Depth 0 is the top level and 1 the bars nested in it. A depth beyond the deepest list
        // gives that same list, and a negative one the top level, so no index returns a list of
        // its own.
        QCOMPARE(handler.getListFromIndent(5), handler.getListFromIndent(2));
        QCOMPARE(handler.getListFromIndent(-1), handler.getEnviroments());
    }
};

// No display is needed, as there is no QApplication; a test that makes a widget cannot be added
// here without changing this.
QTEST_GUILESS_MAIN(TestUiDescription)
#include "tst_uidescription.moc"
