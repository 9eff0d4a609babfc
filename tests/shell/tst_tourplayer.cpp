// The tour player's script: the lines it refuses, and the steps that wait
// for the program (until a text or a widget shows) and type into it.

#include "shell/tourplayer.h"
#include "tests/support/testsupport.h"

#include "roadtest/toscilloscope.h"
#include "shell/genericpluginform.h"
#include "widgets/tlineedit.h"
#include "widgets/tparameterlist.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSignalSpy>
#include <QStyle>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <vector>

namespace {
// A chart gone wrong: its value label drawn a second time, half a label to
// the right, over the first.
class OverlappingChart : public TOscilloscope
{
public:
    using TOscilloscope::TOscilloscope;

protected:
    // The base class paints first, so the second copy lands over a finished label and
    // measureTexts() is read after that painting. With no label in the list there is nothing to
    // double, and the chart stays as the base class drew it.
    void paintMeasureLabels() override
    {
        TOscilloscope::paintMeasureLabels();
        if (measureTexts().isEmpty())
            return;
        const MeasureText t = measureTexts().first();
        // The accessor hands out a const reference and QPainter needs a writable device. The cast
        // lets the copy go onto the chart's own pixmap instead of a duplicate that nobody shows.
        QPainter p(const_cast<QPixmap*>(&axesPixmap()));
        p.setFont(t.font);
        // Same font, alignment and text as the first label, moved right by half the box: a box 40
        // px wide is drawn again 20 px further on, so the two share half their width.
        drawChartText(p, t.box.translated(t.box.width() / 2, 0), Qt::AlignLeft | Qt::AlignVCenter, t.text);
    }
};
} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data. The helper play() sits outside the slots so that it is not run as a test
// itself.
class TestTourPlayer : public QObject
{
    Q_OBJECT

    // Plays a script on the screen; true when it ran to its end.
    static bool play(QWidget* screen, const QString& script, QString* error = nullptr, QStringList* shots = nullptr)
    {
        // The folder and the images in it go when play() returns. Callers get only the file names
        // through shots; a test that reads the index makes its own folder and player.
        QTemporaryDir out;
        TTourPlayer player(screen, out.path());
        // A script that does not parse is never started; the caller gets the parser's message and
        // false.
        if (!player.parse(script)) {
            if (error)
                *error = player.errorString();
            return false;
        }
        // The spy is connected before start(), so an emission cannot slip by between the two
        // calls.
        QSignalSpy finished(&player, &TTourPlayer::finished);
        player.start();
        // wait() sees only a signal that arrives while its event loop runs, so the player has to
        // report from the event loop and not from within start(). The 30 s cover the whole script;
        // when they run out, false comes back and error keeps its earlier content.
        if (!finished.wait(30000) || finished.isEmpty())
            return false;
        // The message is copied after a good run too, so a caller may reuse one string for several
        // calls without reading a stale text.
        if (error)
            *error = player.errorString();
        if (shots) {
            for (const TTourPlayer::Shot& shot : player.shots())
                *shots << shot.file;
        }
        // The first argument of the signal tells whether the script ran to its end; a step that
        // gave up makes it false.
        return finished.first().first().toBool();
    }

private slots:
    void refusedLines_data()
    {
        // Each row is a single script line that the parser must turn down. Most rows break one
        // thing only, so that a row which starts to parse points at the check that went missing.
        QTest::addColumn<QString>("line");
        QTest::newRow("until without a number") << QStringLiteral("until soon text Fine");
        QTest::newRow("until without words") << QStringLiteral("until 100 text");
        QTest::newRow("until of an unknown kind") << QStringLiteral("until 100 colour red");
        QTest::newRow("until two widget names") << QStringLiteral("until 100 widget a b");
        // A number alone is not enough: -5 can be read as an integer and still has to be refused
        // as a time.
        QTest::newRow("until a negative time") << QStringLiteral("until -5 text Fine");
        QTest::newRow("type nothing") << QStringLiteral("type");
        QTest::newRow("link without a folder") << QStringLiteral("link");
        QTest::newRow("link out of the screens") << QStringLiteral("link ../elsewhere Other");
        QTest::newRow("unknown verb") << QStringLiteral("press Return");
        // The path and the words are both there, so the only thing to refuse is the step up out of
        // the working folder. The next row does the same with an absolute path.
        QTest::newRow("until a file outside") << QStringLiteral("until 100 file ../main.ini x=1");
        QTest::newRow("until an absolute file") << QStringLiteral("until 100 file /etc/passwd root");
        QTest::newRow("until a file without words") << QStringLiteral("until 100 file main.ini");
        // Shot, widget and rule are given here and the reason is left out. The next row gives a
        // reason and a rule name that does not exist.
        QTest::newRow("allow without a reason") << QStringLiteral("allow * * outside");
        QTest::newRow("allow of an unknown rule") << QStringLiteral("allow * * crooked because");
        QTest::newRow("include out of the folder") << QStringLiteral("include ../other.txt");
    }

    void refusedLines()
    {
        QFETCH(QString, line);
        QWidget screen;
        // Only parse() is called, so the player needs no output folder and the screen is never
        // shown.
        TTourPlayer player(&screen, QString());
        QVERIFY(!player.parse(QStringLiteral("wait 10\n") + line + QLatin1Char('\n')));
        QVERIFY2(player.errorString().startsWith(QStringLiteral("line 2: ")), qPrintable(player.errorString()));
    }

