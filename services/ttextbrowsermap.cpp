#include "services/ttextbrowsermap.h"

#include "core/atomicfile.h"
#include "core/globals.h"
#include "core/installedfile.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "services/filerecord.h"
#include "services/infotecnlog.h"
#include "services/tprogressivepage.h"
#include "widgets/messageboxes.h"
#include "widgets/tfontcollector.h"
#include "widgets/tinputdata.h"
#include "widgets/tlabel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QUrl>
#include <QVBoxLayout>

#include <cstring>
#include <optional>

namespace {

constexpr int kMapScrollStep = 5;        // pixels per step when looking for a map image's corner
constexpr int kKeyScrollStep = 30;       // Up, Down
constexpr int kShiftStep = 100;          // Return, Enter

// The pieces of a page's lines: at most kLinePiece bytes each, the line
// end included, as a line reader with a buffer of kLinePiece + 1 bytes
// gives them.
class LinePieces
{
public:
    explicit LinePieces(const QByteArray& text) : m_text(text) {}
    bool next(QByteArray* line)
    {
        const qsizetype left = m_text.size() - m_at;
        if (left <= 0)
            return false;
        const char* start = m_text.constData() + m_at;
        const qsizetype limit = qMin<qsizetype>(left, TTextBrowserMap::kLinePiece);
        const void* nl = std::memchr(start, '\n', size_t(limit));
        const qsizetype n = nl ? static_cast<const char*>(nl) - start + 1 : limit;
        *line = QByteArray(start, n);
        m_at += n;
        return true;
    }

private:
    const QByteArray& m_text;
    qsizetype m_at = 0;
};

// ASCII letters in lower case, as QByteArray::toLower, in one plain loop.
QByteArray lowered(const QByteArray& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    const char* from = text.constData();
    char* to = out.data();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char c = from[i];
        to[i] = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
    }
    return out;
}

int countOf(const QByteArray& text, const char* needle)
{
    int n = 0;
    const int len = int(qstrlen(needle));
    for (int at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + len))
        ++n;
    return n;
}

// The text of a quoted value starting at `quote` (the quote character's
// index), up to the next same quote or the end.
QByteArray quotedAt(const QByteArray& line, int quote)
{
    const char q = line.at(quote);
    const int end = line.indexOf(q, quote + 1);
    return end < 0 ? line.mid(quote + 1) : line.mid(quote + 1, end - quote - 1);
}

// Folder of a path: the text before its last "/".
QString folderOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// ---- The side files' records ----------------------------------------------
// Each page folder records the side files a browser made in it (kSideFiles-
// Record, as the builder records its pages); the working folder lists the
// folders that hold such a record (kSideFoldersList), so that the start
// finds what a killed run left wherever it showed pages.

// A side file as this process names it: its clean absolute path.
QString sideKey(const QString& name)
{
    return QDir::cleanPath(QFileInfo(name).absoluteFilePath());
}

// The names of the browser's side files: a page's name followed by
// ".html1" or ".html". A record naming anything else is not followed.
bool isSideName(const QString& name)
{
    return name.endsWith(QLatin1String(".html1")) || name.endsWith(QLatin1String(".html"));
}

// The side files the live browsers of this process made: no sweep removes
// them.
QSet<QString>& heldSideFiles()
{
    static QSet<QString> held;
    return held;
}

QString foldersListPath()
{
    return QDir::current().absoluteFilePath(TTextBrowserMap::kSideFoldersList);
}

// The folders the working folder's list names, each once.
QStringList listedSideFolders()
{
    QFile file(foldersListPath());
    QStringList folders;
    if (!file.open(QIODevice::ReadOnly))
        return folders;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString folder = QString::fromUtf8(line);
        if (QDir::isAbsolutePath(folder) && !folders.contains(folder))
            folders << folder;
    }
    return folders;
}

// Writes the list, synced; an empty one is removed.
bool writeSideFolders(const QStringList& folders)
{
    const QString path = foldersListPath();
    if (folders.isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path);
    return TAtomicFile::writeFile(path, folders.join(QLatin1Char('\n')).toUtf8() + '\n');
}

// The folders this process knows listed, by the list they are listed in:
// a page view does not read the list again.
QSet<QString>& knownListed()
{
    static QSet<QString> known;
    return known;
}

void listSideFolder(const QString& folder)
{
    const QString key = foldersListPath() + QLatin1Char('\n') + folder;
    if (knownListed().contains(key))
        return;
    QStringList folders = listedSideFolders();
    if (!folders.contains(folder)) {
        folders << folder;
        // Without it only the start misses the folder: its next page view
        // still finds what a kill left there.
        if (!writeSideFolders(folders)) {
            qCWarning(lcInfotecn, "TTextBrowserMap: %s cannot be written", qPrintable(foldersListPath()));
            return;
        }
    }
    knownListed().insert(key);
}

void unlistSideFolders(const QStringList& gone)
{
    if (gone.isEmpty())
        return;
    QStringList folders = listedSideFolders();
    bool changed = false;
    for (const QString& folder : gone) {
        knownListed().remove(foldersListPath() + QLatin1Char('\n') + folder);
        changed = folders.removeAll(folder) > 0 || changed;
    }
    if (changed)
        writeSideFolders(folders);
}

