#include "services/tprogressivepage.h"

#include "core/ttranslator.h"

#include <QStringView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <algorithm>
#include <ctime>

namespace {

// CPU time of this thread: what a turn costs, whatever else the machine runs.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

bool isNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool oneOf(const QString& name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == QLatin1String(n); });
}

enum TagFlag {
    kVoid = 1,             // never holds others
    kRawText = 2,          // its content is text up to its end tag
    // Imported on its own after the blocks before it, it starts a block of
    // its own as in the import of the whole page (a list would not: its
    // first item joins the block before).
    kCutBlock = 4,
    kNotSelfNesting = 8,   // closes an open one of its kind where it starts right inside it
    kTablePart = 16,       // a row, a cell or a row group
};

struct TagInfo
{
    QString name;
    int flags;
};

// The elements the scanner tells apart, read once per tag.
const std::vector<TagInfo>& tagTable()
{
    static const std::vector<TagInfo> table = {
        {QStringLiteral("td"), kTablePart},         {QStringLiteral("tr"), kTablePart},         {QStringLiteral("p"), kCutBlock | kNotSelfNesting},
        {QStringLiteral("a"), 0},          {QStringLiteral("b"), 0},          {QStringLiteral("br"), kVoid},
        {QStringLiteral("img"), kVoid},    {QStringLiteral("span"), 0},       {QStringLiteral("table"), kCutBlock},
        {QStringLiteral("th"), kTablePart},         {QStringLiteral("li"), kNotSelfNesting},
        {QStringLiteral("div"), kCutBlock}, {QStringLiteral("hr"), kCutBlock | kVoid},
        {QStringLiteral("h1"), kCutBlock}, {QStringLiteral("h2"), kCutBlock}, {QStringLiteral("h3"), kCutBlock},
        {QStringLiteral("h4"), kCutBlock}, {QStringLiteral("h5"), kCutBlock}, {QStringLiteral("h6"), kCutBlock},
        {QStringLiteral("tbody"), kTablePart},      {QStringLiteral("thead"), kTablePart},      {QStringLiteral("tfoot"), kTablePart},
        {QStringLiteral("html"), 0},       {QStringLiteral("head"), 0},       {QStringLiteral("body"), 0},
        {QStringLiteral("area"), kVoid},   {QStringLiteral("base"), kVoid},   {QStringLiteral("basefont"), kVoid},
        {QStringLiteral("col"), kVoid},    {QStringLiteral("embed"), kVoid},  {QStringLiteral("frame"), kVoid},
        {QStringLiteral("input"), kVoid},  {QStringLiteral("isindex"), kVoid}, {QStringLiteral("link"), kVoid},
        {QStringLiteral("meta"), kVoid},   {QStringLiteral("param"), kVoid},  {QStringLiteral("source"), kVoid},
        {QStringLiteral("track"), kVoid},  {QStringLiteral("wbr"), kVoid},
        {QStringLiteral("script"), kRawText}, {QStringLiteral("style"), kRawText}, {QStringLiteral("title"), kRawText},
        {QStringLiteral("textarea"), kRawText}, {QStringLiteral("xmp"), kRawText},
    };
    return table;
}

// The tag name in lower case, and its flags.
QString tagName(QStringView name, int* flags)
{
    for (const TagInfo& tag : tagTable()) {
        if (tag.name.size() == name.size() && name.compare(tag.name, Qt::CaseInsensitive) == 0) {
            *flags = tag.flags;
            return tag.name;
        }
    }
    *flags = 0;
    return name.toString().toLower();
}

// One tag read from its "<" on, no further than `limit`: whether it is an
// end tag, its name (lower case) and flags, where its name ends, where the
// tag ends (past its ">"), and whether it closes itself. Quoted values are
// skipped whole, so a ">" inside one does not end the tag.
struct TagRead
{
    enum Result {
        Complete,
        NoName,       // "<" and no name: a comment, a declaration or a lone "<"
        Unfinished,   // the tag goes on past the limit
    };
    Result result = Unfinished;
    bool closing = false;
    bool selfClosing = false;
    int nameEnd = 0;
    int end = 0;
    int flags = 0;
    QString name;
};

