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

// The library's nesting: an end tag closes the innermost open element of
// its name and all inside it, one without an open element of its name is
// ignored. The page may be cut where nothing but the page and its body is
// open.
void TProgressivePage::Scanner::scan(const QString& html, QList<Cut>* found)
{
    const int n = int(html.size());
    int i = m_position;
    while (i < n && !m_refused) {
        i = int(html.indexOf(QLatin1Char('<'), i));
        if (i < 0) {
            i = n;
            break;
        }
        const int tagStart = i;
        // Stops at a construct the text so far leaves open.
        auto wait = [&] { m_position = tagStart; };
        if (QStringView(html).mid(i, 4) == QLatin1String("<!--")) {
            const int end = int(html.indexOf(QLatin1String("-->"), i + 4));
            if (end < 0)
                return wait();
            i = end + 3;
            continue;
        }
        if (i + 1 >= n)
            return wait();
        if (html.at(i + 1) == u'!' || html.at(i + 1) == u'?') {
            const int end = int(html.indexOf(QLatin1Char('>'), i));
            if (end < 0)
                return wait();
            i = end + 1;
            continue;
        }
        int j = i + 1;
        const bool closing = html.at(j) == u'/';
        if (closing)
            ++j;
        const int nameStart = j;
        while (j < n && isNameChar(html.at(j)))
            ++j;
        if (j >= n)
            return wait();
        if (j == nameStart) {
            i = j;   // a lone "<" is text
            continue;
        }
        const QString name = html.mid(nameStart, j - nameStart).toLower();
        // The tag's end, quoted values skipped.
        QChar last;
        while (j < n && html.at(j) != u'>') {
            const QChar c = html.at(j);
            if ((c == u'"' || c == u'\'') && last == u'=') {
                const int quote = int(html.indexOf(c, j + 1));
                if (quote < 0)
                    return wait();
                j = quote;
            }
            if (!c.isSpace())
                last = c;
            ++j;
        }
        if (j >= n)
            return wait();
        const bool selfClosing = last == u'/';
        i = j + 1;

        if (name == QLatin1String("html")) {
            if (!closing && !m_headSeen && !m_cutSeen)
                m_body = i;
            continue;
        }
        if (name == QLatin1String("head")) {
            m_inHead = !closing;
            m_headSeen = true;
            if (closing && !m_cutSeen)
                m_body = i;
            continue;
        }
        if (name == QLatin1String("body")) {
            if (closing)
                continue;
            if (m_cutSeen) {
                m_refused = true;
                break;
            }
            m_inHead = false;
            m_body = i;
            continue;
        }
        if (closing) {
            const int at = int(m_open.lastIndexOf(name));
            if (at >= 0)
                m_open.erase(m_open.begin() + at, m_open.end());
            continue;
        }
        if (!m_open.isEmpty() && m_open.last() == name && isNotSelfNesting(name))
            m_open.removeLast();
        if (m_open.isEmpty() && !m_inHead && isCutBlock(name) && tagStart > m_body) {
            found->append({tagStart, name == QLatin1String("table")});
            m_cutSeen = true;
        }
        if (isRawText(name) && !selfClosing) {
            const int end = int(html.indexOf(QLatin1String("</") + name, i, Qt::CaseInsensitive));
            if (end < 0) {
                // Read again from its start tag, the cut before it kept.
                m_position = tagStart;
                if (!found->isEmpty() && found->last().position == tagStart)
                    found->removeLast();
                return;
            }
            i = end;
            continue;
        }
        if (!selfClosing && !isVoid(name))
            m_open.append(name);
    }
    m_position = i;
}

QList<TProgressivePage::Cut> TProgressivePage::cuts(const QString& html, int* bodyStart)
{
    Scanner scanner;
    QList<Cut> found;
    scanner.scan(html, &found);
    if (bodyStart)
        *bodyStart = scanner.bodyStart();
    return scanner.refused() ? QList<Cut>() : found;
}