// Removes the side files folder's record names that no live browser holds
// (a browser killed before it could remove them made them) and drops them
// from the record. Answers whether the record is still there.
bool sweepSideFolder(const QString& folder)
{
    // The copy a browser killed while it wrote a side file left goes too.
    TAtomicFile::removeStaleCopies(QDir(folder).filePath(TTextBrowserMap::kSideFilesRecord));
    bool exact = true;
    // Only the files still as a browser wrote them: one somebody put under
    // a recorded name is not named here.
    const QStringList names = filerecord::read(folder, TTextBrowserMap::kSideFilesRecord, &exact);
    QStringList kept;
    for (const QString& name : names) {
        const QString path = QDir(folder).filePath(name);
        if (heldSideFiles().contains(sideKey(path))) {
            kept << name;
            continue;
        }
        if (!isSideName(name))
            continue;
        if (QFile::remove(path))
            qCInfo(lcInfotecn, "TTextBrowserMap: %s was left by an earlier view; removed", qPrintable(path));
        else
            kept << name;
    }
    if (!exact || kept != names)
        filerecord::write(folder, TTextBrowserMap::kSideFilesRecord, kept);
    return QFileInfo::exists(QDir(folder).filePath(TTextBrowserMap::kSideFilesRecord));
}

// Drops removed side files from their folders' records; answers the
// folders whose record went with them.
QStringList forgetSideFiles(const QStringList& files)
{
    QStringList folders;
    for (const QString& file : files) {
        const QString folder = QFileInfo(file).path();
        if (!folders.contains(folder))
            folders << folder;
    }
    QStringList gone;
    for (const QString& folder : std::as_const(folders)) {
        filerecord::write(folder, TTextBrowserMap::kSideFilesRecord,
                          filerecord::read(folder, TTextBrowserMap::kSideFilesRecord));
        if (!QFileInfo::exists(QDir(folder).filePath(TTextBrowserMap::kSideFilesRecord)))
            gone << folder;
    }
    return gone;
}

// Property lines of one tag of the table.
struct TagStyle
{
    const char* selector;
    int red, green, blue;
    int matchWeight;     // weight and italic at which the size is matched
    bool matchItalic;
    const char* italic;  // "italic", "normal" or "" (library's setting)
    const char* underline;
    const char* weight;  // CSS weight or ""
    const char* extra;
};

// Weight 87 is the library's heaviest weight (900). The browser's own tags
// reach the document as spans of their class; naming the element keeps the
// three rules out of the match of every other element of a long page.
const TagStyle kTagTable[] = {
    {"li", 0, 0, 0, 50, false, "normal", "none", "900", "text-align: left;"},
    {"p", 0, 0, 0, 63, false, "normal", "none", "900", ""},
    {"span.pippo", 0, 0, 0, 63, true, "italic", "none", "900", ""},
    {"td", 0, 0, 0, 50, false, "normal", "none", "", ""},
    {"a", 0, 0, 255, 63, true, "italic", "underline", "900", "text-align: center;"},
    {"h1", 0, 0, 255, 50, true, "italic", "", "", "text-align: center;"},
    {"h2", 0, 0, 255, 63, false, "normal", "none", "900", ""},
    {"h3", 170, 0, 0, 50, false, "italic", "", "", ""},
    {"h4", 0, 0, 255, 50, true, "italic", "", "", "text-align: left; list-style-type: disc;"},
    {"h5", 0, 0, 0, 50, false, "normal", "none", "", "text-align: left; list-style-type: decimal;"},
    {"h6", 0, 0, 255, 50, true, "italic", "", "", "list-style-type: disc;"},
    {"span.h9", 255, 0, 0, 50, true, "italic", "", "", "list-style-type: disc;"},
    {"span.k1", 255, 0, 0, 50, true, "italic", "", "", "list-style-type: disc;"},
};

} // namespace

const QString TTextBrowserMap::kNoMap = QStringLiteral("******************");
const QString TTextBrowserMap::kSideFilesRecord = QStringLiteral(".testerui-sidefiles");
const QString TTextBrowserMap::kSideFoldersList = QStringLiteral(".testerui-sidefolders");

void TTextBrowserMap::removeLeftSideFiles()
{
    const QStringList folders = listedSideFolders();
    QStringList gone;
    for (const QString& folder : folders) {
        if (!sweepSideFolder(folder))
            gone << folder;
    }
    unlistSideFolders(gone);
}

// ---- Construction --------------------------------------------------------

TTextBrowserMap::TTextBrowserMap(QWidget* parent, const char* name)
    : QTextBrowser(parent), m_mapName(kNoMap), m_progress(new TProgressivePage(this))
{
    connect(m_progress, &TProgressivePage::pageComplete, this, &TTextBrowserMap::pageComplete);
    setObjectName(QString::fromLatin1(name));
    setReadOnly(true);
    // Links are resolved here; the library follows none and loads nothing
    // from the network.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, Qt::white);
    pal.setColor(QPalette::HighlightedText, pal.color(QPalette::Text));
    setPalette(pal);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    const QString arial = QStringLiteral("Arial");
    applyTagTable(fc ? fc->translateFontFamily(arial) : arial);
    if (fc) {
        if (QFont* f = fc->getFont(this, arial, CalculateScale(10, scalefactory), 50, false))
            QTextBrowser::setFont(*f);
    } else {
        QTextBrowser::setFont(QFont(arial, CalculateScale(10, scalefactory)));
    }
}