TagRead readTag(const QString& html, int at, int limit)
{
    TagRead tag;
    int j = at + 1;
    tag.closing = j < limit && html.at(j) == u'/';
    if (tag.closing)
        ++j;
    const int nameStart = j;
    while (j < limit && isNameChar(html.at(j)))
        ++j;
    if (j >= limit)
        return tag;
    if (j == nameStart) {
        tag.result = TagRead::NoName;
        tag.end = j;
        return tag;
    }
    tag.nameEnd = j;
    tag.name = tagName(QStringView(html).mid(nameStart, j - nameStart), &tag.flags);
    QChar last;
    while (j < limit && html.at(j) != u'>') {
        const QChar c = html.at(j);
        if ((c == u'"' || c == u'\'') && last == u'=') {
            const int quote = int(html.indexOf(c, j + 1));
            if (quote < 0 || quote >= limit)
                return tag;
            j = quote;
        }
        if (!c.isSpace())
            last = c;
        ++j;
    }
    if (j >= limit)
        return tag;
    tag.result = TagRead::Complete;
    tag.selfClosing = last == u'/';
    tag.end = j + 1;
    return tag;
}

// Elements a row or cell start closes up to: a row goes right under its
// table (or a row group of it), a cell right under its row.
int rowParent(const QStringList& open)
{
    for (int k = int(open.size()) - 1; k >= 0; --k) {
        if (oneOf(open.at(k), {"table", "tbody", "thead", "tfoot"}))
            return k;
    }
    return -1;
}

int cellParent(const QStringList& open)
{
    for (int k = int(open.size()) - 1; k >= 0; --k) {
        if (open.at(k) == QLatin1String("tr"))
            return k;
        if (open.at(k) == QLatin1String("table"))
            return -1;
    }
    return -1;
}

bool blank(const QString& html, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (!html.at(i).isSpace())
            return false;
    }
    return true;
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
// ignored; a row start closes what is open inside its table, a cell start
// what is open inside its row. The page may be cut where nothing but the
// page and its body is open, and between rows of a plain top-level table.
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
        // Only space may follow a table whose rows are cut.
        auto passBlank = [&](int end) {
            if (!m_table.pending)
                return;
            if (blank(html, m_table.after, tagStart))
                m_table.after = end;
            else
                settleTable(found, false);
        };
        if (QStringView(html).mid(i, 4) == QLatin1String("<!--")) {
            const int end = int(html.indexOf(QLatin1String("-->"), i + 4));
            if (end < 0)
                return wait();
            i = end + 3;
            passBlank(i);
            continue;
        }
        if (i + 1 >= n)
            return wait();
        if (html.at(i + 1) == u'!' || html.at(i + 1) == u'?') {
            const int end = int(html.indexOf(QLatin1Char('>'), i));
            if (end < 0)
                return wait();
            i = end + 1;
            passBlank(i);
            continue;
        }
        const TagRead tag = readTag(html, i, n);
        if (tag.result == TagRead::Unfinished)
            return wait();
        if (tag.result == TagRead::NoName) {
            i = tag.end;   // a lone "<" is text
            if (m_table.pending)
                settleTable(found, false);
            continue;
        }
        const bool closing = tag.closing;
        const int nameEnd = tag.nameEnd;
        const int flags = tag.flags;
        const QString& name = tag.name;
        const bool selfClosing = tag.selfClosing;
        i = tag.end;

        if (m_table.pending) {
            const bool pageEnd = closing && (name == QLatin1String("body") || name == QLatin1String("html"));
            if (!blank(html, m_table.after, tagStart))
                settleTable(found, false);
            else if (pageEnd)
                m_table.after = i;
            else
                settleTable(found, !closing && m_open.isEmpty() && !m_inHead && (flags & kCutBlock));
        }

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
            if (at == 0 && m_table.open) {
                endRow();
                m_table.open = false;
                m_table.pending = m_table.plain && !m_table.rowStarts.isEmpty();
                m_table.end = tagStart;
                m_table.after = i;
            }
            continue;
        }
        if ((flags & kNotSelfNesting) && !m_open.isEmpty() && m_open.last() == name)
            m_open.removeLast();
        if (m_table.open || (flags & kTablePart))
            startTableTag(html, name, tagStart, nameEnd, i);
        if ((flags & kCutBlock) && m_open.isEmpty() && !m_inHead && tagStart > m_body) {
            found->append(Cut(tagStart, name == QLatin1String("table")));
            m_cutSeen = true;
        }
        if (m_open.isEmpty() && !m_inHead && name == QLatin1String("table") && !selfClosing) {
            m_table = Table();
            m_table.open = true;
            m_table.tag = tagStart;
            m_table.tagEnd = i;
        }
        if ((flags & kRawText) && !selfClosing) {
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
        if (!selfClosing && !(flags & kVoid))
            m_open.append(name);
    }
    m_position = i;
}