void TProgressivePage::show(const QString& html, std::function<QString()> more)
{
    cancel();
    m_html = html;
    m_more = std::move(more);
    m_scanner = Scanner();
    m_scanner.scan(m_html, &m_cuts);
    bool table = false;
    const int first = pieceEnd(0, kFirstPieceChars, &table);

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
    m_active = first < m_html.size();
    if (m_active) {
        m_head = m_html.left(m_scanner.bodyStart());
        m_view->setHtml(m_html.left(first));
    } else {
        m_view->setHtml(m_html);
    }
    m_appending = false;
    m_start = first;
    m_nextIsTable = table;
    if (m_active)
        m_timer.start();
    else
        finish();
}

int TProgressivePage::pieceEnd(int start, int chars, bool* table)
{
    for (;;) {
        while (m_nextCut < m_cuts.size() && !m_scanner.refused()) {
            const Cut cut = m_cuts.at(m_nextCut++);
            if (cut.position - start >= chars) {
                *table = cut.table;
                return cut.position;
            }
        }
        const QString more = m_more ? m_more() : QString();
        if (more.isEmpty()) {
            m_more = nullptr;
            *table = false;
            return int(m_html.size());
        }
        m_html += more;
        m_scanner.scan(m_html, &m_cuts);
    }
}

void TProgressivePage::complete()
{
    if (isComplete())
        return;
    while (m_active && m_start < m_html.size()) {
        bool table = false;
        const int end = pieceEnd(m_start, kPieceChars, &table);
        appendPiece(m_start, end, m_nextIsTable);
        m_start = end;
        m_nextIsTable = table;
    }
    finish();
}

void TProgressivePage::cancel()
{
    m_timer.stop();
    const bool pending = m_active;
    m_active = false;
    m_html.clear();
    m_head.clear();
    m_more = nullptr;
    m_cuts.clear();
    m_nextCut = 0;
    m_start = 0;
    if (pending && m_holdsBar)
        m_view->setVerticalScrollBarPolicy(m_barPolicy);
    m_holdsBar = false;
}

void TProgressivePage::appendNext()
{
    if (isComplete())
        return;
    bool table = false;
    const int end = pieceEnd(m_start, kPieceChars, &table);
    appendPiece(m_start, end, m_nextIsTable);
    m_start = end;
    m_nextIsTable = table;
    if (m_start >= m_html.size() && !m_more)
        finish();
    else
        m_timer.start();
}

// The piece is imported into a document of its own (a child of the view,
// whose resources it loads), then copied to the end of the view's. A piece
// that starts with a paragraph or heading gets a block of its own first,
// formatted as its first block: the copy joins its first block to the last
// one there, where the whole page's import would have started a new one.
void TProgressivePage::appendPiece(int start, int end, bool table)
{
    QTextDocument* doc = m_view->document();
    QTextDocument part(m_view);
    part.setDefaultFont(doc->defaultFont());
    part.setDefaultStyleSheet(doc->defaultStyleSheet());
    part.setBaseUrl(doc->baseUrl());
    part.setHtml(m_head + m_html.mid(start, end - start));
    QTextCursor all(&part);
    all.select(QTextCursor::Document);
    const QTextDocumentFragment fragment(all);

    m_appending = true;
    const bool undo = doc->isUndoRedoEnabled();
    const bool modified = doc->isModified();
    doc->setUndoRedoEnabled(false);
    QTextCursor at(doc);
    at.movePosition(QTextCursor::End);
    at.beginEditBlock();
    if (!table)
        at.insertBlock(part.begin().blockFormat(), part.begin().charFormat());
    at.insertFragment(fragment);
    at.endEditBlock();
    doc->setUndoRedoEnabled(undo);
    doc->setModified(modified);
    m_appending = false;
}

void TProgressivePage::finish()
{
    m_timer.stop();
    m_active = false;
    m_html.clear();
    m_head.clear();
    m_more = nullptr;
    m_cuts.clear();
    m_nextCut = 0;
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