TTextBrowserMap::~TTextBrowserMap()
{
    // Nothing is appended to a view that is going.
    m_progress->cancel();
    removeSideFiles();
}

void TTextBrowserMap::removeSideFiles()
{
    if (m_madeSideFiles.isEmpty())
        return;
    for (const QString& file : std::as_const(m_madeSideFiles)) {
        heldSideFiles().remove(file);
        // Only while it is as this browser wrote it.
        const QFileInfo info(file);
        filerecord::removeFile(info.path(), kSideFilesRecord, info.fileName());
    }
    unlistSideFolders(forgetSideFiles(m_madeSideFiles));
    m_madeSideFiles.clear();
}

// ---- Fonts -----------------------------------------------------------------

void TTextBrowserMap::applyTagTable(const QString& family)
{
    const bool arial = family.toLower() == QLatin1String("arial");
    QString css;
    int bodySize = 10;
    for (const TagStyle& t : kTagTable) {
        const int size = (arial || !fc)
            ? 10
            : fc->getMatchingSize(QStringLiteral("Arial"), 10, t.matchWeight, t.matchItalic, family, true);
        if (qstrcmp(t.selector, "p") == 0)
            bodySize = size;
        css += QString::fromLatin1(t.selector) + QStringLiteral(" { font-family: '%1'; font-size: %2pt; color: rgb(%3,%4,%5);")
                                                     .arg(family)
                                                     .arg(size)
                                                     .arg(t.red)
                                                     .arg(t.green)
                                                     .arg(t.blue);
        if (*t.italic)
            css += QStringLiteral(" font-style: %1;").arg(QLatin1String(t.italic));
        if (*t.underline)
            css += QStringLiteral(" text-decoration: %1;").arg(QLatin1String(t.underline));
        if (*t.weight)
            css += QStringLiteral(" font-weight: %1;").arg(QLatin1String(t.weight));
        if (*t.extra)
            css += QLatin1Char(' ') + QLatin1String(t.extra);
        css += QStringLiteral(" }\n");
    }
    // A page's emphasised row ("<h1>" in a cell of its table, class
    // "Normal") is a row of the table, not a title: at the library's heading
    // size, three steps above the body, and with a heading's margins it came
    // out larger than the page's title and burst its table on the small
    // screen. One step above the document's font is the body's size, and a
    // paragraph's margins (the library's 12 pixels above and below) space it
    // as the table's other rows.
    css += QStringLiteral("td.Normal h1 { font-size: large; font-weight: bold; margin-top: 12px; margin-bottom: 12px; }\n");
    m_styleSheet = css;
    document()->setDefaultStyleSheet(m_styleSheet);
    // Headings and "<font size>" are sized relative to the document's own
    // font, not to the sizes above: with the widget's small font they came
    // out smaller than the body they head. From a font a step below the
    // body's, the smallest heading (h3, one step up) is as large as the
    // body and a page's title does not fill the screen.
    QFont base(family);
    base.setPointSizeF(bodySize / 1.2);
    document()->setDefaultFont(base);
}

void TTextBrowserMap::setFont(const QFont& font)
{
    setPlainText(QStringLiteral(" "));
    QTextBrowser::setFont(font);
    applyTagTable(font.family());
}

// The font collector re-fonts its widgets through the base class on a
// language change: the tag table follows the new family for the next page.
void TTextBrowserMap::changeEvent(QEvent* event)
{
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyTagTable(font().family());
}

// ---- Showing a page --------------------------------------------------------

bool TTextBrowserMap::setSource(QString path, int mode)
{
    return showPage(path, mode, QString());
}

bool TTextBrowserMap::showPage(const QString& path, int mode, const QString& baseFolder)
{
    if (path.isEmpty())
        return false;
    m_anchorIndex = -1;
    const int hash = path.indexOf(QLatin1Char('#'));
    const QString anchor = hash < 0 ? QString() : path.mid(hash);
    const QString relative = hash < 0 ? path : path.left(hash);
    const QString page = baseFolder.isEmpty() ? QDir::current().absoluteFilePath(relative)
                                              : QDir(baseFolder).absoluteFilePath(relative);

    if (QFileInfo(page).size() > kMaxPageBytes) {
        qCWarning(lcInfotecn, "TTextBrowserMap: %s is longer than a page may be", qPrintable(page));
        showTooLong(page);
        return false;
    }

    QByteArray converted;
    const bool ok = parserInit(page);
    if (ok) {
        converted = m_converted;
        m_converted.clear();
        // Shown from memory: the converted file goes at once, when it is
        // this browser's.
        const QString convertedName = sideKey(page + QStringLiteral(".html"));
        if (m_madeSideFiles.removeOne(convertedName)) {
            heldSideFiles().remove(convertedName);
            const QFileInfo side(convertedName);
            filerecord::removeFile(side.path(), kSideFilesRecord, side.fileName());
            forgetSideFiles({convertedName});
        }
    }
    if (!ok) {
        qCDebug(lcInfotecn, "TTextBrowserMap: parsing html failed!");
        return false;
    }

    m_anchorCount = m_pendingAnchorCount;
    m_shownName = page + QStringLiteral(".html") + anchor;
    m_shownPage = page;
    m_shownFolder = folderOf(page);
    document()->setDefaultStyleSheet(m_styleSheet);
    setPageHtml(converted);
    if (anchor.size() > 1)
        scrollToPageAnchor(anchor.mid(1));
    else
        scrollTo(QPoint(0, 0));

    if (mode == 0) {
        hyperLinkSource(QString(), page);
    } else if (mode == 3) {
        m_historyPages[0] = page;
        m_historyPositions[0] = QPoint(0, 0);
        m_historyIndex = 1;
        m_historyLast = 0;
        emit forwardAvailable(false);
        emit backwardAvailable(false);
    }
    return true;
}

