// Help box: the page from a file with its pictures found beside it, a file
// that cannot be read, Up and Down scrolling by half the viewer, the keys
// that close it and those that do nothing, and the picture backgrounds kept
// from the first box of the run; the text of a page in the charset it names.

#include "tests/support/dialogfixture.h"
#include "widgets/tbuttonimage.h"
#include "widgets/thelpbox.h"
#include "widgets/tlabel.h"

#include <QScrollBar>
#include <QStringDecoder>
#include <QTextCodec>
#include <QTextDocument>
#include <QTextEdit>

using dialogtest::keysToModal;
using dialogtest::whenModal;

// The page and its picture are written once and then only read, so the cases can share them while
// each builds its own boxes.
class TestHelpBox : public dialogtest::DialogTest
{
    Q_OBJECT
private:
    QString helpDir;

    // Eighty paragraphs make the page far taller than the viewer, leaving room to scroll two steps
    // down. The picture is named relative to the page, so it loads only if the viewer knows the
    // page's folder.
    static QByteArray longPage()
    {
        QByteArray html = "<html><body><h3>Guida</h3><p><img src=\"pics/dot.png\"></p>";
        for (int i = 1; i <= 80; ++i)
            html += "<p>Riga " + QByteArray::number(i) + " della guida</p>";
        return html + "</body></html>";
    }

private slots:
    void initTestCase()
    {
        QVERIFY(env.setUp(1));
        helpDir = env.path(QStringLiteral("help"));
        QVERIFY(QDir().mkpath(helpDir + QStringLiteral("/pics")));
        QImage dot(8, 8, QImage::Format_RGB32);
        dot.fill(Qt::red);
        QVERIFY(dot.save(helpDir + QStringLiteral("/pics/dot.png")));
        QVERIFY(testsupport::writeFile(helpDir + QStringLiteral("/help.htm"), longPage()));
    }