// Rows, cells and row groups close what they close in the library; those
// of the top-level table are counted, and what the rows may not hold noted.
void TProgressivePage::Scanner::startTableTag(const QString& html, const QString& name, int tagStart, int nameEnd,
                                              int tagEnd)
{
    const bool inTop = m_table.open && !m_open.isEmpty() && m_open.first() == QLatin1String("table");
    if (name == QLatin1String("tr")) {
        const int k = rowParent(m_open);
        if (k >= 0)
            m_open.erase(m_open.begin() + k + 1, m_open.end());
        if (!inTop || k < 0 || k > 1)
            return;
        if (k == 1 && m_open.at(1) != QLatin1String("tbody")) {
            // Rows of a head are never cut between.
            if (m_open.at(1) != QLatin1String("thead"))
                m_table.plain = false;
            endRow();
            ++m_table.rows;
            m_table.inRow = true;
            return;
        }
        endRow();
        if (m_table.rows > 0)
            m_table.rowStarts.append(tagStart);
        ++m_table.rows;
        m_table.inRow = true;
        return;
    }
    if (name == QLatin1String("td") || name == QLatin1String("th")) {
        const int k = cellParent(m_open);
        if (k >= 0)
            m_open.erase(m_open.begin() + k + 1, m_open.end());
        if (!inTop)
            return;
        if (k < 0) {
            m_table.plain = false;   // a cell outside a row
            return;
        }
        if (k <= 2) {
            ++m_table.cellsInRow;
            const QString attributes = html.mid(nameEnd, tagEnd - nameEnd).toLower();
            if (attributes.contains(QLatin1String("span")) || attributes.contains(QLatin1String("width")))
                m_table.plain = false;
        }
        return;
    }
    if (oneOf(name, {"thead", "tbody", "tfoot"})) {
        const int k = rowParent(m_open);
        // Up to the table itself.
        int t = k;
        while (t >= 0 && m_open.at(t) != QLatin1String("table"))
            --t;
        if (t >= 0)
            m_open.erase(m_open.begin() + t + 1, m_open.end());
        if (inTop && t == 0) {
            endRow();
            if (name == QLatin1String("tfoot"))
                m_table.plain = false;
        }
        return;
    }
    if (inTop && m_open.size() == 1 && oneOf(name, {"caption", "col", "colgroup"}))
        m_table.plain = false;
}

void TProgressivePage::Scanner::endRow()
{
    if (!m_table.inRow)
        return;
    m_table.inRow = false;
    if (m_table.cells < 0)
        m_table.cells = m_table.cellsInRow;
    else if (m_table.cells != m_table.cellsInRow)
        m_table.plain = false;
    m_table.cellsInRow = 0;
}

void TProgressivePage::Scanner::settleTable(QList<Cut>* found, bool keep)
{
    if (keep && m_table.plain) {
        for (const int row : std::as_const(m_table.rowStarts))
            found->append(Cut(row, false, m_table.end, m_table.tag, m_table.tagEnd));
    }
    m_table = Table();
}

void TProgressivePage::Scanner::finish(const QString& html, QList<Cut>* found)
{
    scan(html, found);
    if (m_table.pending)
        settleTable(found, blank(html, m_table.after, int(html.size())));
}

QList<TProgressivePage::Cut> TProgressivePage::cuts(const QString& html, int* bodyStart)
{
    Scanner scanner;
    QList<Cut> found;
    scanner.finish(html, &found);
    if (bodyStart)
        *bodyStart = scanner.bodyStart();
    return scanner.refused() ? QList<Cut>() : found;
}