// Set like the page of a bulletin that is not shown: a title, the reason,
// what to do. Nothing of the page shown before stays usable: its areas,
// measurement elements and anchors go with it.
void TTextBrowserMap::showTooLong(const QString& page)
{
    m_mapName = kNoMap;
    m_lastAreaSlot = -1;
    m_areas.fill(AreaSlot());
    m_measureCount = 0;
    m_anchorCount = 0;
    m_anchorIndex = -1;
    m_shownName.clear();
    m_shownPage.clear();
    const QString reason = translated("La pagina %1 supera i %2 MB.")
                               .arg(QFileInfo(page).fileName(), QString::number(kMaxPageBytes / (1024 * 1024)));
    m_progress->show(QStringLiteral("<html>\n<body><h2>") + translated("Pagina non disponibile").toHtmlEscaped()
                     + QStringLiteral("</h2>\n<p>") + reason.toHtmlEscaped() + QStringLiteral("</p>\n<p>")
                     + translated("Reinstallare il software.").toHtmlEscaped() + QStringLiteral("</p></body>\n</html>"));
    scrollTo(QPoint(0, 0));
}

// The page is mapped in parts as the pieces of the progressive display
// need them: the first screen waits for the part it shows. A part ends
// right after a ">", so no tag of the browser's own is split between two.
void TTextBrowserMap::setPageHtml(const QByteArray& converted)
{
    constexpr qsizetype kPartBytes = 64 * 1024;
    auto part = [converted, at = qsizetype(0)]() mutable {
        if (at >= converted.size())
            return QString();
        qsizetype end = converted.indexOf('>', qMin(at + kPartBytes, converted.size()) - 1);
        end = end < 0 ? converted.size() : end + 1;
        const QString html = mappedHtml(converted.mid(at, end - at));
        at = end;
        return html;
    };
    const QString first = part();
    m_progress->show(first, part);
}

bool TTextBrowserMap::isPageComplete() const
{
    return m_progress->isComplete();
}

void TTextBrowserMap::completePage()
{
    m_progress->complete();
}

namespace {

// The length of the browser's own tag name ("pippo", "h9", "k1", any case)
// at `at`, or 0.
int ownTagName(const char* at, const char* end)
{
    auto is = [&](const char* name, int n) {
        if (end - at < n)
            return false;
        for (int i = 0; i < n; ++i) {
            const char c = at[i] >= 'A' && at[i] <= 'Z' ? char(at[i] + ('a' - 'A')) : at[i];
            if (c != name[i])
                return false;
        }
        return true;
    };
    if (is("pippo", 5))
        return 5;
    if (is("h9", 2) || is("k1", 2))
        return 2;
    return 0;
}

bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

// The browser's own tags become spans of the classes the style sheet
// styles: "<pippo>" or "<pippo ...>" (any case) opens a span of class
// "pippo", "</pippo>" closes one; a tag without its ">" stays as written.
QString TTextBrowserMap::mappedHtml(const QByteArray& converted)
{
    QByteArray out;
    out.reserve(converted.size() + converted.size() / 2);
    const char* p = converted.constData();
    const char* const end = p + converted.size();
    const char* copied = p;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!p)
            break;
        const char* at = p + 1;
        const bool closing = at < end && *at == '/';
        if (closing)
            ++at;
        const int n = ownTagName(at, end);
        const char* after = at + n;
        const char* gt = nullptr;
        if (n > 0 && after < end) {
            if (*after == '>')
                gt = after;
            else if (isSpaceByte(*after))
                gt = static_cast<const char*>(std::memchr(after, '>', size_t(end - after)));
        }
        if (!gt) {
            ++p;
            continue;
        }
        out.append(copied, p - copied);
        if (closing) {
            out.append("</span>");
        } else {
            out.append("<span class=\"");
            for (int i = 0; i < n; ++i)
                out.append(at[i] >= 'A' && at[i] <= 'Z' ? char(at[i] + ('a' - 'A')) : at[i]);
            out.append("\">");
        }
        p = copied = gt + 1;
    }
    out.append(copied, end - copied);
    return QString::fromLatin1(out);
}

// Pictures and style sheets of a page come from its folder; anything that
// is not a local file is refused.
QVariant TTextBrowserMap::loadResource(int type, const QUrl& name)
{
    if (!name.scheme().isEmpty() && name.scheme() != QLatin1String("file"))
        return {};
    QString path = name.isLocalFile() ? name.toLocalFile() : name.path();
    if (QDir::isRelativePath(path))
        path = m_shownFolder + QLatin1Char('/') + path;
    // A pipe or a device under a picture's name is refused, never waited on.
    QFile file(path);
    if (!installedfile::open(file))
        return {};
    if (type == QTextDocument::ImageResource) {
        QImageReader reader(&file);
        const QImage image = reader.read();
        return image.isNull() ? QVariant() : QVariant(image);
    }
    return file.readAll();
}

// ---- Conversion ------------------------------------------------------------