    void showsThePageWithItsPictures()
    {
        THelpBox box(nullptr, env.imageDir, scalefactory, QString());
        // Relative to the working folder, as the shell passes it.
        box.setHelpFile(helpDir + QStringLiteral("/help.htm"), QStringLiteral("help"));
        // The last paragraph stands for the whole page having been loaded.
        QVERIFY(box.viewer()->toPlainText().contains(QStringLiteral("Riga 80 della guida")));
        QVERIFY(box.viewer()->isReadOnly());
        // The closing slash matters: without it a relative name would be resolved beside the help
        // folder instead of inside it.
        QCOMPARE(box.viewer()->document()->baseUrl(), QUrl::fromLocalFile(helpDir + QStringLiteral("/")));
        const QVariant picture =
            box.viewer()->document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("pics/dot.png")));
        QVERIFY(picture.isValid());
    }

    void unreadableFileLeavesTheViewerEmpty()
    {
        dialogtest::ModalWatchdog watchdog;
        THelpBox box(nullptr, env.imageDir, scalefactory, QString());
        box.setHelpFile(helpDir + QStringLiteral("/missing.htm"), helpDir);
        QVERIFY(box.viewer()->toPlainText().isEmpty());
        keysToModal({Qt::Key_Return});
        // A missing page does not stop the box: it still opens and Return closes it with 1.
        QCOMPARE(box.exec(), 1);
    }

    // Opened from the F11 menu without a caption: the bar still names it.
    void captionNamesTheHelp()
    {
        THelpBox box(nullptr, env.imageDir, scalefactory, QString());
        // Only checks that some text is there; the default wording is left open.
        QVERIFY(!box.getCaptionLabel()->text().isEmpty());
        THelpBox named(nullptr, env.imageDir, scalefactory, QStringLiteral("Aiuto"));
        QCOMPARE(named.getCaptionLabel()->text(), QStringLiteral("Aiuto"));
    }

    void upAndDownScrollByHalfTheViewer()
    {
        dialogtest::ModalWatchdog watchdog;
        THelpBox box(nullptr, env.imageDir, scalefactory, QStringLiteral("Guida"));
        box.setHelpFile(helpDir + QStringLiteral("/help.htm"), helpDir);
        int half = 0;
        QList<int> positions;
        whenModal([&](QWidget* w) {
            QScrollBar* bar = box.viewer()->verticalScrollBar();
            // Taken while the box is on screen, when the layout has given the viewer its real
            // height.
            half = box.viewer()->height() / 2;
            dialogtest::saveScreen(w, QStringLiteral("helpbox"));
            // Two steps down and one up leave the page at one half, away from the top. Page Down,
            // End and Space must then leave it there, and a move by any of them would show.
            for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Space}) {
                dialogtest::keyTo(w, key);
                positions << bar->value();
            }
            // Esc and F11 find no second or third button.
            dialogtest::keyTo(w, Qt::Key_Escape);
            dialogtest::keyTo(w, Qt::Key_F11);
            positions << (w->isVisible() ? 1 : 0);
            // Right closes the box with 1, just as Return does.
            dialogtest::keyTo(w, Qt::Key_Right);
        });
        QCOMPARE(box.exec(), 1);
        // With a viewer of no height every position would be 0 and the list below would match
        // without any scrolling.
        QVERIFY(half > 10);
        QCOMPARE(positions, QList<int>({half, 2 * half, half, half, half, half, 1}));
    }

    void pageTextInItsCharset_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("text");   // the end of the text; empty: as the codec look-up reads it
        // Ends inside the open quote, so each row that uses it adds the charset name and the
        // closing quote.
        const QByteArray head = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
        QTest::newRow("utf-8") << head + "utf-8\"></head>caff\xc3\xa8" << QStringLiteral("caff\u00e8");
        QTest::newRow("UTF8, single quotes") << QByteArray("<meta charset='UTF8'>caff\xc3\xa8") << QStringLiteral("caff\u00e8");
        // Under a named UTF-8 the bad byte becomes U+FFFD and the rest stands. Compare the 8-bit
        // row below, where no charset is named and the whole page is read as Latin-1.
        QTest::newRow("utf-8 with a stray byte") << head + "utf-8\">caff\xe8!" << QStringLiteral("caff\ufffd!");
        QTest::newRow("iso-8859-1") << head + "ISO-8859-1\">caff\xe8" << QStringLiteral("caff\u00e8");
        // The name ends at the colon, leaving latin1. The literal is split because C would
        // otherwise be read as a further hex digit of \xb0.
        QTest::newRow("latin1, colon") << QByteArray("<meta charset=\"latin1:x\">\xb0" "C") << QStringLiteral("\u00b0C");
        QTest::newRow("none, UTF-8 bytes") << QByteArray("<p>caff\xc3\xa8") << QStringLiteral("caff\u00e8");
        QTest::newRow("none, 8-bit bytes") << QByteArray("<p>caff\xe8 nero") << QStringLiteral("caff\u00e8 nero");
        // The page ends before the name does, so no charset counts as named and the text stays as
        // it is.
        QTest::newRow("unterminated name") << QByteArray("<meta charset=latin1") << QStringLiteral("<meta charset=latin1");
        // Byte 0x80 is the euro sign here but a control character in Latin-1, so treating the two
        // alike would fail. The 0xa4 of the next row does the same for iso-8859-15.
        QTest::newRow("windows-1252") << head + "windows-1252\">\x80 5" << QStringLiteral("\u20ac 5");
        QTest::newRow("iso-8859-15") << head + "iso-8859-15\">\xa4" << QStringLiteral("\u20ac");
        QTest::newRow("unknown name") << head + "x-nothing\">caff\xe8" << QString();
        QTest::newRow("unicode") << QByteArray("<meta charset=\"unicode\">ab") << QString();
        // The byte order mark outranks the named charset: the two last bytes read as one UTF-8
        // letter, not as two Latin-1 ones.
        QTest::newRow("UTF-8 mark") << QByteArray("\xef\xbb\xbf<meta charset=\"latin1\">\xc3\xa8") << QStringLiteral("<meta charset=\"latin1\">\u00e8");
    }

    void pageTextInItsCharset()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, text);
        const QString decoded = decodeHtmlPage(page);
        if (!text.isEmpty())
            QCOMPARE(decoded.right(text.size()), text);
        // Every page reads as the codec look-up by page reads it.
        QTextCodec* codec = QTextCodec::codecForHtml(page, nullptr);
        QStringDecoder utf8(QStringDecoder::Utf8);
        // Without a codec for the page, UTF-8 is tried first. hasError() has a meaning only after
        // this decoding, and an error there sends the whole page to Latin-1.
        QString reference = codec ? codec->toUnicode(page) : utf8.decode(page);
        if (!codec && utf8.hasError())
            reference = QString::fromLatin1(page);
        QCOMPARE(decoded, reference);
    }

    void pictureBackgroundsComeFromTheFirstBox()
    {
        CommonArea->styleSettings.type = 0;
        const QString first = env.path(QStringLiteral("skin1"));
        const QString second = env.path(QStringLiteral("skin2"));
        for (const QString& dir : {first, second})
            QVERIFY(QDir().mkpath(dir));
        QImage title(300, 16, QImage::Format_RGB32);
        title.fill(QColor(10, 200, 10));
        QVERIFY(title.save(first + QStringLiteral("/f_s-bt.png")));
        title.fill(QColor(200, 10, 10));
        QVERIFY(title.save(second + QStringLiteral("/f_s-bt.png")));

        THelpBox one(nullptr, first, scalefactory, QString());
        // Built second and pointed at the red picture, yet its caption must show the green one
        // that the box before it loaded. Swapping these two lines would turn the expected colour
        // round.
        THelpBox two(nullptr, second, scalefactory, QString());
        const QPixmap shown = two.getCaptionLabel()->palette().brush(QPalette::Window).texture();
        QCOMPARE(shown.toImage().pixelColor(2, 2), QColor(10, 200, 10));
        CommonArea->styleSettings.type = 1;
    }
};

QTEST_MAIN(TestHelpBox)
#include "tst_helpbox.moc"