    // Every tour of the demo reads as a script (a typo would only show at
    // the end of a long `make tour`).
    void demoToursRead()
    {
        const QDir demo(testsupport::sourcePath(QStringLiteral("demo")));
        const QStringList tours = demo.entryList({QStringLiteral("tour*.txt")}, QDir::Files);
        // Without this check an empty listing, from a wrong folder or pattern, would skip the loop
        // and let the test pass with nothing read.
        QVERIFY(tours.contains(QStringLiteral("tour-function.txt")));
        QWidget screen;
        for (const QString& name : tours) {
            // A new player for each file keeps the lines and the error of one tour out of the
            // next.
            TTourPlayer player(&screen, QString());
            QVERIFY2(player.load(demo.filePath(name)), qPrintable(name + QStringLiteral(": ") + player.errorString()));
        }
    }

    // The tour goes on as soon as the words show (a label broken over two
    // lines, a row deep in a tree) or the widget is shown, and types into
    // the field that has the focus.
    void waitsForTheProgram()
    {
        QWidget screen;
        auto* layout = new QVBoxLayout(&screen);
        auto* label = new QLabel(&screen);
        auto* tree = new QTreeWidget(&screen);
        auto* field = new QLineEdit(&screen);
        auto* late = new QLabel(QStringLiteral("dopo"), &screen);
        late->setObjectName(QStringLiteral("lblLate"));
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(tree), static_cast<QWidget*>(field),
                           static_cast<QWidget*>(late)})
            layout->addWidget(w);
        // An explicit hide() before the parent is shown keeps the label hidden through
        // screen.show(). Otherwise the widget step would be met at once and would prove nothing.
        late->hide();
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The type step writes to the widget with the focus, so the window is made active and the
        // field focused before the script starts.
        screen.activateWindow();
        field->setFocus();

        // The three changes come at 300, 600 and 900 ms, in the order in which the script waits
        // for them. The receiver passed to each timer cancels it if that widget is destroyed
        // first.
        QTimer::singleShot(300, label, [label] { label->setText(QStringLiteral("VALTORO\nTagliando 1 di 3")); });
        // The matching row is the child of an item that nobody expands, so the words must be found
        // in the tree's items and not only among the rows drawn. The step also asks for just a
        // part of the row's text.
        QTimer::singleShot(600, tree, [tree] {
            auto* system = new QTreeWidgetItem(tree, {QStringLiteral("Iniezione")});
            new QTreeWidgetItem(system, {QStringLiteral("P0420 catalizzatore")});
        });
        QTimer::singleShot(900, late, &QWidget::show);
        QStringList shots;
        QString error;
        // The 20000 ms are upper limits: each step ends as soon as its condition holds, so the run
        // takes about a second. The wait after typing gives the field time to take the keys before
        // the second shot.
        QVERIFY2(play(&screen,
                      QStringLiteral("until 20000 text Tagliando 1 di 3\nshot header\n"
                                     "until 20000 text catalizzatore\nuntil 20000 widget lblLate\n"
                                     "type AB123CD\nwait 100\nshot typed\n"),
                      &error, &shots),
                 qPrintable(error));
        // Files are numbered in the order the shots are taken, with two digits, followed by the
        // name from the script. Steps that take no shot do not use up a number.
        QCOMPARE(shots, (QStringList{QStringLiteral("tour-01-header.png"), QStringLiteral("tour-02-typed.png")}));
        QCOMPARE(field->text(), QStringLiteral("AB123CD"));
    }

    // Words that never show end the tour as failed, naming the line, and
    // no later step runs; a hidden widget's text does not count.
    void givesUpAfterItsTime()
    {
        QWidget screen;
        auto* hidden = new QLabel(QStringLiteral("Spegnere il quadro"), &screen);
        // The label holds exactly the words the script waits for, so only its being hidden can
        // make the step fail.
        hidden->hide();
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QStringList shots;
        QString error;
        QVERIFY(!play(&screen, QStringLiteral("wait 1\nuntil 300 text Spegnere il quadro\nshot never\n"), &error,
                      &shots));
        QVERIFY2(error.startsWith(QStringLiteral("line 2: \"Spegnere il quadro\" did not show")), qPrintable(error));
        QVERIFY(shots.isEmpty());
    }

    // The index of a tour leads to the tours played beside it.
    void indexLinksOtherTours()
    {
        QWidget screen;
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The player and its folder stay in the test, since the index is read after the run and
        // play() would have removed it by then.
        QTemporaryDir out;
        TTourPlayer player(&screen, out.path());
        // The first word after link is the folder and the rest is the title. The second link has
        // no title, so its folder name serves as one.
        QVERIFY(player.parse(QStringLiteral("link function Service <run>\nshot start\nlink english\n")));
        QSignalSpy finished(&player, &TTourPlayer::finished);
        player.start();
        QVERIFY(finished.wait(30000));
        QVERIFY(finished.first().first().toBool());
        const QByteArray index = testsupport::readFile(player.indexPath());
        // The angle brackets in the title have to reach the page as entities, or the browser would
        // take them for a tag and drop the word.
        QVERIFY(index.contains("<a href=\"function/index.html\">Service &lt;run&gt;</a>"));
        QVERIFY(index.contains("<a href=\"english/index.html\">english</a>"));
        QVERIFY(index.contains("tour-01-start.png"));
    }

    // A walk asserts what it did: a file's line, the screen in front.
    void checksFilesAndTheFront()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The working directory belongs to the whole process. It is moved because the script names
        // its files relative to it, and put back at the end, before the temporary folder is
        // removed.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QDir().mkpath(QStringLiteral("plugins/config"));
        QFile ini(QStringLiteral("plugins/config/assistenza.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[assistenza]\nintervallo=15000\n");
        // Closing flushes the buffered text to disk; the player opens the file by its path and
        // would otherwise find it empty.
        ini.close();

        QWidget screen;
        screen.setObjectName(QStringLiteral("frmMainForm"));
        screen.resize(320, 240);
        // The form covers the whole main screen, so there is one clear answer to what is in front.
        // It is shown together with its parent, having been created before screen.show().
        auto* form = new QGenericForm(&screen, "configform", QString());
        form->setGeometry(0, 0, 320, 240);
        form->setAutoFillBackground(true);
        new QLabel(QStringLiteral("Assistenza"), form);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen.activateWindow();

        QString error;
        // The key is in the file with another value, so finding the key alone must not satisfy the
        // step. The message has to name both the words and the file.
        QVERIFY(!play(&screen, QStringLiteral("until 200 file plugins/config/assistenza.ini intervallo=20000\n"), &error));
        QVERIFY2(error.contains(QStringLiteral("\"intervallo=20000\" in plugins/config/assistenza.ini")), qPrintable(error));
        QVERIFY2(play(&screen, QStringLiteral("until 200 file plugins/config/assistenza.ini intervallo=15000\n"), &error),
                 qPrintable(error));

        // Front means the topmost form inside the window and not the window itself: while
        // configform covers it, frmMainForm must fail although it is visible and active.
        QVERIFY2(play(&screen, QStringLiteral("until 200 front configform\n"), &error), qPrintable(error));
        QVERIFY(!play(&screen, QStringLiteral("until 200 front frmMainForm\n"), &error));
        // The error also tells what was in front instead, as a path from the main screen down to
        // the form.
        QVERIFY2(error.contains(QStringLiteral("(it is frmMainForm/configform)")), qPrintable(error));
        // Two screens of one form: the words tell them apart.
        QVERIFY2(play(&screen, QStringLiteral("until 200 front configform Assistenza\n"), &error), qPrintable(error));
        // The right form with the wrong words must fail as well, and the message then carries both
        // the name and the words.
        QVERIFY(!play(&screen, QStringLiteral("until 200 front configform Funzionalit\u00e0\n"), &error));
        QVERIFY2(error.contains(QStringLiteral("\"configform\" showing \"Funzionalit\u00e0\" in front")),
                 qPrintable(error));
        // Once its only form is hidden, the main screen itself counts as the one in front.
        form->hide();
        QVERIFY2(play(&screen, QStringLiteral("until 200 front frmMainForm\n"), &error), qPrintable(error));
        QVERIFY(QDir::setCurrent(previous));
    }

    // A shot stacks the boxes as the window system does: the one shown last
    // on top, a raised one above the rest. The application lists its
    // windows in no order, which drew a box over the one opened above it.
    void shotStacksTheBoxes()
    {
        // The watch starts before any window of this test is shown, because the stacking is known
        // from the order in which windows are shown and raised.
        TTourPlayer::watchWindowStack();
        QWidget screen;
        screen.resize(320, 240);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The boxes are children of the screen and are also held by unique_ptr. The vector is
        // declared after the screen, so it goes first; each box leaves its parent on deletion and
        // is not deleted twice.
        std::vector<std::unique_ptr<QWidget>> boxes;
        for (int i = 0; i < 8; ++i) {
            // Each box is a window of its own, being a dialog, and has no frame, so that its
            // geometry is exactly the area it paints.
            auto box = std::make_unique<QWidget>(&screen, Qt::Dialog | Qt::FramelessWindowHint);
            // Each box sits one pixel further right and down than the one before. Box 0 covers x
            // 20 to 219 and box 7 covers x 27 to 226, so all of them overlap over nearly their
            // whole area.
            box->setGeometry(screen.geometry().topLeft().x() + 20 + i, screen.geometry().topLeft().y() + 20 + i, 200,
                             150);
            QPalette pal = box->palette();
            // Every box has its own colour, from (0, 255, 128) for box 0 to (140, 115, 128) for
            // box 7, so a single pixel tells which one is on top.
            pal.setColor(QPalette::Window, QColor(20 * i, 255 - 20 * i, 128));
            box->setPalette(pal);
            box->setAutoFillBackground(true);
            box->show();
            boxes.push_back(std::move(box));
        }
        // The point (120, 100), counted from the screen's corner, lies inside all eight boxes, so
        // its colour is that of the topmost visible one.
        const auto shownAtMiddle = [&screen] {
            return TTourPlayer::grabScreen(&screen).pixelColor(120, 100);
        };
        // Taking the boxes off from the last shown to the first checks the whole order: each
        // hide() must uncover the box shown just before it.
        for (int i = 7; i >= 0; --i) {
            QCOMPARE(shownAtMiddle(), boxes[size_t(i)]->palette().color(QPalette::Window));
            boxes[size_t(i)]->hide();
        }
        // Shown again in index order, box 7 would be on top. Raising box 2 must then outweigh the
        // order of showing.
        for (const auto& box : boxes)
            box->show();
        boxes[2]->raise();
        QCOMPARE(shownAtMiddle(), boxes[2]->palette().color(QPalette::Window));
    }

    // A line edit shows its text whole only when a line of its font fits
    // inside its frame, or inside the border the tester's field draws over
    // its outer pixels: no slack.
    void fieldsShowTheirTextWhole_data()
    {
        QTest::addColumn<bool>("own");        // the tester's field, else a plain line edit
        QTest::addColumn<bool>("frame");
        QTest::addColumn<int>("extra");       // pixels of height beyond what the text needs
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("found");
        QTest::newRow("value field as high as its text") << true << false << 0 << QStringLiteral("13.6") << true << false;
        // One pixel short is the smallest defect there is; together with the row before it, this
        // pins the limit exactly.
        QTest::newRow("value field a pixel short") << true << false << -1 << QStringLiteral("13.6") << true << true;
        QTest::newRow("framed field a pixel short") << false << true << -1 << QStringLiteral("12") << false << true;
        QTest::newRow("framed field whole") << false << true << 0 << QStringLiteral("12") << false << false;
        // An empty field nobody can type into has no text to cut, so even three pixels short is no
        // finding. The same field open to typing is one, since the text to come would not fit.
        QTest::newRow("empty read-only field") << true << false << -3 << QString() << true << false;
        QTest::newRow("empty field to type into") << true << false << -3 << QString() << false << true;
    }

    void fieldsShowTheirTextWhole()
    {
        QFETCH(bool, own);
        QFETCH(bool, frame);
        QFETCH(int, extra);
        QFETCH(QString, text);
        QFETCH(bool, readOnly);
        QFETCH(bool, found);
        QWidget screen;
        screen.setObjectName(QStringLiteral("frmMainForm"));
        screen.setGeometry(0, 0, 320, 240);
        screen.setAutoFillBackground(true);
        QLineEdit* field = own ? new TLineEdit(&screen, "lnReturn2") : new QLineEdit(&screen);
        field->setObjectName(QStringLiteral("lnReturn2"));
        QFont font = field->font();
        // A size in pixels keeps the font the same whatever the screen's resolution; the height
        // below is worked out from this very font.
        font.setPixelSize(12);
        field->setFont(font);
        field->setFrame(frame);
        // Margins would take room from the text and shift the limit that the rows place to the
        // pixel.
        field->setTextMargins(0, 0, 0, 0);
        field->setText(text);
        field->setReadOnly(readOnly);
        // The tester's field thickens its border when focused.
        field->setFocusPolicy(Qt::NoFocus);
        // With a frame the style says how wide it is. Without one, a single pixel is counted on
        // each side, for the border that the tester's field paints itself.
        const int border = frame ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) : 1;
        // For a line height of 15, a border of 1 and an extra of -1 the field is 15 + 2 - 1 = 16
        // px high, while its text needs 17: one pixel short.
        field->setGeometry(10, 10, 100, QFontMetrics(font).height() + 2 * border + extra);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        QStringList tall;
        // Only this rule is under test, so findings of the other rules are left out of the count.
        for (const TTourPlayer::Finding& f : TTourPlayer::layoutFindings(&screen)) {
            if (f.rule == QLatin1String("tall-text"))
                tall << f.widget + QStringLiteral(": ") + f.detail;
        }
        QVERIFY2(tall.size() == (found ? 1 : 0), qPrintable(tall.join(QLatin1Char('\n'))));
        // The detail quotes the field's text, so for the empty field the message reads with an
        // empty pair of quotes.
        if (found)
            QVERIFY2(tall.first().startsWith(QStringLiteral("frmMainForm/lnReturn2: \"%1\" needs ").arg(text)),
                     qPrintable(tall.first()));
    }

    // The layout check names each kind of defect, and only those: a clean
    // screen has no finding.
    void layoutFindings_data()
    {
        // The defect is the word that the test body looks for when it builds the screen; the other
        // two columns are the widget path and the rule expected for it. An empty defect builds the
        // screen with nothing wrong.
        QTest::addColumn<QString>("defect");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("rule");
        QTest::newRow("clean") << QString() << QString() << QString();
        QTest::newRow("out of its form") << QStringLiteral("outside") << QStringLiteral("frmMainForm/page/lblValue")
                                         << QStringLiteral("outside");
        QTest::newRow("text wider than its label")
            << QStringLiteral("wide") << QStringLiteral("frmMainForm/page/lblValue") << QStringLiteral("cut-text");
        QTest::newRow("read-only field cut") << QStringLiteral("field") << QStringLiteral("frmMainForm/page/lnValue")
                                             << QStringLiteral("cut-text");
        QTest::newRow("text below 8 px") << QStringLiteral("tiny") << QStringLiteral("frmMainForm/page/lblValue")
                                         << QStringLiteral("small-text");
        QTest::newRow("centred title with trailing blanks")
            << QStringLiteral("padded") << QStringLiteral("frmMainForm/page/lblTitle") << QStringLiteral("off-centre");
        QTest::newRow("form without background")
            << QStringLiteral("clear") << QStringLiteral("frmMainForm/page") << QStringLiteral("see-through");
        QTest::newRow("box beyond the screen")
            << QStringLiteral("box") << QStringLiteral("box") << QStringLiteral("outside");
        QTest::newRow("chart value over another")
            << QStringLiteral("chart") << QStringLiteral("frmMainForm/page/frmGS_GraficiSingoli")
            << QStringLiteral("overlap");
        QTest::newRow("list rows below 6 px")
            << QStringLiteral("list") << QStringLiteral("frmMainForm/page/prlistGS_AreaStati") << QStringLiteral("small-text");
        // At 9 px the link is above the 8 px limit of small-text, so only its being smaller than
        // the 12 px body can raise a finding.
        QTest::newRow("link smaller than the body")
            << QStringLiteral("page") << QStringLiteral("frmMainForm/page/txtPage") << QStringLiteral("small-heading");
    }

    void layoutFindings()
    {
        QFETCH(QString, defect);
        QFETCH(QString, widget);
        QFETCH(QString, rule);
        QWidget screen;
        screen.setObjectName(QStringLiteral("frmMainForm"));
        screen.setGeometry(0, 0, 320, 240);
        auto* page = new QGenericForm(&screen, "page", QString());
        page->setGeometry(0, 0, 320, 240);
        // Without a filled background what lies under the form shows through it; this switch is
        // the whole defect of the see-through row.
        page->setAutoFillBackground(defect != QLatin1String("clear"));
        auto* label = new QLabel(QStringLiteral("13.8 V"), page);
        label->setObjectName(QStringLiteral("lblValue"));
        QFont font = label->font();
        font.setPixelSize(defect == QLatin1String("tiny") ? 6 : 12);
        label->setFont(font);
        // At x 300 the label's 80 px run to 380, past the 320 px of its form. At x 10 it ends at
        // 90.
        label->setGeometry(defect == QLatin1String("outside") ? 300 : 10, 10, 80, 20);
        if (defect == QLatin1String("wide"))
            label->setText(QStringLiteral("Olio motore ogni 15000 km o 12 mesi"));
        // A field one types into scrolls; a read-only one does not.
        auto* field = new QLineEdit(QStringLiteral("Codifica sensore anteriore"), page);
        field->setObjectName(QStringLiteral("lnValue"));
        // The text is wider than 60 px in every row. Only the read-only flag below decides whether
        // that is a finding, so the clean row also proves that an editable field is let off.
        field->setGeometry(10, 40, 60, 24);
        field->setReadOnly(defect == QLatin1String("field"));
        auto* button = new QPushButton(QStringLiteral("OK"), page);
        button->setGeometry(10, 80, 80, 30);
        // A box's title: centred on its strip, the catalogue's padding kept
        // or not.
        auto* title = new QLabel(QStringLiteral("Pompa carburante"), page);
        title->setObjectName(QStringLiteral("lblTitle"));
        QFont titleFont = font;
        // The title keeps 12 px even when the tiny row shrinks the shared font, so that row has
        // one small text and not two.
        titleFont.setPixelSize(12);
        title->setFont(titleFont);
        title->setAlignment(Qt::AlignCenter);
        title->setGeometry(10, 120, 200, 20);
        // The trailing blanks count in the width that is centred: if they take 30 px, the words
        // stand 15 px left of the middle.
        if (defect == QLatin1String("padded"))
            title->setText(QStringLiteral("Pompa carburante          "));
        if (defect == QLatin1String("chart")) {
            // All 21 columns get the same value, well inside the axis range of 0 to 4000. The
            // measure line is turned on last, once there is data to read; without its label
            // OverlappingChart has nothing to draw twice.
            auto* chart = new OverlappingChart(page, "frmGS_GraficiSingoli");
            chart->setDataSets(1);
            chart->setSize(100, 21);
            chart->setAxisValues(0, 0.0f, 20.0f, 0);
            chart->setAxisValues(1, 0.0f, 4000.0f, 0);
            chart->setGeometry(100, 10, 200, 120);
            for (int col = 0; col < 21; ++col)
                chart->setData(0, col, 3676.0f);
            chart->showVerticalMeasureLine1(0);
        }
        if (defect == QLatin1String("list")) {
            auto* list = new TParameterList(page, "prlistGS_AreaStati", 100, 10, 150, 100, 1);
            // The font is set before the row goes in; 4 px is under the 6 px limit of this row's
            // case.
            QFont small = list->font();
            small.setPixelSize(4);
            list->setFont(small);
            list->InsertSimpleItem(QStringLiteral("Spia avaria"), QStringLiteral("Spenta"), QString(), 1);
        }
        if (defect == QLatin1String("page")) {
            auto* text = new QTextBrowser(page);
            text->setObjectName(QStringLiteral("txtPage"));
            text->setGeometry(100, 10, 200, 120);
            text->setHtml(QStringLiteral("<p style=\"font-size:12px\">Olio motore ogni 15000 km</p>"
                                         "<p><a href=\"#m\"><span style=\"font-size:9px\">Motore</span></a></p>"));
        }
        screen.show();
        // The box has no parent, so it is a separate window and its path starts at its own name
        // instead of frmMainForm. At x 200 with 200 px of width it reaches 400, beyond the
        // screen's 320.
        QWidget box;
        box.setObjectName(QStringLiteral("box"));
        box.setGeometry(200, 100, 200, 100);
        if (defect == QLatin1String("box"))
            box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        // The screen beside a box shows (screenBehindTheFormInFront).
        QList<TTourPlayer::Finding> findings = TTourPlayer::layoutFindings(&screen);
        findings.removeIf([](const TTourPlayer::Finding& f) { return f.rule == QLatin1String("behind"); });
        QStringList found;
        for (const TTourPlayer::Finding& f : findings)
            found << f.widget + QLatin1Char(' ') + f.rule + QStringLiteral(": ") + f.detail;
        if (defect.isEmpty()) {
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
            return;
        }
        // One defect must give one finding. A second one, from another rule or widget, fails the
        // row and is listed in the message.
        QVERIFY2(found.size() == 1, qPrintable(found.join(QLatin1Char('\n'))));
        QCOMPARE(findings.first().widget, widget);
        QCOMPARE(findings.first().rule, rule);
    }

    // Rows of lists: a row the view cuts is a finding unless a mark shows
    // where (Qt's elision); a wrapped row the view is too low for, and a
    // painted table row cut by its column, are findings too.
    void cutRows_data()
    {
        // All five widgets are built in every row and only the one named by the defect is spoiled.
        // The others stay as they are in the clean row, so each row also checks that they are left
        // alone.
        QTest::addColumn<QString>("defect");
        QTest::addColumn<QString>("widget");
        QTest::newRow("whole or marked") << QString() << QString();
        QTest::newRow("row cut without a mark") << QStringLiteral("unmarked") << QStringLiteral("frmMainForm/page/lstHistory");
        QTest::newRow("wrapped row taller than its view")
            << QStringLiteral("low") << QStringLiteral("frmMainForm/page/lstbxTextErrSelection");
        QTest::newRow("table row cut by its column")
            << QStringLiteral("table") << QStringLiteral("frmMainForm/page/prlistATS_AreaAttSimple");
        QTest::newRow("table row behind its bottom frame")
            << QStringLiteral("frame") << QStringLiteral("frmMainForm/page/prlistPS_AreaText");
        QTest::newRow("tree column cut") << QStringLiteral("tree") << QStringLiteral("frmMainForm/page/treeGroups");
    }

    void cutRows()
    {
        QFETCH(QString, defect);
        QFETCH(QString, widget);
        QWidget screen;
        screen.setObjectName(QStringLiteral("frmMainForm"));
        screen.setGeometry(0, 0, 320, 240);
        auto* page = new QGenericForm(&screen, "page", QString());
        page->setGeometry(0, 0, 320, 240);
        page->setAutoFillBackground(true);
        QFont font = page->font();
        font.setPixelSize(10);
        page->setFont(font);
        const QString longRow = QStringLiteral("15/12/2026 10:02:11 Iniezione AURELIA CIVETTA 1.2 8V 51KW (prova freni)");

        // A history list: its long row elided by Qt, unless the mark is off.
        auto* history = new QListWidget(page);
        history->setObjectName(QStringLiteral("lstHistory"));
        history->setGeometry(4, 4, 200, 60);
        // With the scroll bar off, the part of the row beyond the 200 px cannot be brought into
        // view, and the elision mark is the only hint that there is more.
        history->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        history->addItems({QStringLiteral("Ultime 50 diagnosi"), longRow});
        if (defect == QLatin1String("unmarked"))
            history->setTextElideMode(Qt::ElideNone);
        // A wrapped hint: whole in a box high enough for its lines.
        auto* hint = new QListWidget(page);
        hint->setObjectName(QStringLiteral("lstbxTextErrSelection"));
        hint->setWordWrap(true);
        // Elision is off on purpose: the hint wraps, so whether it is whole depends only on the
        // height given to it below.
        hint->setTextElideMode(Qt::ElideNone);
        hint->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        hint->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        hint->setFrameShape(QFrame::NoFrame);
        hint->addItem(QStringLiteral("Premere 0 per Analisi Guasto"));
        // In 60 px of width the hint takes several lines of the 10 px font. A height of 20 cannot
        // hold them, while 60 can.
        hint->setGeometry(220, 4, 60, defect == QLatin1String("low") ? 20 : 60);
        // A column of painted rows.
        auto* table = new TParameterList(page, "prlistATS_AreaAttSimple", 220, 80, 80, 60, 1);
        table->setFont(font);
        table->InsertSmartItem(defect == QLatin1String("table") ? QStringLiteral("Cancellazione errori memorizzati")
                                                                : QStringLiteral("Cancellazione"),
                               QString(), 1);
        // Rows counted by the whole height: the frame hides the last one's
        // foot unless the table has room for it.
        auto* rows = new TParameterList(page, "prlistPS_AreaText", 220, 150, 90, 10, 1);
        // Frame and font are set before the resize below, which reads the frame width and the item
        // height; set later, they would make that height wrong.
        rows->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        rows->setLineWidth(2);
        rows->setFont(font);
        rows->InsertSmartItem(QStringLiteral("Giri motore"), QString(), 3);
        // With items 14 px high the spoiled table is 3 * 14 = 42 px, frame included, so the frame
        // takes its 4 px out of the rows. The whole one gets 42 + 2 * 2 = 46.
        rows->resize(90, 3 * rows->getItemHeight() + (defect == QLatin1String("frame") ? 0 : 2 * rows->frameWidth()));
        auto* tree = new QTreeWidget(page);
        tree->setObjectName(QStringLiteral("treeGroups"));
        tree->setGeometry(4, 80, 200, 100);
        tree->setHeaderHidden(true);
        // The same long child row is there in both cases; the mark at its end makes the difference
        // between a finding and none.
        tree->setTextElideMode(defect == QLatin1String("tree") ? Qt::ElideNone : Qt::ElideRight);
        auto* group = new QTreeWidgetItem(tree, {QStringLiteral("Veicoli")});
        new QTreeWidgetItem(group, {QStringLiteral("Intervallo tagliando olio motore e filtri in chilometri")});
        // The long text is in a child row, which is shown only once its group is open.
        tree->expandAll();
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        QStringList found;
        QStringList where;
        for (const TTourPlayer::Finding& f : TTourPlayer::layoutFindings(&screen)) {
            found << f.widget + QLatin1Char(' ') + f.rule + QStringLiteral(": ") + f.detail;
            where << f.widget;
        }
        if (defect.isEmpty()) {
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
            return;
        }
        // Comparing the whole list checks two things at once: the finding is on the expected
        // widget, and there is no other.
        QVERIFY2(where == QStringList{widget}, qPrintable(found.join(QLatin1Char('\n'))));
        QVERIFY2(found.first().contains(QStringLiteral(" cut-row: ")), qPrintable(found.first()));
        if (defect == QLatin1String("frame"))
            QVERIFY2(found.first().contains(QStringLiteral("\"Giri motore\" reaches behind the list's bottom frame")),
                     qPrintable(found.first()));
    }

    // What lies under the form in front (the main screen, a lower form, the
    // form under a box) must not show beside it: a strip of the main screen
    // with half its button, texts of the form under a box. A panel laid
    // under the lowest form covers the main screen.
    void screenBehindTheFormInFront_data()
    {
        // The fixture is a list of words, each adding one part to the screen: panel, lower, form,
        // box, big. The order of the words does not matter, since the test only asks whether a
        // word is there.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("widget");   // what shows, or none
        QTest::newRow("main screen alone") << QStringLiteral("main") << QString();
        QTest::newRow("form beside the main screen")
            << QStringLiteral("form") << QStringLiteral("frmMainForm/btnDiagnosi");
        QTest::newRow("panel under the form") << QStringLiteral("form panel") << QString();
        QTest::newRow("form beside a lower form")
            << QStringLiteral("lower form panel") << QStringLiteral("frmMainForm/lowerForm/lblHeader");
        // The box starts at y 30, and the header of the form under it lies between y 4 and 20, so
        // the header stays in view above it. The big box of the next row covers it.
        QTest::newRow("box beside its form") << QStringLiteral("box panel") << QStringLiteral("frmMainForm/lowerForm/lblHeader");
        QTest::newRow("box over its form's header") << QStringLiteral("big box panel") << QString();
    }

    void screenBehindTheFormInFront()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, widget);
        const QStringList parts = fixture.split(QLatin1Char(' '));
        QWidget screen;
        screen.setObjectName(QStringLiteral("frmMainForm"));
        screen.setGeometry(0, 0, 320, 240);
        screen.setAutoFillBackground(true);
        auto* button = new QPushButton(QStringLiteral("Diagnosi"), &screen);
        button->setObjectName(QStringLiteral("btnDiagnosi"));
        button->setGeometry(0, 100, 60, 40);
        QWidget* panel = parts.contains(QLatin1String("panel")) ? new QWidget(&screen) : nullptr;
        if (panel) {
            panel->setGeometry(screen.rect());
            // The attribute declares that the widget paints all of its area, which marks the panel
            // as covering although it has no filled background.
            panel->setAttribute(Qt::WA_OpaquePaintEvent);
        }
        // A form of the whole screen with its header at the top.
        QGenericForm* lower = nullptr;
        // A box needs a form below it to hide or leave showing, so the word box builds the lower
        // form too.
        if (parts.contains(QLatin1String("lower")) || parts.contains(QLatin1String("box"))) {
            lower = new QGenericForm(&screen, "lowerForm", QString());
            lower->setGeometry(screen.rect());
            lower->setAutoFillBackground(true);
            auto* header = new QLabel(QStringLiteral("Iniezione - INIEZIONE NT 3.1"), lower);
            header->setObjectName(QStringLiteral("lblHeader"));
            header->setGeometry(4, 4, 200, 16);
        }
        // A form at the default geometry, short of the left and top edges.
        if (parts.contains(QLatin1String("form"))) {
            auto* form = new QGenericForm(&screen, "page", QString());
            // The form ends at the right and bottom edges (26 + 294 = 320, 8 + 232 = 240) and
            // leaves 26 px free on the left. The button, from x 0 to 60, shows through that strip
            // by less than half.
            form->setGeometry(26, 8, 294, 232);
            form->setAutoFillBackground(true);
            auto* title = new QLabel(QStringLiteral("Funzionalità"), form);
            title->setGeometry(10, 10, 120, 16);
        }
        // The panel goes right under the lowest form: the lower one when there is one, else the
        // only form on the screen. A row with a panel must therefore also build a form, as
        // stackUnder() needs a widget.
        if (panel)
            panel->stackUnder(lower ? lower : screen.findChild<QGenericForm*>());
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // A box centred on the screen, or as large as it.
        std::unique_ptr<QWidget> box;
        if (parts.contains(QLatin1String("box"))) {
            box = std::make_unique<QWidget>();
            box->setObjectName(QStringLiteral("box"));
            box->setAutoFillBackground(true);
            // The smaller box leaves 10 px at each side and 30 px above and below; the big one
            // matches the screen exactly.
            box->setGeometry(parts.contains(QLatin1String("big")) ? QRect(0, 0, 320, 240) : QRect(10, 30, 300, 180));
            box->show();
            QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        }

        // All findings are kept for the failure message, while only those of the rule under test
        // are compared.
        QStringList found;
        QStringList where;
        for (const TTourPlayer::Finding& f : TTourPlayer::layoutFindings(&screen)) {
            found << f.widget + QLatin1Char(' ') + f.rule + QStringLiteral(": ") + f.detail;
            if (f.rule == QLatin1String("behind"))
                where << f.widget;
        }
        QVERIFY2(where == (widget.isEmpty() ? QStringList() : QStringList{widget}),
                 qPrintable(found.join(QLatin1Char('\n'))));
    }

    // Each shot names the widget the next key reaches, as Qt hands a key on
    // (the keyboard widget of the window in front, shown or not); one that
    // is hidden (a list of a screen gone, the focus left on it) or outside
    // the form in front is a finding, and the key goes there all the same.
    void nextKeyReachesTheScreenInFront_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("found");   // the finding's start, or none
        QTest::newRow("the form's list") << QStringLiteral("form") << QString();
        QTest::newRow("a hidden list") << QStringLiteral("hidden")
                                       << QStringLiteral("frmMainForm/lstStart: key: the next key reaches a hidden widget");
        QTest::newRow("the screen behind the form")
            << QStringLiteral("behind")
            << QStringLiteral("frmMainForm/btnDiagnosi: key: the next key reaches a widget outside frmMainForm/page");
    }

    void nextKeyReachesTheScreenInFront()
    {
        QFETCH(QString, focus);
        QFETCH(QString, found);
        QWidget screen;
        screen.setObjectName(QStringLiteral("frmMainForm"));
        screen.setGeometry(0, 0, 320, 240);
        screen.setAutoFillBackground(true);
        auto* start = new QListWidget(&screen);
        start->setObjectName(QStringLiteral("lstStart"));
        start->setGeometry(0, 0, 320, 240);
        start->addItems({QStringLiteral("Diagnosi"), QStringLiteral("Configurazione")});
        // Both lists start at row 0, so that the Down key sent later shows as a move to row 1.
        start->setCurrentRow(0);
        auto* button = new QPushButton(QStringLiteral("Diagnosi"), &screen);
        button->setObjectName(QStringLiteral("btnDiagnosi"));
        button->setGeometry(0, 0, 80, 30);
        auto* form = new QGenericForm(&screen, "page", QString());
        // Created last, the form lies above the start list and the button and covers both, so it
        // is the one in front in every row.
        form->setGeometry(screen.rect());
        form->setAutoFillBackground(true);
        auto* list = new QListWidget(form);
        list->setObjectName(QStringLiteral("lstMenu"));
        list->setGeometry(10, 10, 300, 200);
        list->addItems({QStringLiteral("Iniezione"), QStringLiteral("ABS")});
        list->setCurrentRow(0);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen.activateWindow();
        // The window system activates a window in its own time, so the test polls for it; the
        // focus set below counts as keyboard focus only in the active window.
        QTRY_VERIFY(screen.isActiveWindow());
        if (focus == QLatin1String("form")) {
            start->hide();
            list->setFocus();
        } else if (focus == QLatin1String("behind")) {
            start->hide();
            button->setFocus();
        } else {
            // The start list had the keyboard when its screen went, while a
            // box was on screen: nothing moved the keyboard off it, and the
            // form in front never took it.
            QWidget box;
            box.setGeometry(40, 40, 200, 100);
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            box.activateWindow();
            QTRY_VERIFY(box.isActiveWindow());
            // The screen is not the active window now, so setFocus() only records which widget is
            // to have the keyboard there. It comes before hide(), because on a hidden widget it
            // would be put off until the widget is shown.
            start->setFocus();
            start->hide();
            box.hide();
        }
        QWidget* reached = focus == QLatin1String("form") ? static_cast<QWidget*>(list)
                           : focus == QLatin1String("behind") ? static_cast<QWidget*>(button)
                                                              : static_cast<QWidget*>(start);
        // The target is checked directly before the player runs, so that a wrong starting focus is
        // not mistaken for a fault of the shot.
        QCOMPARE(TTourPlayer::keypadTarget(&screen), reached);

        QTemporaryDir out;
        TTourPlayer player(&screen, out.path());
        // The shot comes before the key, since it must tell where the next key will go. The wait
        // lets the key be handled before the test looks at the row.
        QVERIFY(player.parse(QStringLiteral("shot menu\nkey Down\nwait 50\n")));
        QSignalSpy finished(&player, &TTourPlayer::finished);
        player.start();
        QVERIFY(finished.wait(30000));
        // Findings do not stop the script: the run ends well even in the rows with a misplaced
        // focus, and the findings are read from the shot.
        QVERIFY(finished.first().first().toBool());
        QCOMPARE(player.shots().size(), 1);
        const TTourPlayer::Shot& shot = player.shots().first();
        QCOMPARE(shot.nextKey, TTourPlayer::widgetPath(reached));
        QVERIFY(testsupport::readFile(player.indexPath()).contains(("next key: " + shot.nextKey).toUtf8()));
        if (found.isEmpty()) {
            QVERIFY2(shot.findings.isEmpty(), qPrintable(shot.findings.join(QLatin1Char('\n'))));
            QCOMPARE(player.findingCount(), 0);
        } else {
            QVERIFY2(shot.findings.size() == 1 && shot.findings.first().startsWith(found),
                     qPrintable(shot.findings.join(QLatin1Char('\n'))));
        }
        // The key went where the shot said, hidden or not.
        if (focus != QLatin1String("behind")) {
            // In the rows that get here the target is one of the two lists. The button is left
            // out, having no current row to move.
            auto* view = qobject_cast<QListWidget*>(reached);
            QCOMPARE(view->currentRow(), 1);
        }
    }

    // A finding fails the walk after its last shot, in the index beside its
    // shot, unless an `allow` line covers it.
    void findingsFailTheWalkUnlessAllowed()
    {
        QWidget screen;
        screen.setObjectName(QStringLiteral("frmMainForm"));
        screen.setGeometry(0, 0, 320, 240);
        auto* label = new QLabel(QStringLiteral("Premere 1 per salvare i valori"), &screen);
        label->setObjectName(QStringLiteral("lblHint"));
        // The hint is much wider than 60 px, so every shot of this screen has the same single
        // defect.
        label->setGeometry(10, 10, 60, 20);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        QTemporaryDir out;
        {
            // The inner scope ends the first player before the second one writes its own index and
            // shots into the same folder.
            TTourPlayer player(&screen, out.path());
            QVERIFY(player.parse(QStringLiteral("shot hints\nshot again\n")));
            QSignalSpy finished(&player, &TTourPlayer::finished);
            player.start();
            QVERIFY(finished.wait(30000));
            // The signal tells that all steps ran, even with findings; those are counted apart.
            // The same defect counts once for each shot, which makes two here.
            QVERIFY(finished.first().first().toBool());
            QCOMPARE(player.findingCount(), 2);
            QCOMPARE(player.shots().size(), 2);
            QVERIFY(player.shots().first().findings.first().startsWith(QStringLiteral("frmMainForm/lblHint: cut-text")));
            QVERIFY(testsupport::readFile(player.indexPath()).contains("frmMainForm/lblHint: cut-text"));
        }
        TTourPlayer player(&screen, out.path());
        // An allow line gives a pattern for the shot, one for the widget, a rule and a reason. The
        // pattern hint? fits the shot hints, with one character for the question mark, and not the
        // shot again.
        QVERIFY(player.parse(QStringLiteral("allow hint? */lblHint cut-text the hint scrolls on the real screen\n"
                                            "allow * */lblOther * never used\nshot hints\nshot again\n")));
        QSignalSpy finished(&player, &TTourPlayer::finished);
        player.start();
        QVERIFY(finished.wait(30000));
        // Of the two findings one is covered, so one is left, and it has to be that of the second
        // shot.
        QCOMPARE(player.findingCount(), 1);
        QCOMPARE(player.shots().at(1).findings.size(), 1);
        QCOMPARE(player.allowances().at(0).used, 1);
        // An allowance that covered nothing stays in the list with a count of 0, so that a line no
        // longer needed can be told from one in use.
        QCOMPARE(player.allowances().at(1).used, 0);
    }
};

// The tests use widgets, for which this macro creates the application object before it runs them.
// The moc file is included below because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_MAIN(TestTourPlayer)
#include "tst_tourplayer.moc"