bool TTextBrowserMap::parserInit(QString path)
{
    // Read only: pages on read-only media are shown as well.
    QFile page(path);
    if (!installedfile::open(page))
        return false;
    const QByteArray text = page.readAll();
    if (page.error() != QFileDevice::NoError)
        return false;
    page.close();
    const QString firstName = sideKey(path + QStringLiteral(".html1"));
    const QString convertedName = sideKey(path + QStringLiteral(".html"));
    m_firstPassFile = path + QStringLiteral(".html1");
    m_mapName = kNoMap;
    m_lastAreaSlot = -1;
    m_areas.fill(AreaSlot());

    // What a view of this folder killed before it could remove its side
    // files left is removed first.
    if (!sweepSideFolder(QFileInfo(firstName).path()))
        unlistSideFolders({QFileInfo(firstName).path()});

    // Each pass works in memory; its result goes to its side file in one
    // write. The side files are made again at every view: replaced whole,
    // not waited for on the card. A name taken by a file this browser did
    // not make is left as it is. A side file is recorded in its folder, as
    // the copy that becomes it, before it takes its name, so a kill leaves
    // it known, and a name it never took names nothing of somebody else's;
    // when the record cannot be written the pass works in memory.
    QStringList inMemory;
    bool fresh = false;
    for (const QString& name : {firstName, convertedName}) {
        if (m_madeSideFiles.contains(name))
            continue;
        const QFileInfo side(name);
        if (side.exists() || side.isSymLink()) {
            qCWarning(lcInfotecn, "TTextBrowserMap: %s is not the browser's: converted in memory", qPrintable(name));
            inMemory << name;
        } else {
            fresh = true;
        }
    }
    // The folder is listed before its record names anything: the start
    // finds what a kill leaves there.
    if (fresh)
        listSideFolder(QFileInfo(firstName).path());
    auto writeSide = [this, &inMemory, &path](const QString& name, const QByteArray& bytes) {
        if (inMemory.contains(name))
            return true;
        const QFileInfo side(name);
        switch (filerecord::writeFile(side.path(), kSideFilesRecord, side.fileName(), bytes, true)) {
        case filerecord::Write::Written:
            if (!m_madeSideFiles.contains(name)) {
                m_madeSideFiles.append(name);
                heldSideFiles().insert(name);
            }
            return true;
        case filerecord::Write::NotOurs:
            qCWarning(lcInfotecn, "TTextBrowserMap: %s is not the browser's: converted in memory", qPrintable(name));
            inMemory << name;
            return true;
        case filerecord::Write::NotWritten:
            qCWarning(lcInfotecn, "TTextBrowserMap: the side files of %s cannot be recorded: converted in memory",
                      qPrintable(path));
            inMemory << name;
            return true;
        case filerecord::Write::Failed:
            break;
        }
        if (!m_madeSideFiles.contains(name))
            forgetSideFiles({name});
        return false;
    };
    QByteArray firstOut;
    firstPass(text, &firstOut, folderOf(path));
    if (!writeSide(firstName, firstOut))
        return false;
    m_converted.clear();
    secondPass(firstOut, &m_converted);
    return writeSide(convertedName, m_converted);
}

void TTextBrowserMap::firstPass(const QByteArray& in, QByteArray* out, const QString& pageFolder)
{
    out->reserve(in.size() * 2);
    auto write = [out](const QByteArray& bytes) { out->append(bytes); };
    m_pendingAnchorCount = 0;
    LinePieces pieces(in);
    QByteArray line;
    while (pieces.next(&line)) {
        m_pendingAnchorCount += countOf(line, "name=");
        QByteArray text = line;
        QByteArray lower = lowered(line);
        bool applied = false;   // some rule applied: the plain rule does not write
        bool produced = false;  // `text` was rewritten and waits to be written

        if (lower.contains("<map")) {
            write(line);
            applied = true;
            const int name = lower.indexOf("name");
            const int eq = name < 0 ? -1 : line.indexOf('=', name);
            const int q1 = eq < 0 ? -1 : line.indexOf('"', eq);
            const int q2 = q1 < 0 ? -1 : line.indexOf('"', q1 + 1);
            m_mapName = q2 < 0 ? kNoMap : QString::fromLatin1(line.mid(q1 + 1, q2 - q1 - 1));
            QByteArray last = line;
            while (!lowered(last).contains("</map>") && m_lastAreaSlot + 1 < kAreaSlots) {
                if (!pieces.next(&last))
                    break;
                m_pendingAnchorCount += countOf(last, "name=");
                ++m_lastAreaSlot;
                readArea(last, &m_areas[size_t(m_lastAreaSlot)], pageFolder);
            }
            text = last;
            lower = lowered(last);
        }

        if (lower.contains("<img") && lower.contains("usemap")) {
            text = text.mid(qMax(0, int(text.indexOf("<img"))));
            const int hash = text.indexOf('#');
            if (hash >= 0) {
                const int quote = text.indexOf('"', hash + 1);
                const QByteArray used = quote < 0 ? text.mid(hash + 1) : text.mid(hash + 1, quote - hash - 1);
                if (QString::fromLatin1(used) == m_mapName) {
                    const int gt = text.indexOf('>');
                    const int tagEnd = gt < 0 ? int(text.size()) : gt + 1;
                    text = "<a href=\"" + m_mapName.toLatin1() + "\">" + text.left(tagEnd) + "</a>" + text.mid(tagEnd);
                }
            }
            lower = lowered(text);
            applied = produced = true;
        }

        bool cellClosed = false;
        if (text.contains("<td") || text.contains("<TD")) {
            const int open = lower.indexOf("<td");
            const int gt = text.indexOf('>', open);
            const int at = gt < 0 ? int(text.size()) : gt + 1;
            text.insert(at, "<pippo>");
            if (text.contains("</td>") || text.contains("</TD>")) {
                text.insert(lowered(text).indexOf("</td>"), "</pippo>");
                cellClosed = true;
            }
            applied = produced = true;
        }
        if (!cellClosed && (text.contains("</td>") || text.contains("</TD>"))) {
            text.insert(lowered(text).indexOf("</td>"), "</pippo>");
            applied = produced = true;
        }

        if (produced || !applied)
            write(text);
    }
}