void TProgressivePage::show(const QString& html, std::function<QString()> more, qsizetype expectedChars)
{
    cancel();
    m_pieceChars = kPieceChars;
    m_tableSplits.clear();
    m_cut = false;
    if (!more && html.size() > kScanPartChars) {
        // Read in parts as the pieces get to them, as a page given in parts.
        expectedChars = html.size();
        m_html = html.left(kScanPartChars);
        m_more = [html, at = qsizetype(kScanPartChars)]() mutable {
            const QString part = html.mid(at, kScanPartChars);
            at += part.size();
            return part;
        };
    } else {
        m_html = html;
        m_more = std::move(more);
    }
    // The text read so far is kept in one string, made as long as the page
    // is expected to be: grown as the parts come in, it would be moved to a
    // larger one now and then, a turn of some tens of milliseconds once the
    // page has megabytes.
    if (m_more && expectedChars > m_html.size())
        m_html.reserve(expectedChars);
    m_scanner = Scanner();
    if (m_more)
        m_scanner.scan(m_html, &m_cuts);
    else
        m_scanner.finish(m_html, &m_cuts);
    const Cut first = pieceEnd(Cut{0, false}, kFirstPieceChars);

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
    m_active = first.position < m_html.size();
    if (m_active) {
        m_head = m_html.left(m_scanner.bodyStart());
        m_view->setHtml(m_html.left(first.position));
    } else {
        m_view->setHtml(m_html);
    }
    m_appending = false;
    m_next = first;
    if (m_active)
        m_timer.start();
    else
        finish();
}

TProgressivePage::Cut TProgressivePage::pieceEnd(const Cut& start, int chars)
{
    // The block the piece ends in: the last cut passed on the way.
    Cut block = start;
    for (;;) {
        while (m_nextCut < m_cuts.size() && !m_scanner.refused()) {
            const Cut cut = m_cuts.at(m_nextCut++);
            if (cut.position <= start.position)
                continue;
            if (cut.position - start.position >= chars) {
                if (endsJoinedBlock(start, block)) {
                    --m_nextCut;   // still to come
                    return block;
                }
                // A block much longer than a piece is cut inside.
                if (cut.position - start.position > chars + chars / 4) {
                    const Cut inside = blockCut(block, start.position + chars, cut.position);
                    if (inside.position < cut.position) {
                        --m_nextCut;   // still to come
                        return inside;
                    }
                }
                return cut;
            }
            block = cut;
        }
        const QString more = m_more ? m_more() : QString();
        if (more.isEmpty()) {
            if (m_more) {
                m_more = nullptr;
                m_scanner.finish(m_html, &m_cuts);
                continue;
            }
            const int end = int(m_html.size());
            if (end - start.position >= chars && endsJoinedBlock(start, block))
                return block;
            if (end - start.position > chars + chars / 4) {
                const Cut inside = blockCut(block, start.position + chars, end);
                if (inside.position < end)
                    return inside;
            }
            return Cut{end, false};
        }
        m_html += more;
        m_scanner.scan(m_html, &m_cuts);
    }
}

namespace {

// The elements a block may have open where its text is cut: the piece after
// the cut, imported under their start tags, formats its text as the whole
// page does. Anything else (a division, a list, a table, an anchor, a
// comment) ends the search for a cut in that block.
bool keepsTextWhole(const QString& name, int flags)
{
    if (flags & kVoid)
        return name == QLatin1String("br") || name == QLatin1String("img");
    return oneOf(name, {"p", "h1", "h2", "h3", "h4", "h5", "h6", "b", "i", "u", "s", "em", "strong", "span",
                        "font", "small", "big", "sub", "sup", "code", "tt", "nobr"});
}

} // namespace

