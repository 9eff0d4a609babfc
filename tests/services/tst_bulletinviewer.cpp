// The bulletin viewer over the demo bulletins as the packer installs them:
// the index and the titles the info-service page lists, the page that says
// why when a bulletin cannot be read, the text database path put back,
// nothing loaded from outside the pictures folder, and each demo page shown
// offscreen and built by a headless browser into the same tables, cells and
// pictures; a long bulletin shown a screen first and the rest later, into
// the document its whole page gives at once.

#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "demo/packer/packer.h"
#include "services/tmendara_xmlparser.h"
#include "services/tmendara_xmlparser_types.h"
#include "services/tmendaratextbrowser.h"
#include "services/tprogressivepage.h"
#include "shell/genericpluginform.h"
#include "tests/support/headlessbrowser.h"
#include "tests/support/pixelcheck.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

namespace {

// The path is relative and ends in a slash, so a file name is appended directly. It resolves
// inside the installed demo only once initTestCase has made the install folder the current one.
const QString kInfoService = QStringLiteral("plugins/diagnosi/infoservice/");

// What a page is made of, in document order.
struct PageParts
{
    // Nested tables count as well, on both the viewer's and the browser's side.
    int tables = 0;
    int cells = 0;
    QStringList pictures; // "file width x height"
};

// Adds to what `parts` already holds. childFrames() gives only the direct children, so the
// function calls itself on each child to reach a table inside a cell of another table.
void countFrames(QTextFrame* frame, PageParts& parts)
{
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            ++parts.tables;
            // This counts grid positions: a table of 2 rows and 2 columns adds 4. browserParts
            // counts `<td` tags instead, so the two agree only where no cell spans several
            // positions.
            parts.cells += table->rows() * table->columns();
        }
        countFrames(child, parts);
    }
}

// Tables and cells come from the tree of frames, pictures from the text fragments, because a
// picture in a QTextDocument is a character with an image format and not a frame.
PageParts viewerParts(QTextDocument* document)
{
    PageParts parts;
    countFrames(document->rootFrame(), parts);
    // Walking the blocks from begin() also passes through those inside table cells, so the
    // pictures come out in document order, as the browser's regular expression finds them.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                // Width and height are floating-point numbers here, but whole values print without
                // decimals, so a width of 120.0 gives "120" and can equal the digits captured from
                // the browser's DOM.
                parts.pictures << QStringLiteral("%1 %2x%3").arg(image.name()).arg(image.width()).arg(image.height());
            }
        }
    }
    return parts;
}

// Works on the text of the DOM with patterns and parses nothing, so it relies on lower-case tag
// names.
PageParts browserParts(const QString& dom)
{
    PageParts parts;
    // The character after the name must be a space or the closing bracket: both `<table>` and
    // `<table border="1">` match, while a longer tag name that merely begins the same way does
    // not.
    parts.tables = int(dom.count(QRegularExpression(QStringLiteral("<table[\\s>]"))));
    parts.cells = int(dom.count(QRegularExpression(QStringLiteral("<td[\\s>]"))));
    // The attributes must stand in the order src, width, height, with whole numbers. A picture
    // written in another form is left out of the list and shows up as a difference from the
    // viewer's.
    static const QRegularExpression img(QStringLiteral("<img src=\"([^\"]*)\" width=\"(\\d+)\" height=\"(\\d+)\""));
    for (auto it = img.globalMatch(dom); it.hasNext();) {
        const auto m = it.next();
        parts.pictures << QStringLiteral("%1 %2x%3").arg(m.captured(1), m.captured(2), m.captured(3));
    }
    return parts;
}

// The demo's pages: the row's name, the file, its tables and pictures.
struct DemoPage
{
    const char* row;
    const char* file;
    int tables;
    int pictures;
};
// demoPagesInABrowser writes the pages in this order and cuts the DOM at the mark of the following
// entry, so the order here is also the order of the combined file. The damaged bulletin stays out,
// since these pages must be readable.
const DemoPage kDemoPages[] = {{"timing belt", "b101_cinghia.xml", 1, 1},
                               {"warning lamp", "b101_spia.xml", 1, 1},
                               {"recall", "b101_richiamo.xml", 1, 1}};