void TTextBrowserMap::readArea(const QByteArray& line, AreaSlot* slot, const QString& pageFolder) const
{
    const QByteArray lower = lowered(line);
    if (!lower.contains("<area") || !(lower.contains("shape=\"rect\"") || lower.contains("shape=rect")))
        return;
    // The value must be quoted right after its "=": an unquoted one gives
    // no rectangle (a later attribute's quote would otherwise be taken).
    const int coords = line.indexOf("coords");
    const int eq = coords < 0 ? -1 : line.indexOf('=', coords);
    if (eq >= 0) {
        int quote = eq + 1;
        while (quote < line.size() && line.at(quote) == ' ')
            ++quote;
        if (quote < line.size() && (line.at(quote) == '"' || line.at(quote) == '\'')) {
            const QList<QByteArray> fields = quotedAt(line, quote).split(',');
            int* edges[4] = {&slot->x1, &slot->y1, &slot->x2, &slot->y2};
            for (int i = 0; i < 4; ++i)
                *edges[i] = i < fields.size() ? fields.at(i).trimmed().toInt() : 0;
        }
    }
    if (!lower.contains("href="))
        return;
    slot->sameDocument = lower.contains("href=\"#");
    // Attribute names in capitals are not read: "HREF" gives no link.
    const int href = line.indexOf("href");
    const int hrefEq = href < 0 ? -1 : line.indexOf('=', href);
    const int quote = hrefEq < 0 ? -1 : line.indexOf('"', hrefEq);
    if (quote < 0)
        return;
    QString target = QString::fromLatin1(quotedAt(line, quote));
    const int question = target.indexOf(QLatin1Char('?'));
    if (question >= 0)
        target.truncate(question);
    slot->href = slot->sameDocument ? target : pageFolder + QLatin1Char('/') + target;
}

void TTextBrowserMap::secondPass(const QByteArray& in, QByteArray* out)
{
    const QByteArray linkText =
        TInternationalizator::getAsciiUnicodedString(translated("Esegui Test")).toLatin1();
    m_measureCount = 0;
    out->reserve(in.size() + in.size() / 8);
    LinePieces pieces(in);
    QByteArray line;
    while (pieces.next(&line)) {
        const QByteArray lower = lowered(line);
        if (lower.contains("<k1>")) {
            const int start = lower.indexOf("<k1");
            const int end = lower.indexOf("</k1>", start);
            // An element without its end on the line, and those past the
            // table, stay as written (the style sheet shows them in red).
            if (end > start && m_measureCount < kMeasureSlots) {
                const int after = end + 5;
                m_measures[size_t(m_measureCount)] = QString::fromLatin1(line.mid(start, after - start));
                line = line.left(start) + "<a href=##misure" + QByteArray::number(m_measureCount) + "><h9>" + linkText
                    + "</h9></a>" + line.mid(after);
                ++m_measureCount;
            }
        }
        out->append(line);
    }
}

// ---- Presses ---------------------------------------------------------------

void TTextBrowserMap::mousePressEvent(QMouseEvent* event)
{
    if (anchorAt(event->position().toPoint()).isEmpty())
        QTextBrowser::mousePressEvent(event);
    else
        contentsMousePressEvent(event);
}

void TTextBrowserMap::mouseMoveEvent(QMouseEvent* event)
{
    contentsMouseMoveEvent(event);
}

void TTextBrowserMap::contentsMouseMoveEvent(QMouseEvent* event)
{
    if (event)
        QTextBrowser::mouseMoveEvent(event);
}