TProgressivePage::Cut TProgressivePage::blockCut(const Cut& block, int from, int to) const
{
    const Cut none{to, false};
    if (block.isRow() || block.table)
        return none;
    QStringList open = block.open;
    QStringList reopen = block.reopen;
    const QString& html = m_html;
    // The page's first block has no cut before it: its search starts where
    // the body does.
    int i = block.inBlock() ? block.position : qMax(block.position, m_scanner.bodyStart());
    int pushedEnd = -1;   // the end of the start tag opened last, when nothing followed it
    // Tags from the block's start (or where it was cut before) on.
    while (i < to) {
        const int tag = int(html.indexOf(QLatin1Char('<'), i));
        const int textEnd = tag < 0 || tag > to ? to : tag;
        if (!open.isEmpty() && textEnd > from) {
            // Text: between two letters, never inside a character reference.
            bool entity = false;
            for (int q = i; q < textEnd; ++q) {
                const QChar c = html.at(q);
                if (c == u'&') {
                    entity = true;
                    continue;
                }
                if (entity) {
                    entity = c != u';' && !c.isSpace();
                    continue;
                }
                if (q >= from && q > i && c.isLetterOrNumber() && html.at(q - 1).isLetterOrNumber()) {
                    Cut cut{q, false};
                    cut.open = open;
                    cut.reopen = reopen;
                    return cut;
                }
            }
        }
        if (textEnd >= to)
            return none;
        // A comment, a declaration, a lone "<", or a tag past the block's
        // end ends the search.
        const TagRead read = readTag(html, tag, to);
        if (read.result != TagRead::Complete || !keepsTextWhole(read.name, read.flags))
            return none;
        const bool closing = read.closing;
        const int flags = read.flags;
        const QString& name = read.name;
        const int previous = i;
        i = read.end;
        if (closing) {
            // Only the innermost open element ends here; the block's own
            // end ends the search.
            if (open.size() < 2 || open.last() != name)
                return none;
            open.removeLast();
            reopen.removeLast();
            continue;
        }
        if ((flags & kVoid) || read.selfClosing)
            continue;
        const bool paragraph = name == QLatin1String("p");
        const bool heading = name.size() == 2 && name.at(0) == u'h' && name.at(1).isDigit();
        if (open.isEmpty()) {
            // A block is a paragraph or a heading.
            if (!paragraph && !heading)
                return none;
        } else if (flags & kCutBlock) {
            // A heading's paragraph, right at the heading's start.
            const bool inHeading = open.size() == 1 && open.first().at(0) == u'h';
            if (!paragraph || !inHeading || previous != pushedEnd || !blank(html, previous, tag))
                return none;
        }
        open.append(name);
        reopen.append(html.mid(tag, i - tag));
        pushedEnd = i;
    }
    return none;
}

void TProgressivePage::setLongPageLimit()
{
    const QString text = translated("La pagina supera i %1 MB: il resto non è mostrato.")
                             .arg(kLongPageChars / (1024 * 1024));
    setLimit(kLongPageChars, QStringLiteral("<p><b>") + text.toHtmlEscaped() + QStringLiteral("</b></p>"));
}

void TProgressivePage::applyLimit()
{
    if (m_limit <= 0 || m_cut || m_next.position < m_limit)
        return;
    m_cut = true;
    m_html.truncate(m_next.position);
    m_html += m_limitNote;
    m_more = nullptr;
    m_cuts.clear();
    m_nextCut = 0;
    // The note is a block of its own after the blocks in, never a row of a
    // table being cut.
    m_next = Cut{m_next.position, false};
}

void TProgressivePage::complete()
{
    if (isComplete())
        return;
    applyLimit();
    while (m_active && m_next.position < m_html.size()) {
        const Cut end = pieceEnd(m_next, kPieceChars);
        appendPiece(m_next, end);
        if (m_active)
            m_next = end;
        if (m_active)
            applyLimit();
    }
    if (m_active)
        finish();
}

void TProgressivePage::cancel()
{
    m_timer.stop();
    m_blockReady = false;
    const bool pending = m_active;
    m_active = false;
    m_html.clear();
    m_head.clear();
    m_more = nullptr;
    m_cuts.clear();
    m_nextCut = 0;
    m_next = Cut{0, false};
    if (pending && m_holdsBar)
        m_view->setVerticalScrollBarPolicy(m_barPolicy);
    m_holdsBar = false;
}

void TProgressivePage::appendNext()
{
    if (isComplete())
        return;
    if (m_wanted && !m_wanted()) {
        cancel();
        return;
    }
    applyLimit();
    const double started = threadSeconds();
    const Cut end = pieceEnd(m_next, m_pieceChars);
    const int chars = end.position - m_next.position;
    appendPiece(m_next, end);
    if (!m_active)
        return;
    // The next piece as long as fits in a turn at the cost per character
    // of this one, which grows with the document already in: the library
    // goes over all of it at every piece appended. At most twice as long as
    // this one, and never longer than a piece.
    const double spent = threadSeconds() - started;
    if (chars > 0 && spent > 0) {
        const double fit = chars * kTurnSeconds / spent;
        m_pieceChars = int(qBound(double(kMinPieceChars), qMin(fit, 2.0 * m_pieceChars), double(kPieceChars)));
    }
    m_next = end;
    if (m_next.position >= m_html.size() && !m_more)
        finish();
    else
        m_timer.start();
}

