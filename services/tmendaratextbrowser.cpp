#include "services/tmendaratextbrowser.h"

#include "core/installedfile.h"
#include "core/ttranslator.h"
#include "services/infotecnlog.h"
#include "services/tmendara_xmlparser.h"
#include "services/tmendara_xmlparser_types.h"
#include "services/tprogressivepage.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTextDocument>

QString mendaraDbPath = QStringLiteral("plugins/mendara/testi.db");

TMendaraTextBrowser::TMendaraTextBrowser(QWidget* parent)
    : TTextEdit(parent, nullptr, QString()), m_progress(new TProgressivePage(this))
{
    connect(m_progress, &TProgressivePage::pageComplete, this, &TMendaraTextBrowser::pageComplete);
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

// Nothing is appended to a view that is going.
TMendaraTextBrowser::~TMendaraTextBrowser()
{
    m_progress->cancel();
}

bool TMendaraTextBrowser::setSource(const QString& path)
{
    return showBulletin(path, QString());
}

bool TMendaraTextBrowser::showBulletin(const QString& path, const QString& shownName)
{
    savedDbPath = mendaraDbPath;
    if (!translationsDbPath.isEmpty())
        mendaraDbPath = translationsDbPath;
    // The page on view gives way to this bulletin or to the page saying why
    // it is not shown: what was still to come of it, and its tree, go
    // before the reading, which then reuses their memory instead of
    // holding two trees at once.
    m_progress->cancel();
    auto document = std::make_shared<TDocument>();
    const bool ok = readBulletin(path, document.get(), &m_lastError, &m_lastFault);
    if (ok) {
        m_lastError.clear();
        showDocument(document);
    } else {
        qCWarning(lcInfotecn, "bulletin not shown: %s", qPrintable(m_lastError));
        showFault(shownName.isEmpty() ? QFileInfo(path).fileName() : shownName, m_lastFault);
    }
    mendaraDbPath = savedDbPath;
    return ok;
}

namespace {

// The HTML of some paragraphs of a bulletin, as the page's HTML holds them:
// written by a document that borrows them (it frees none), for the
// pictures' sizes to be read once per file within the part, then cut out
// of that document's frame.
QString partHtml(const TDocument& document, qsizetype from, qsizetype count)
{
    const QString frame = TDocument().toHtml();
    const qsizetype before = frame.indexOf(QLatin1String("<body>")) + 6;
    const qsizetype after = frame.size() - before;
    TDocument part;
    part.children = document.children.mid(from, count);
    const QString html = part.toHtml();
    part.children.clear();
    return html.mid(before, html.size() - before - after);
}

} // namespace

// The page is the bulletin's HTML, written paragraph by paragraph as the
// pieces of the page need it: the first screen waits for the few
// paragraphs it shows, not for the HTML of the whole bulletin. The document
// lives as long as its page is still coming in.
void TMendaraTextBrowser::showDocument(const std::shared_ptr<TDocument>& document)
{
    const QString head = QStringLiteral("<html>\n<title>") + document->title.toHtml() + QStringLiteral("</title>\n<body>");
    struct Parts
    {
        qsizetype next = 0;
        qsizetype count = 4;
        bool ended = false;
    };
    auto parts = std::make_shared<Parts>();
    const auto more = [document, parts]() {
        QString html;
        while (html.isEmpty() && !parts->ended) {
            html = partHtml(*document, parts->next, parts->count);
            parts->next += parts->count;
            // Parts of about a piece each: as many paragraphs as the last
            // part's fit in a piece, fewer after long ones, at most twice as
            // many after short ones.
            const qsizetype fit = TProgressivePage::kPieceChars * parts->count / qMax<qsizetype>(1, html.size());
            parts->count = qBound<qsizetype>(1, fit, 2 * parts->count);
            if (parts->next >= document->children.size()) {
                html += QStringLiteral("</body>\n</html>");
                parts->ended = true;
            }
        }
        return html;
    };
    // The first part tells about how long the page will be, at as many
    // characters a paragraph.
    const QString first = head + more();
    const qsizetype paragraphs = document->children.size();
    const qsizetype read = qMin(parts->next, paragraphs);
    const qsizetype expected = read > 0 ? first.size() + (first.size() - head.size()) * (paragraphs - read) / read * 5 / 4 : 0;
    m_progress->show(first, more, expected);
}

// Set like the information pages that stand in for a page whose text lists
// are missing: a title, the reason, what to do. The title is as large as the
// text: the note fits the tester's view whole, its last line too, with the
// long title of a bulletin in it.
void TMendaraTextBrowser::showFault(const QString& name, const TBulletinFault& fault)
{
    m_lastFault = fault;
    m_progress->show(QStringLiteral("<html>\n<body><p><b>") + translated("Bollettino non disponibile").toHtmlEscaped()
                     + QStringLiteral("</b></p>\n<p>") + fault.message(name).toHtmlEscaped()
                     + QStringLiteral("</p>\n<p>") + translated("Reinstallare il software.").toHtmlEscaped()
                     + QStringLiteral("</p></body>\n</html>"));
}

bool TMendaraTextBrowser::isPageComplete() const
{
    return m_progress->isComplete();
}

void TMendaraTextBrowser::completePage()
{
    m_progress->complete();
}

QVariant TMendaraTextBrowser::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource)
        return QVariant();
    const QString file = name.isLocalFile() ? name.toLocalFile() : name.path();
    if (!name.scheme().isEmpty() && !name.isLocalFile())
        return QVariant();
    const QString wanted = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    const QString folder = QDir::cleanPath(TImage::imagesFolder()) + QLatin1Char('/');
    if (!wanted.startsWith(folder))
        return QVariant();
    const QImage image = installedfile::picture(wanted);
    return image.isNull() ? QVariant() : QVariant(image);
}