void TTextBrowserMap::contentsMousePressEvent(QMouseEvent* event)
{
    if (!event)
        return;
    const QPoint pos = event->position().toPoint();
    QString link = anchorAt(pos);
    const int misure = link.indexOf(QLatin1String("##misure"));
    if (misure >= 0) {
        bool ok = false;
        const int number = link.mid(misure + 8).toInt(&ok);
        if (!ok || number < 0 || number >= m_measureCount) {
            // The page may go while the box waits (its form destroyed),
            // taking the box along.
            // Nothing follows the box.
            static_cast<void>(messagebox::ask(std::make_unique<QMessageBox>(
                QMessageBox::Information, QStringLiteral("Link Misure"),
                QStringLiteral("errore nella gestione link misure"), QMessageBox::Ok, this)));
        } else {
            emit SelectedTest(m_measures[size_t(number)]);
        }
        return;
    }
    if (link.isEmpty())
        return;
    storePosition();

    if (link == m_mapName) {
        int x = pos.x();
        while (x > 0 && anchorAt(QPoint(x, pos.y())) == m_mapName)
            x -= kMapScrollStep;
        int y = pos.y();
        while (y > 0 && anchorAt(QPoint(pos.x(), y)) == m_mapName)
            y -= kMapScrollStep;
        const QPoint inImage = pos - QPoint(x + kMapScrollStep, y + kMapScrollStep);
        for (int slot = 0; slot <= m_lastAreaSlot; ++slot) {
            const AreaSlot& area = m_areas[size_t(slot)];
            if (!area.contains(inImage))
                continue;
            if (area.sameDocument) {
                const QString href = area.href.toLower();
                scrollToPageAnchor(href.mid(1));
                hyperLinkSource(QString(), href);
            } else {
                showPage(area.href, 0, m_shownFolder);
            }
            return;
        }
        return;
    }

    if (link.startsWith(QLatin1Char('#'))) {
        scrollToPageAnchor(link.mid(1));
        hyperLinkSource(QString(), link);
        return;
    }
    if (!link.contains(QLatin1Char('#'))) {
        const int question = link.indexOf(QLatin1Char('?'));
        if (question >= 0)
            link.truncate(question);
    }
    showPage(link, 0, m_shownFolder);
}

// ---- Keys ------------------------------------------------------------------

struct TTextBrowserMap::KeyRow
{
    int key;
    void (TTextBrowserMap::*handler)(QKeyEvent*);
};

const TTextBrowserMap::KeyRow* TTextBrowserMap::keyRow(int key)
{
    static const KeyRow table[] = {
        {Qt::Key_Up, &TTextBrowserMap::keyUp},         {Qt::Key_Down, &TTextBrowserMap::keyDown},
        {Qt::Key_Return, &TTextBrowserMap::keyReturn}, {Qt::Key_Enter, &TTextBrowserMap::keyReturn},
        {Qt::Key_Left, &TTextBrowserMap::keyLeft},     {Qt::Key_Right, &TTextBrowserMap::keyRight},
        {Qt::Key_0, &TTextBrowserMap::keyDigit},       {Qt::Key_1, &TTextBrowserMap::keyDigit},
        {Qt::Key_2, &TTextBrowserMap::keyDigit},       {Qt::Key_3, &TTextBrowserMap::keyDigit},
        {Qt::Key_4, &TTextBrowserMap::keyDigit},       {Qt::Key_5, &TTextBrowserMap::keyDigit},
        {Qt::Key_6, &TTextBrowserMap::keyDigit},       {Qt::Key_7, &TTextBrowserMap::keyDigit},
        {Qt::Key_8, &TTextBrowserMap::keyDigit},       {Qt::Key_9, &TTextBrowserMap::keyDigit},
    };
    for (const KeyRow& row : table) {
        if (row.key == key)
            return &row;
    }
    return nullptr;
}

void TTextBrowserMap::keyPressEvent(QKeyEvent* event)
{
    if (const KeyRow* row = keyRow(event->key())) {
        event->accept();
        (this->*row->handler)(event);
    } else {
        // The form handles Esc and its own shortcuts.
        event->ignore();
    }
}

void TTextBrowserMap::keyUp(QKeyEvent*)
{
    scrollBy(0, -kKeyScrollStep);
}

void TTextBrowserMap::keyDown(QKeyEvent*)
{
    scrollBy(0, kKeyScrollStep);
}

void TTextBrowserMap::keyReturn(QKeyEvent* event)
{
    scrollBy(m_shiftedRight ? -kShiftStep : kShiftStep, 0);
    m_shiftedRight = !m_shiftedRight;
    event->ignore();
}

void TTextBrowserMap::keyLeft(QKeyEvent*)
{
    if (m_anchorIndex >= 0) {
        --m_anchorIndex;
        scrollToNumberedAnchor(m_anchorIndex);
        return;
    }
    const int current = stepNumber();
    if (current >= 0) {
        const QString previous = stepPage(current - 1);
        if (QFileInfo::exists(previous)) {
            openStepPage(previous);
            return;
        }
    }
    m_anchorIndex = m_anchorCount - 1;
    scrollToNumberedAnchor(m_anchorIndex);
}

void TTextBrowserMap::keyRight(QKeyEvent*)
{
    if (m_shownName.contains(QLatin1String("index0.htm")) && m_anchorIndex < m_anchorCount - 1) {
        ++m_anchorIndex;
        scrollToNumberedAnchor(m_anchorIndex);
        return;
    }
    const int current = stepNumber();
    if (current >= 0)
        openStepOrFirst(current + 1);
}

void TTextBrowserMap::keyDigit(QKeyEvent* event)
{
    if (stepNumber() < 0)
        return;
    // The prompt is the page's child: a page destroyed while it waits (its
    // form gone) takes it along, and no step is opened.
    auto input = std::make_unique<TInputData>(this, "inputData", Qt::FramelessWindowHint | Qt::CustomizeWindowHint,
                                              QStringLiteral("STEP"), true);
    input->setStringValue(QString(QChar(u'0' + (event->key() - Qt::Key_0))));
    const std::optional<std::optional<int>> typed = messagebox::ask(
        std::move(input), [](TInputData& box, int code) { return box.wasCancelled() ? std::nullopt : std::optional<int>(code); });
    if (!typed || !*typed)
        return;
    openStepOrFirst(**typed + 1);
}