// Whether the cut `next`, where a piece ends, starts a block other than a
// table, with the page going on from there.
bool TProgressivePage::startsPlainBlock(const Cut& next) const
{
    return next.position < m_html.size() && !next.table && !next.isRow() && !next.inBlock();
}

namespace {

// Selects `doc` up to the end of the block before its last one, when that
// block is "." on its own at the top level after a block of the top level.
bool selectAllButLastBlock(QTextDocument& doc, QTextCursor& cursor)
{
    const QTextBlock last = doc.lastBlock();
    const QTextBlock before = last.previous();
    if (last.text() != QLatin1String(".") || !before.isValid())
        return false;
    QTextCursor at(before);
    if (at.currentFrame() != doc.rootFrame() || QTextCursor(last).currentFrame() != doc.rootFrame())
        return false;
    cursor.setPosition(0);
    cursor.setPosition(before.position() + before.length() - 1, QTextCursor::KeepAnchor);
    return true;
}

} // namespace

// The piece is imported into a document of its own (a child of the view,
// whose resources it loads), then copied to the end of the view's. A piece
// that starts with a paragraph or heading gets a block of its own first,
// formatted as its first block: the copy joins its first block to the last
// one there, where the whole page's import would have started a new one.
// A piece that starts at a row of a long table is imported under the
// table's start tag: it starts a table of its own. A piece that starts inside
// a block is imported under the start tags open there, and its first block's
// text joins the block in.
void TProgressivePage::appendPiece(const Cut& start, const Cut& next)
{
    const int end = next.position;
    QTextDocument* doc = m_view->document();
    QTextDocument part(m_view);
    part.setDefaultFont(doc->defaultFont());
    part.setDefaultStyleSheet(doc->defaultStyleSheet());
    part.setBaseUrl(doc->baseUrl());
    QString text = m_head;
    if (start.isRow()) {
        text += QStringView(m_html).mid(start.tableTag, start.tableTagEnd - start.tableTag);
        m_tableSplits.append(start.position);
    }
    for (const QString& tag : start.reopen)
        text += tag;
    const QStringView piece = QStringView(m_html).mid(start.position, end - start.position);
    text += piece;
    // White space after a block's end: the page's import keeps it as a space
    // at the block's end or drops it, as the text before the next block has
    // it; at the end of an import it always keeps it. So a piece that ends
    // there is imported with a block of its own after it, which is left out
    // of what is copied.
    const bool blockAfter = end < m_html.size() && !next.inBlock() && !next.isRow();
    const qsizetype pieceSize = text.size();
    if (blockAfter && !piece.isEmpty() && piece.back().isSpace())
        text += QLatin1String("<p>.</p>");
    part.setHtml(text);
    QTextCursor all(&part);
    if (text.size() > pieceSize && !selectAllButLastBlock(part, all)) {
        text.truncate(pieceSize);
        part.setHtml(text);
    }
    if (!all.hasSelection())
        all.select(QTextCursor::Document);
    const QTextDocumentFragment fragment(all);

    m_appending = true;
    const bool undo = doc->isUndoRedoEnabled();
    const bool modified = doc->isModified();
    doc->setUndoRedoEnabled(false);
    QTextCursor at(doc);
    at.movePosition(QTextCursor::End);
    at.beginEditBlock();
    if (!start.table && !start.isRow() && !start.inBlock()) {
        if (m_blockReady) {
            at.setBlockFormat(part.begin().blockFormat());
            if (at.blockCharFormat() != part.begin().charFormat())
                at.setBlockCharFormat(part.begin().charFormat());
        } else {
            at.insertBlock(part.begin().blockFormat(), part.begin().charFormat());
        }
    }
    at.insertFragment(fragment);
    // The block the next piece starts, made now: made then, at the end of
    // this piece's last block, it would have the library lay that block out
    // again in the next turn (a long paragraph: as long as the piece itself).
    m_blockReady = startsPlainBlock(next);
    if (m_blockReady)
        at.insertBlock(part.begin().blockFormat(), part.begin().charFormat());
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
    m_next = Cut{0, false};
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
