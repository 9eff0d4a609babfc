#include "infotecn/tprogressivepage.h"

#include <QScrollBar>
#include <QStringView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <algorithm>

namespace {

bool isNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool oneOf(const QString& name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == QLatin1String(n); });
}

// Elements that never hold others.
bool isVoid(const QString& name)
{
    return oneOf(name, {"area", "base", "basefont", "br", "col", "embed", "frame", "hr", "img", "input", "isindex",
                        "link", "meta", "param", "source", "track", "wbr"});
}

// Elements whose content is text up to their end tag.
bool isRawText(const QString& name)
{
    return oneOf(name, {"script", "style", "title", "textarea", "xmp"});
}

// The blocks a page may be cut before. Each of them, imported on its own
// after the blocks before it, starts a block of its own as in the import of
// the whole page (a list would not: its first item joins the block before).
bool isCutBlock(const QString& name)
{
    return oneOf(name, {"table", "p", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "div"});
}

// The library closes an open paragraph or list item where another one
// starts right inside it.
bool isNotSelfNesting(const QString& name)
{
    return name == QLatin1String("p") || name == QLatin1String("li");
}

} // namespace

TProgressivePage::TProgressivePage(QTextEdit* view) : QObject(view), m_view(view)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &TProgressivePage::appendNext);
    connect(m_view, &QTextEdit::textChanged, this, &TProgressivePage::textChanged);
}

// Reads the page's tags as the library nests them: an end tag closes the
// innermost open element of its name and all inside it, one without an
// open element of its name is ignored. The page may be cut where nothing
// but the page and its body is open. Text that cannot be read to its end
// (a comment, a quote or a tag left open) ends the cutting there.
QList<TProgressivePage::Cut> TProgressivePage::cuts(const QString& html, int* bodyStart)
{
    QList<Cut> found;
    QStringList open;
    int body = 0;
    bool inHead = false;
    bool headSeen = false;
    const int n = int(html.size());
    int i = 0;
    while (i < n) {
        i = int(html.indexOf(QLatin1Char('<'), i));
        if (i < 0)
            break;
        const int tagStart = i;
        if (QStringView(html).mid(i, 4) == QLatin1String("<!--")) {
            const int end = int(html.indexOf(QLatin1String("-->"), i + 4));
            if (end < 0)
                break;
            i = end + 3;
            continue;
        }
        if (i + 1 < n && (html.at(i + 1) == u'!' || html.at(i + 1) == u'?')) {
            const int end = int(html.indexOf(QLatin1Char('>'), i));
            if (end < 0)
                break;
            i = end + 1;
            continue;
        }
        int j = i + 1;
        const bool closing = j < n && html.at(j) == u'/';
        if (closing)
            ++j;
        const int nameStart = j;
        while (j < n && isNameChar(html.at(j)))
            ++j;
        if (j == nameStart) {
            i = j;   // a lone "<" is text
            continue;
        }
        const QString name = html.mid(nameStart, j - nameStart).toLower();
        // The tag's end, quoted values skipped.
        QChar last;
        bool selfClosing = false;
        while (j < n && html.at(j) != u'>') {
            const QChar c = html.at(j);
            if ((c == u'"' || c == u'\'') && last == u'=') {
                const int quote = int(html.indexOf(c, j + 1));
                if (quote < 0)
                    return found;
                j = quote;
            }
            if (!c.isSpace())
                last = c;
            ++j;
        }
        if (j >= n)
            break;
        selfClosing = last == u'/';
        i = j + 1;

        if (name == QLatin1String("html")) {
            if (!closing && !headSeen && found.isEmpty())
                body = i;
            continue;
        }
        if (name == QLatin1String("head")) {
            inHead = !closing;
            headSeen = true;
            if (closing && found.isEmpty())
                body = i;
            continue;
        }
        if (name == QLatin1String("body")) {
            if (closing)
                continue;
            // A body that starts after content: cut nothing.
            if (!found.isEmpty())
                return {};
            inHead = false;
            body = i;
            continue;
        }
        if (closing) {
            const int at = int(open.lastIndexOf(name));
            if (at >= 0)
                open.erase(open.begin() + at, open.end());
            continue;
        }
        if (!open.isEmpty() && open.last() == name && isNotSelfNesting(name))
            open.removeLast();
        if (open.isEmpty() && !inHead && isCutBlock(name) && tagStart > body)
            found.append({tagStart, name == QLatin1String("table")});
        if (isRawText(name) && !selfClosing) {
            const int end = int(html.indexOf(QLatin1String("</") + name, i, Qt::CaseInsensitive));
            if (end < 0)
                break;
            i = end;
            continue;
        }
        if (!selfClosing && !isVoid(name))
            open.append(name);
    }
    if (bodyStart)
        *bodyStart = body;
    // Cuts read before the head was over would leave it out of the pieces.
    found.erase(std::remove_if(found.begin(), found.end(), [&](const Cut& c) { return c.position <= body; }),
                found.end());
    return found;
}