// ---- Step pages ------------------------------------------------------------

int TTextBrowserMap::stepNumber() const
{
    QString name = m_shownName;
    name.remove(QStringLiteral(".html"));
    const int index = name.indexOf(QLatin1String("index"));
    if (index < 0)
        return -1;
    const int dot = name.indexOf(QLatin1Char('.'), index + 5);
    bool ok = false;
    const int number = name.mid(index + 5, dot < 0 ? -1 : dot - index - 5).toInt(&ok);
    return ok ? number : -1;
}

QString TTextBrowserMap::stepPage(int k) const
{
    QString name = m_shownName;
    name.remove(QStringLiteral(".html"));
    const int hash = name.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        name.truncate(hash);
    return name.replace(QStringLiteral("index") + QString::number(stepNumber()), QStringLiteral("index") + QString::number(k));
}

void TTextBrowserMap::openStepOrFirst(int k)
{
    const QString page = stepPage(k);
    openStepPage(QFileInfo::exists(page) ? page : stepPage(0));
}

// The wait box is painted once before the page loads; no events are
// processed meanwhile, so a key pressed during the load waits for its turn.
void TTextBrowserMap::openStepPage(const QString& page)
{
    auto box = messagebox::showWait(this, 550);
    box->repaint();
    showPage(page, 0, QString());
    box->close();
}

// ---- History ---------------------------------------------------------------

void TTextBrowserMap::hyperLinkSource(const QString& name, const QString& link)
{
    Q_UNUSED(name);
    if (m_historyIndex > kHistorySlots - 1)
        m_historyIndex = 0;
    int previous = m_historyIndex - 1;
    if (previous < 0)
        previous = kHistorySlots - 1;
    QString page;
    if (link.startsWith(QLatin1Char('#'))) {
        // One anchor per entry: the previous entry's own anchor gives way.
        const QString before = m_historyPages[size_t(previous)];
        page = before.left(before.indexOf(QLatin1Char('#')) < 0 ? before.size() : before.indexOf(QLatin1Char('#'))) + link;
    } else if (QDir::isRelativePath(link)) {
        page = shownFolder() + QLatin1Char('/') + link;
    } else {
        page = link;
    }
    m_historyPages[size_t(m_historyIndex)] = page;
    m_historyPositions[size_t(m_historyIndex)] = scrollPosition();
    emit backwardAvailable(true);
    m_historyLast = m_historyIndex;
    emit forwardAvailable(false);
    ++m_historyIndex;
}

// Without an earlier entry (the first page, or a ring that restarted and
// overwrote the oldest entries) nothing happens.
void TTextBrowserMap::backward()
{
    if (m_historyIndex < 2 || m_historyIndex > kHistorySlots)
        return;
    const int slot = m_historyIndex - 2;
    if (!showPage(m_historyPages[size_t(slot)], 1, QString()))
        return;
    scrollTo(m_historyPositions[size_t(slot)]);
    --m_historyIndex;
    if (m_historyIndex == 1)
        emit backwardAvailable(false);
    emit forwardAvailable(true);
}

void TTextBrowserMap::forward()
{
    if (m_historyIndex > m_historyLast || m_historyIndex >= kHistorySlots)
        return;
    const int slot = m_historyIndex;
    if (!showPage(m_historyPages[size_t(slot)], 2, QString()))
        return;
    scrollTo(m_historyPositions[size_t(slot)]);
    emit forwardAvailable(m_historyIndex < m_historyLast);
    emit backwardAvailable(true);
    ++m_historyIndex;
}

void TTextBrowserMap::storePosition()
{
    const int slot = m_historyIndex - 1;
    if (slot >= 0 && slot < kHistorySlots)
        m_historyPositions[size_t(slot)] = scrollPosition();
}

// ---- Scrolling -------------------------------------------------------------

QPoint TTextBrowserMap::scrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

// Keys scroll within what is on view: the rest of a page comes in anyway.
void TTextBrowserMap::scrollBy(int dx, int dy)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

// A remembered position may lie in the part of the page still to come.
void TTextBrowserMap::scrollTo(const QPoint& p)
{
    if (!p.isNull())
        completePage();
    horizontalScrollBar()->setValue(p.x());
    verticalScrollBar()->setValue(p.y());
}

void TTextBrowserMap::scrollToNumberedAnchor(int number)
{
    scrollToPageAnchor(QString::number(number));
}

void TTextBrowserMap::scrollToPageAnchor(const QString& name)
{
    if (!m_progress->isComplete() && !m_progress->documentHasAnchor(name))
        completePage();
    scrollToAnchor(name);
}

QString TTextBrowserMap::shownFolder() const
{
    return m_shownFolder;
}

// ---- The pop-up ------------------------------------------------------------

THtmlPopup::THtmlPopup(QWidget* parent, const QByteArray& imageDir, float scale, const QByteArray& caption, int buttons)
    : TMessageBox(parent, QString::fromLatin1(imageDir), 500, 500, scale, buttons, 0, true)
{
    init(true, true, true, true);
    getCaptionLabel()->hide();
    static_cast<QLabel*>(getCaptionLabel())->setText(QString::fromLatin1(caption));
    m_browser = new TSizedTextBrowser(getTextLabel());
    auto* layout = new QVBoxLayout(getTextLabel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    setResult(-12);
}