// An HTML comment stays in the DOM without adding any table, cell or picture. Writing and
// searching both go through this function, so the mark has the same text in each, such as
// `<!--page b101_spia.xml-->`.
QString pageMark(const QString& name)
{
    return QStringLiteral("<!--page %1-->").arg(name);
}

} // namespace

// The tests share one installed copy of the demo and several program-wide values: the current
// folder, the language, the scale and the bulletin parser. initTestCase sets up the folder and the
// scale, init loads the Italian catalogue again before each test row, and cleanupTestCase puts the
// earlier values back.
class TestBulletinViewer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_install;
    QString m_previousDir;
    QString m_previousLanguage;
    float m_previousScale = 0;

    // Can be called again at any time to change language, as demoTitles does after init has
    // already loaded Italian.
    void loadCatalogue(const QString& language)
    {
        // The static parser pointer is overwritten on the next line, so the parsers in use are
        // destroyed first, while they can still be reached.
        QGenericForm::destroyCommonParsers();
        QGenericForm::parseBollettini =
            new TParseBollettini(m_install.filePath(kInfoService + language + ".txt"), false, 10, false);
        subDirLanguage = language;
    }

    // A bulletin of `paragraphs` paragraphs of written text, each with a
    // picture, a table and a separator.
    QString longBulletin(int paragraphs)
    {
        // Every value is a constant written into the XML, and the number of its paragraph is part
        // of the text, so a test can look for one given paragraph in the viewer.
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n<titolo tipo=\"valore\" costante=\"Long\"/>\n";
        for (int p = 0; p < paragraphs; ++p) {
            const QByteArray n = QByteArray::number(p);
            xml += "<paragrafo tipo=\"valore\" costante=\"Paragraph " + n + "\">\n"
                   "  <valore tipo=\"valore\" costante=\"Check the hoses of paragraph " + n + " before the start.\"/>\n"
                   "  <immagine path=\"bulletins/101/pompa.png\"/>\n  <tabella border=\"1\">\n";
            for (int r = 0; r < 2; ++r) {
                // Column 1 is written before column 0, so the order in the file is not the order
                // in the grid. Paragraph 5 writes its cells as 5.0.1, 5.0.0, 5.1.1 and 5.1.0, each
                // text naming paragraph, row and column.
                for (int c = 1; c >= 0; --c) {
                    xml += "    <cella riga=\"" + QByteArray::number(r) + "\" colonna=\"" + QByteArray::number(c)
                        + "\" bgcolor=\"#e0e8f0\" alignment=\"alignleft|aligntop\"><valore tipo=\"valore\" costante=\""
                        + n + "." + QByteArray::number(r) + "." + QByteArray::number(c) + "\"/></cella>\n";
                }
            }
            xml += "  </tabella>\n  <separatore/>\n</paragrafo>\n";
        }
        const QString path = kInfoService + QStringLiteral("long%1.xml").arg(paragraphs);
        // An empty string reports a failed write. QVERIFY returns without a value and so cannot be
        // used in a function that returns one; the callers check the path instead.
        return testsupport::writeFile(path, xml + "</doc>\n") ? path : QString();
    }

    // Reads the keys 1, 2, 3 and so on, and stops at the first one that is missing or empty, so
    // entries after a gap in the numbering are not seen.
    QStringList indexedBulletins()
    {
        TIniFiles index(m_install.filePath(kInfoService + "00101.ifs"), true);
        QStringList files;
        for (int key = 1;; ++key) {
            const QString file =
                index.GetStringValue(QStringLiteral("infoservice"), QString::number(key), QString());
            if (file.isEmpty())
                return files;
            files << file;
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_install.isValid());
        // The bulletins must be installed before any test reads them. A result of 0 is the only
        // one accepted.
        QCOMPARE(packer::runCommand("bulletins", {testsupport::sourcePath("demo"), m_install.path()}), 0);
        m_previousDir = QDir::currentPath();
        // From here on the relative bulletin paths lead into the install folder. The previous
        // folder has to be saved before this call.
        QVERIFY(QDir::setCurrent(m_install.path()));
        m_previousLanguage = subDirLanguage;
        m_previousScale = scalefactory;
        // The result is 0.4. The old value is saved just above, because the factor is shared by
        // the whole program.
        scalefactory = 320.0f / 800.0f;
    }

    // Qt Test calls this before every test function and every data row, so a row that switched to
    // English does not pass its language on to the next.
    void init() { loadCatalogue(QStringLiteral("ita")); }

    void cleanupTestCase()
    {
        QGenericForm::destroyCommonParsers();
        subDirLanguage = m_previousLanguage;
        scalefactory = m_previousScale;
        // The process must leave the install folder before the temporary directory is removed
        // along with the test object, as some platforms refuse to delete a current folder.
        QDir::setCurrent(m_previousDir);
    }

    void demoTitles_data()
    {
        // Two of the four titles are the same in both rows; only the first and the third change
        // with the catalogue. The list follows the order of the keys in the index.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("ita") << "ita"
                             << QStringList{"Sostituzione cinghia di distribuzione",
                                            "NT 3.1 - spia motore accesa a freddo",
                                            "Campagna di richiamo: pompa carburante", "Bollettino danneggiato"};
        QTest::newRow("eng") << "eng"
                             << QStringList{"Timing belt replacement", "NT 3.1 - spia motore accesa a freddo",
                                            "Recall campaign: fuel pump", "Bollettino danneggiato"};
    }

    void demoTitles()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, titles);
        loadCatalogue(language);
        const QStringList files = indexedBulletins();
        // This check returns from the test on a difference, so the loop below cannot index past
        // the end of `titles`.
        QCOMPARE(files.size(), titles.size());
        for (int i = 0; i < files.size(); ++i) {
            // A new document for each file, so that a title left from the previous bulletin cannot
            // pass for the title of this one.
            TDocument doc;
            const bool ok = readBulletin(kInfoService + files[i], &doc);
            // The last one is damaged on purpose; its title still reads.
            QCOMPARE(ok, i != files.size() - 1);
            QCOMPARE(doc.title.toString(), titles[i]);
        }
    }

    // A bulletin that cannot be read puts in place of the page on view one
    // that says which bulletin is not shown and why, in the language of the
    // screen; the log keeps the technical reason.
    void refusedBulletinShowsWhy_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("reasonEnglish");
        // The expected text breaks off after "(riga ", because the number of the line follows it
        // and is not fixed by the test.
        QTest::newRow("damaged") << kInfoService + "b101_danneggiato.xml"
                                 << QString::fromUtf8("Il bollettino b101_danneggiato.xml è danneggiato (riga ")
                                 << "Bulletin b101_danneggiato.xml is damaged (line ";
        QTest::newRow("missing") << kInfoService + "none.xml" << "Manca il file del bollettino none.xml."
                                 << "The file of bulletin none.xml is missing.";
        QTest::newRow("a folder") << kInfoService + "images" << "Il file del bollettino images non si apre."
                                  << "The file of bulletin images does not open.";
        // This path comes from the source tree and not from the install folder, while the expected
        // text holds the file name alone: the page leaves out the folder.
        QTest::newRow("cell outside a table")
            << testsupport::sourcePath("tests/services/data/bulletin/cell_outside_table.xml")
            << QString::fromUtf8("Il bollettino cell_outside_table.xml è danneggiato (riga ")
            << "Bulletin cell_outside_table.xml is damaged (line ";
        QTest::newRow("tables too deep")
            << testsupport::sourcePath("tests/services/data/bulletin/nested-tables-20.xml")
            << "Il bollettino nested-tables-20.xml ha tabelle annidate oltre 8 livelli."
            << "Bulletin nested-tables-20.xml nests tables deeper than 8 levels.";
        // The only file that is not there beforehand. The test writes it into the current folder
        // for this row.
        QTest::newRow("too long") << QStringLiteral("too_long.xml") << "Il bollettino too_long.xml supera i 4 MB."
                                  << "Bulletin too_long.xml is larger than 4 MB.";
    }

    void refusedBulletinShowsWhy()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QFETCH(QString, reasonEnglish);
        if (path == QLatin1String("too_long.xml")) {
            // The value alone is as long as the limit, and the tags around it take the file over.
            // The size follows the constant, so the row still holds if the limit changes.
            QVERIFY(testsupport::writeFile(path, "<doc><paragrafo tipo=\"testo\" indice=\"6-10\"><valore tipo=\"valore\" "
                                                 "costante=\"" + QByteArray(TXmlBollettiniHandler::kMaxBytes, 'x')
                                                     + "\"/></paragrafo></doc>"));
        }
        // Runs however the test ends, including on a failed check, since QVERIFY simply returns.
        // For the other rows there is no such file and the call has no effect.
        const auto removeLong = qScopeGuard([] { QFile::remove(QStringLiteral("too_long.xml")); });
        TMendaraTextBrowser viewer;
        // A readable page is shown first, to prove that the refusal replaces it and that the error
        // and the fault are empty until then.
        QVERIFY(viewer.setSource(kInfoService + "b101_cinghia.xml"));
        QVERIFY(viewer.lastError().isEmpty());
        QCOMPARE(viewer.lastFault().kind, TBulletinFault::None);
        QVERIFY(viewer.toPlainText().contains(QStringLiteral("Quando sostituire la cinghia")));

        QVERIFY(!viewer.setSource(path));
        // The error for the log starts with the path exactly as it was passed in, unlike the page,
        // which names only the file.
        QVERIFY2(viewer.lastError().startsWith(path), qPrintable(viewer.lastError()));
        QVERIFY(viewer.isPageComplete());
        QString page = viewer.toPlainText();
        // The word stands in the text of the page shown before and in no refusal text, so finding
        // it would mean that the old page is still there.
        QVERIFY2(!page.contains(QStringLiteral("cinghia")), qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("Bollettino non disponibile")), qPrintable(page));
        QVERIFY2(page.contains(reason), qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("Reinstallare il software.")), qPrintable(page));

        // The same in the language of the screen, from the demo's translations.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString english = dir.filePath(QStringLiteral("english.qm"));
        QVERIFY(testsupport::compileTranslation(testsupport::sourcePath("demo/translations/english.ts"), english));
        TTranslator::getInstance()->installTranslator(english);
        // Declared after `dir`, so it runs before it: the translation is closed first and its file
        // is deleted afterwards. It also keeps English from reaching later tests when a check
        // fails.
        const auto italian = qScopeGuard([] { TTranslator::getInstance()->closeTranslator(); });
        // The same path is set again so that the page is built while the translator is installed.
        QVERIFY(!viewer.setSource(path));
        page = viewer.toPlainText();
        QVERIFY2(page.contains(QStringLiteral("Bulletin not available")), qPrintable(page));
        QVERIFY2(page.contains(reasonEnglish), qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("Reinstall the software.")), qPrintable(page));
    }

    void textDatabasePathIsPutBack()
    {
        const QString before = mendaraDbPath;
        // The global path and the viewer's own are given different values; with equal ones a path
        // that was not put back would go unnoticed. Both a successful and a refused setSource are
        // checked, as each leaves by its own way.
        mendaraDbPath = QStringLiteral("plugins/diagnosi/infoservice/testi.db");
        TMendaraTextBrowser viewer;
        viewer.setTranslationsDbPath(QStringLiteral("elsewhere/testi.db"));
        QCOMPARE(viewer.translationsDbPathValue(), QStringLiteral("elsewhere/testi.db"));
        QVERIFY(viewer.setSource(kInfoService + "b101_spia.xml"));
        QCOMPARE(mendaraDbPath, QStringLiteral("plugins/diagnosi/infoservice/testi.db"));
        QVERIFY(!viewer.setSource(kInfoService + "none.xml"));
        QCOMPARE(mendaraDbPath, QStringLiteral("plugins/diagnosi/infoservice/testi.db"));
        mendaraDbPath = before;
    }

    void onlyBulletinPicturesAreLoaded()
    {
        TMendaraTextBrowser viewer;
        const QString pictures = QDir::currentPath() + "/" + kInfoService + "images/";
        // The same folder is reached in two forms, as a file URL and as a plain path without a
        // scheme, and both must load.
        QVERIFY(!viewer.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(pictures + "pompa.png")).isNull());
        QVERIFY(!viewer.loadResource(QTextDocument::ImageResource, QUrl(pictures + "spia.png")).isNull());
        // The first goes up four folders and down again into the pictures folder, to a picture
        // that is missing. The second goes one folder up, to the index, which demoTitles reads, so
        // the file is there. The rest are a file of the source tree, a web address and a bare name
        // without its folder.
        const QList<QUrl> refused = {
            QUrl::fromLocalFile(pictures + "../../../../" + kInfoService + "images/missing.png"),
            QUrl::fromLocalFile(pictures + "../00101.ifs"),
            QUrl::fromLocalFile(testsupport::sourcePath("demo/bulletins/b101_spia.xml")),
            QUrl(QStringLiteral("http://example.invalid/x.png")),
            QUrl(QStringLiteral("pompa.png")),
        };
        for (const QUrl& url : refused)
            QVERIFY2(viewer.loadResource(QTextDocument::ImageResource, url).isNull(), qPrintable(url.toString()));
        // The type of the resource counts too: the file that loads as a picture above gives
        // nothing when asked for as a style sheet.
        QVERIFY(viewer.loadResource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(pictures + "pompa.png"))
                    .isNull());
    }

    // A long bulletin: a first screen at once, the rest on later turns of
    // the event loop, into the document the whole page gives in one import.
    void longBulletinComesInPieces()
    {
        const QString path = longBulletin(300);
        QVERIFY(!path.isEmpty());
        TMendaraTextBrowser viewer;
        viewer.resize(320, 240);
        viewer.show();
        // The spy is attached before setSource, so no signal can come before it is listening.
        QSignalSpy complete(&viewer, &TMendaraTextBrowser::pageComplete);
        QVERIFY(viewer.setSource(path));
        // No event loop has run since setSource returned, so only the first screen can be there:
        // paragraph 0 is present and paragraph 299 is not.
        QVERIFY(!viewer.isPageComplete());
        QVERIFY(viewer.toPlainText().contains(QStringLiteral("paragraph 0 before")));
        QVERIFY(!viewer.toPlainText().contains(QStringLiteral("paragraph 299 before")));
        // wait() runs the event loop, which is what lets the remaining pieces arrive.
        QVERIFY(complete.wait(60000));
        QVERIFY(viewer.isPageComplete());
        QCOMPARE(complete.count(), 1);

        TDocument doc;
        QVERIFY(readBulletin(path, &doc));
        QTextDocument whole;
        // Font and style sheet must be set before setHtml, because a default style sheet applies
        // only to HTML imported after it. Set later, the comparison would fail on formatting
        // alone.
        whole.setDefaultFont(viewer.document()->defaultFont());
        whole.setDefaultStyleSheet(viewer.document()->defaultStyleSheet());
        whole.setHtml(doc.toHtml());
        QCOMPARE(viewer.toHtml(), whole.toHtml());
        QCOMPARE(viewer.document()->blockCount(), whole.blockCount());
        const PageParts shown = viewerParts(viewer.document());
        const PageParts built = viewerParts(&whole);
        // One table for each of the 300 paragraphs, each of 2 rows by 2 columns.
        QCOMPARE(shown.tables, 300);
        QCOMPARE(shown.cells, built.cells);
        QCOMPARE(shown.pictures, built.pictures);
    }

    // A bulletin of paragraphs of as much text as one may hold: each comes
    // in over several turns, none appending much more than a piece, and the
    // text shown at the end is the whole bulletin's.
    void longParagraphsComeInPieces()
    {
        // With the space, each word is exactly kMaxWordChars long, and the space lets the text
        // break between words.
        const QByteArray word = QByteArray(TXmlBollettiniHandler::kMaxWordChars - 1, 'x') + ' ';
        // One word fewer than would fit, so the text stays below the block limit by at least a
        // word. With words of 10 characters and a limit of 100 it would be 9 words, or 90
        // characters.
        const QByteArray value = word.repeated(TXmlBollettiniHandler::kMaxBlockChars / word.size() - 1);
        QByteArray xml = "<doc>\n";
        for (int p = 0; p < 6; ++p)
            xml += "<paragrafo tipo=\"valore\" costante=\"P" + QByteArray::number(p)
                + "\"><valore tipo=\"valore\" costante=\"" + value + "\"/></paragrafo>\n";
        const QString path = kInfoService + QStringLiteral("longparagraphs.xml");
        QVERIFY(testsupport::writeFile(path, xml + "</doc>\n"));
        TMendaraTextBrowser viewer;
        viewer.resize(320, 240);
        viewer.show();
        QSignalSpy complete(&viewer, &TMendaraTextBrowser::pageComplete);
        QVERIFY(viewer.setSource(path));
        // What setSource has already put in counts as the first piece, which is why the count
        // below starts at 1: the connection is made only afterwards and sees the later changes
        // alone.
        int largest = viewer.document()->characterCount();
        int pieces = 1;
        connect(viewer.document(), &QTextDocument::contentsChange, &viewer, [&](int, int, int added) {
            largest = qMax(largest, added);
            ++pieces;
        });
        QVERIFY(complete.wait(60000));
        // A piece may exceed kPieceChars by up to half. A paragraph appended in one go would show
        // here as one large change.
        QVERIFY2(largest <= TProgressivePage::kPieceChars * 3 / 2, qPrintable(QString::number(largest)));
        // Six paragraphs, at two pieces or more each, need at least 12.
        QVERIFY(pieces >= 6 * 2);

        TDocument doc;
        QVERIFY(readBulletin(path, &doc));
        QTextDocument whole;
        whole.setDefaultFont(viewer.document()->defaultFont());
        whole.setDefaultStyleSheet(viewer.document()->defaultStyleSheet());
        whole.setHtml(doc.toHtml());
        QCOMPARE(viewer.toPlainText(), whole.toPlainText());
        QCOMPARE(viewer.toHtml(), whole.toHtml());
    }

    // Another bulletin, or a cleared viewer, drops the rest of a long one.
    void newBulletinDuringTheAppend()
    {
        const QString path = longBulletin(300);
        QVERIFY(!path.isEmpty());
        TMendaraTextBrowser viewer;
        viewer.resize(320, 240);
        QVERIFY(viewer.setSource(path));
        QVERIFY(!viewer.isPageComplete());
        QVERIFY(viewer.setSource(kInfoService + "b101_spia.xml"));
        // A short bulletin is complete as soon as setSource returns, without a turn of the event
        // loop.
        QVERIFY(viewer.isPageComplete());
        const QString shown = viewer.toHtml();
        // These turns give any append still waiting from the long bulletin the chance to run; the
        // page must then equal the copy taken before them. The two cases below repeat this for a
        // refused bulletin and for clear().
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(viewer.toHtml(), shown);

        QVERIFY(viewer.setSource(path));
        QVERIFY(!viewer.isPageComplete());
        // A bulletin that cannot be read puts its page in place of the long
        // one, whose rest goes with it.
        QVERIFY(!viewer.setSource(kInfoService + "none.xml"));
        QVERIFY(viewer.isPageComplete());
        const QString refused = viewer.toHtml();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(viewer.toHtml(), refused);
        QVERIFY(viewer.toPlainText().contains(QStringLiteral("Manca il file del bollettino none.xml.")));

        QVERIFY(viewer.setSource(path));
        QVERIFY(!viewer.isPageComplete());
        viewer.clear();
        QVERIFY(viewer.isPageComplete());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QVERIFY(viewer.toPlainText().isEmpty());
    }

    void demoPagesInTheViewer_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("tables");
        QTest::addColumn<int>("pictures");
        for (const DemoPage& page : kDemoPages)
            QTest::newRow(page.row) << QString::fromLatin1(page.file) << page.tables << page.pictures;
    }

    void demoPagesInTheViewer()
    {
        QFETCH(QString, file);
        QFETCH(int, tables);
        QFETCH(int, pictures);
        TMendaraTextBrowser viewer;
        viewer.resize(320, 240);
        QVERIFY(viewer.setSource(kInfoService + file));
        const PageParts shown = viewerParts(viewer.document());
        QCOMPARE(shown.tables, tables);
        QCOMPARE(shown.pictures.size(), pictures);
        // A lower bound only; the exact number of cells is compared in demoPagesInABrowser.
        QVERIFY(shown.cells >= 4);

        // For b101_cinghia.xml the picture is named "bulletin-b101_cinghia".
        const QString name = QStringLiteral("bulletin-") + QFileInfo(file).completeBaseName();
        const QImage shot = viewer.grab().toImage();
        QVERIFY(shot.save(testsupport::screenshotPath(name)));
        // The edges are cut off, 20 pixels on the right and 4 on the other sides, so that a frame
        // or a scroll bar there does not count as ink. At one device pixel per unit this leaves
        // 296 by 232 of the 320 by 240.
        QVERIFY2(pixelcheck::inkPixels(shot, shot.rect().adjusted(4, 4, -20, -4), Qt::white) > 200,
                 qPrintable(name));
    }

    // Each demo page as a browser builds it has the viewer's tables, cells
    // and pictures. A browser takes seconds to start, so one run parses all
    // the pages: each page's body in one file, after a comment that names
    // it, and each stretch of the browser's DOM compared with its own page.
    void demoPagesInABrowser()
    {
        // An empty reason means that the browser can be used; otherwise the test is skipped and
        // does not fail.
        if (const QString why = testsupport::browserSkipReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QString combined = QStringLiteral("<html>\n<body>");
        QList<PageParts> shown;
        for (const DemoPage& page : kDemoPages) {
            const QString file = QString::fromLatin1(page.file);
            TMendaraTextBrowser viewer;
            viewer.resize(320, 240);
            QVERIFY(viewer.setSource(kInfoService + file));
            shown << viewerParts(viewer.document());
            TDocument doc;
            QVERIFY(readBulletin(kInfoService + file, &doc));
            const QString html = doc.toHtml();
            // The start tag is searched for literally, so toHtml() must write it without
            // attributes; the check below stops the test if it does not.
            const qsizetype from = html.indexOf(QStringLiteral("<body>"));
            const qsizetype to = html.lastIndexOf(QStringLiteral("</body>"));
            QVERIFY2(from >= 0 && to > from, qPrintable(file));
            // The 6 is the length of `<body>`. With the tag at 20 and the end tag at 100, mid(26,
            // 74) takes the text from 26 up to 100, leaving out both tags.
            combined += pageMark(file) + html.mid(from + 6, to - from - 6);
        }
        // The closing mark gives the last page an end to be cut at, like the others.
        combined += pageMark(QStringLiteral("end")) + QStringLiteral("</body>\n</html>");
        const QString path = m_install.filePath(QStringLiteral("bulletins.html"));
        QVERIFY(testsupport::writeFile(path, combined.toUtf8()));
        QByteArray bytes;
        QString error;
        QVERIFY2(testsupport::chromiumDumpDom(path, &bytes, &error), qPrintable(error));
        const QString dom = QString::fromUtf8(bytes);
        for (int i = 0; i < shown.size(); ++i) {
            const QString file = QString::fromLatin1(kDemoPages[i].file);
            const QString next = i + 1 < shown.size() ? QString::fromLatin1(kDemoPages[i + 1].file) : QStringLiteral("end");
            const qsizetype from = dom.indexOf(pageMark(file));
            // Finding the next mark after this one also shows that the browser kept the pages in
            // order and that the stretch is not empty.
            const qsizetype to = dom.indexOf(pageMark(next));
            QVERIFY2(from >= 0 && to > from, qPrintable(file));
            const PageParts built = browserParts(dom.mid(from, to - from));
            QCOMPARE(built.tables, shown[i].tables);
            QCOMPARE(built.cells, shown[i].cells);
            QCOMPARE(built.pictures, shown[i].pictures);
        }
    }
};

// The viewers are widgets and need the application object this macro creates. The moc file is
// included below it because the Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_MAIN(TestBulletinViewer)
#include "tst_bulletinviewer.moc"