void TProgressivePage::show(const QString& html)
{
    cancel();
    int body = 0;
    const QList<Cut> places = cuts(html, &body);
    m_pieces.clear();
    Piece piece{0, 0, false};
    int wanted = kFirstPieceChars;
    for (const Cut& cut : places) {
        if (cut.position - piece.start < wanted)
            continue;
        piece.end = cut.position;
        m_pieces.append(piece);
        piece = {cut.position, 0, cut.table};
        wanted = kPieceChars;
    }
    piece.end = int(html.size());
    m_pieces.append(piece);

    // A page longer than the view would be laid out twice: at the full
    // width, then again when the vertical scroll bar it brings narrows the
    // view. The bar is held on while the page comes in, so that the first
    // layout is already at the narrower width; a page that fits loses the
    // bar again at the end, at the cost of laying out a short page once more.
    m_barPolicy = m_view->verticalScrollBarPolicy();
    m_holdsBar = m_barPolicy == Qt::ScrollBarAsNeeded;
    if (m_holdsBar)
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_appending = true;
    if (m_pieces.size() == 1) {
        m_view->setHtml(html);
    } else {
        m_html = html;
        m_head = html.left(body);
        m_view->setHtml(html.left(m_pieces.first().end));
    }
    m_appending = false;
    m_next = 1;
    if (isComplete())
        finish();
    else
        m_timer.start();
}

void TProgressivePage::complete()
{
    if (isComplete())
        return;
    while (!isComplete())
        appendPiece(m_pieces.at(m_next++));
    finish();
}

void TProgressivePage::cancel()
{
    m_timer.stop();
    const bool pending = !isComplete();
    m_pieces.clear();
    m_next = 0;
    m_html.clear();
    m_head.clear();
    if (pending && m_holdsBar)
        m_view->setVerticalScrollBarPolicy(m_barPolicy);
    m_holdsBar = false;
}

void TProgressivePage::appendNext()
{
    if (isComplete())
        return;
    appendPiece(m_pieces.at(m_next++));
    if (isComplete())
        finish();
    else
        m_timer.start();
}

// The piece is imported into a document of its own (a child of the view,
// whose resources it loads), then copied to the end of the view's. A piece
// that starts with a paragraph or heading gets a block of its own first,
// formatted as its first block: the copy joins its first block to the last
// one there, where the whole page's import would have started a new one.
void TProgressivePage::appendPiece(const Piece& piece)
{
    QTextDocument* doc = m_view->document();
    QTextDocument part(m_view);
    part.setDefaultFont(doc->defaultFont());
    part.setDefaultStyleSheet(doc->defaultStyleSheet());
    part.setBaseUrl(doc->baseUrl());
    part.setHtml(m_head + m_html.mid(piece.start, piece.end - piece.start));
    QTextCursor all(&part);
    all.select(QTextCursor::Document);
    const QTextDocumentFragment fragment(all);

    m_appending = true;
    const bool undo = doc->isUndoRedoEnabled();
    const bool modified = doc->isModified();
    doc->setUndoRedoEnabled(false);
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    if (!piece.table)
        end.insertBlock(part.begin().blockFormat(), part.begin().charFormat());
    end.insertFragment(fragment);
    end.endEditBlock();
    doc->setUndoRedoEnabled(undo);
    doc->setModified(modified);
    m_appending = false;
}

void TProgressivePage::finish()
{
    m_timer.stop();
    m_html.clear();
    m_head.clear();
    if (m_holdsBar)
        m_view->setVerticalScrollBarPolicy(m_barPolicy);
    m_holdsBar = false;
    emit pageComplete();
}

void TProgressivePage::textChanged()
{
    if (!m_appending && !isComplete())
        cancel();
}

bool TProgressivePage::documentHasAnchor(const QString& name) const
{
    const QTextDocument* doc = m_view->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block.charFormat().anchorNames().contains(name))
            return true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorNames().contains(name))
                return true;
        }
    }
    return false;
}
