/*
 * Turns the element tree of a bulletin into HTML or XML, and holds the measures and painting of
 * its pin diagrams. Writing starts at TDocument::toHtml, and each element adds its own markup
 * around that of its children. Texts given by number are looked up through findTesto, and pictures
 * are measured as their tag is written. Children are plain pointers: the document holds the
 * elements' memory in blocks and destroys them together, so a tree must not be used after its
 * document is cleared or gone. Diagrams are painted with QPainter on a grid of 200 pixels a cell,
 * from which blocks, link ends and labels take their positions.
 */
#include "services/tmendara_xmlparser_types.h"

#include "core/globals.h"
#include "core/installedfile.h"
#include "core/util.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace {

// Picture sizes read while one page is written: a bulletin that shows one
// picture many times opens its file once.
QHash<QString, QSize>* bulletinPageSizes = nullptr;

// Makes its own m_sizes the table that bulletinPictureSize uses, for as long as the scope lives.
// The outermost scope alone installs and removes it: an inner one finds the pointer set, leaves
// m_mine false and shares the table.
class BulletinPageSizesScope
{
public:
    BulletinPageSizesScope()
    {
        if (!bulletinPageSizes) {
            bulletinPageSizes = &m_sizes;
            m_mine = true;
        }
    }
    ~BulletinPageSizesScope()
    {
        // The pointer leads into this object, so it must be reset before m_sizes dies. An inner
        // scope must not do it, or the rest of the outer page would lose its table.
        if (m_mine)
            bulletinPageSizes = nullptr;
    }
    // A copy would carry m_mine along, and its destructor would take the table away while the
    // first scope still needs it.
    BulletinPageSizesScope(const BulletinPageSizesScope&) = delete;
    BulletinPageSizesScope& operator=(const BulletinPageSizesScope&) = delete;

private:
    QHash<QString, QSize> m_sizes;
    bool m_mine = false;
};

// Gives the size of the picture in pixels, or 0 by 0 when it cannot be read, so the caller never
// meets an invalid size. Outside a BulletinPageSizesScope it works too, but opens the file at each
// call.
QSize bulletinPictureSize(const QString& file)
{
    if (bulletinPageSizes) {
        auto it = bulletinPageSizes->constFind(file);
        if (it != bulletinPageSizes->constEnd())
            return *it;
    }
    QSize size;
    // A pipe or a device under a page's name is refused, never waited on;
    // like a missing picture it takes no room.
    QFile device(file);
    QImageReader reader;
    if (installedfile::open(device))
        reader.setDevice(&device);
    // When the open failed the reader was given no device, and size stays invalid until it is
    // turned into 0 by 0 below.
    if (reader.device() && reader.canRead()) {
        size = reader.size();
        if (!size.isValid()) {
            // A format that does not tell its size without decoding.
            const QImage image = reader.read();
            size = image.isNull() ? QSize() : image.size();
        }
    }
    if (!size.isValid())
        size = QSize(0, 0);
    // Failures are kept as well: a missing picture shown ten times on a page is looked for once.
    if (bulletinPageSizes)
        bulletinPageSizes->insert(file, size);
    return size;
}

QString bulletinLastPart(const QString& path)
{
    // Without a slash the whole text is the name. A path that ends in a slash gives an empty name.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// "#rrggbb", with an invalid colour named as black.
QString bulletinColourName(const QColor& colour)
{
    return colour.isValid() ? colour.name() : QStringLiteral("#000000");
}

QString bulletinCellAttributes(const TTableElement* cell)
{
    QString text;
    const QString bg = bulletinColourName(cell->bgColor);
    // Black stands for "no colour given" here, because an invalid colour is also named #000000. A
    // cell whose background is really black is therefore written white.
    text += bg != QLatin1String("#000000") ? QStringLiteral(" bgcolor=\"") + bg + QStringLiteral("\" ")
                                           : QStringLiteral(" bgcolor=\"#ffffff\" ");
    const QString fg = bulletinColourName(cell->fgColor);
    text += fg != QLatin1String("#000000") ? QStringLiteral(" color=\"") + fg + QStringLiteral("\" ")
                                           : QStringLiteral(" color=\"#000000\" ");
    // One attribute at most for each direction, the first bit found winning: left before right
    // before centre, then top before middle before bottom. With no bit set the attribute is left
    // out and the browser decides.
    if (cell->alignment & Qt::AlignLeft)
        text += QStringLiteral(" align=\"left\" ");
    else if (cell->alignment & Qt::AlignRight)
        text += QStringLiteral(" align=\"right\" ");
    else if (cell->alignment & Qt::AlignHCenter)
        text += QStringLiteral(" align=\"center\" ");
    if (cell->alignment & Qt::AlignTop)
        text += QStringLiteral(" valign=\"top\" ");
    else if (cell->alignment & Qt::AlignVCenter)
        text += QStringLiteral(" valign=\"middle\" ");
    else if (cell->alignment & Qt::AlignBottom)
        text += QStringLiteral(" valign=\"bottom\" ");
    return text;
}

struct BulletinAlignmentName
{
    int bit;
    const char* name;
};

// In the order the XML writer lists them.
constexpr BulletinAlignmentName kBulletinAlignmentNames[] = {
    {Qt::AlignLeft, "alignleft"},   {Qt::AlignRight, "alignright"},   {Qt::AlignHCenter, "alignhcenter"},
    {Qt::AlignTop, "aligntop"},     {Qt::AlignBottom, "alignbottom"}, {Qt::AlignVCenter, "alignvcenter"},
};

// Moves a point away from the block through the given side. Screen y grows downwards, so north
// subtracts: (460, 210) moved 18 north is (460, 192).
QPoint bulletinOutwards(QPoint p, TLinkPosition::TSide side, int distance)
{
    switch (side) {
    case TLinkPosition::north:
        return {p.x(), p.y() - distance};
    case TLinkPosition::south:
        return {p.x(), p.y() + distance};
    case TLinkPosition::east:
        return {p.x() + distance, p.y()};
    case TLinkPosition::west:
        return {p.x() - distance, p.y()};
    }
    return p;
}

} // namespace

// ---- base -----------------------------------------------------------------

QString TBaseHtmlElement::childrenHtml()
{
    QString html;
    appendChildrenHtml(html);
    return html;
}

// Appends to the caller's string, so an element can open its tag, add its children and close the
// tag in one buffer.
void TBaseHtmlElement::appendChildrenHtml(QString& html)
{
    for (TBaseHtmlElement* child : std::as_const(children)) {
        html += child->toHtml();
        html += QLatin1Char('\n');
    }
}

QString TBaseHtmlElement::toHtml()
{
    return childrenHtml();
}

// Resets the whole subtree, then forgets it. Nothing is deleted, as the elements belong to the
// document, but every child must still be alive when this runs.
void TBaseHtmlElement::clear()
{
    for (TBaseHtmlElement* child : std::as_const(children))
        child->clear();
    children.clear();
}

QString TBaseHtmlElement::toXml()
{
    QString xml;
    for (TBaseHtmlElement* child : std::as_const(children)) {
        xml += child->toXml();
        xml += QLatin1Char('\n');
    }
    return xml;
}

// ---- cells and texts ------------------------------------------------------

bool TTableElement::isChild(emType type)
{
    return type != 0 && type != typeTableElement && type != typeDocument;
}

void TTableElement::clear()
{
    row = 0;
    column = 0;
    bgColor = Qt::white;
    fgColor = Qt::black;
    alignment = 0;
    TBaseHtmlElement::clear();
}

bool TTableElement::operator<(const TTableElement& other) const
{
    // Row first, then column: (0, 5) comes before (1, 0). TTable::toHtml depends on this order to
    // keep the cells of a row together.
    return row < other.row || (row == other.row && column < other.column);
}

bool TTableElement::operator<(const TTableElement* other) const
{
    return column < other->column || row < other->row;
}

bool lessThan(const TTableElement* a, const TTableElement* b)
{
    return *a < *b;
}

// A cleared value has kind 1, a text looked up by number, with index 0. To show a literal text,
// kind must be set to 0 along with value.
void TValue::clear()
{
    color = Qt::black;
    kind = 1;
    bold = false;
    size = 0;
    value.clear();
    index = 0;
    TBaseHtmlElement::clear();
}

// Kind 1 goes through the findTesto that returns numeric character references, so a looked-up text
// cannot add markup, while kind 0 can. With another kind only the surrounding tags are written.
QString TValue::toHtml()
{
    QString html;
    if (bold)
        html += QStringLiteral("<b>");
    // Sizes 1 to 6 match the positions of h1 to h6 in getSizeStrings. Size 0, the default, and
    // sizes out of range get no heading tag.
    const bool heading = size >= 1 && size <= 6;
    if (heading)
        html += QStringLiteral("<h%1>").arg(size);
    // Kind 0 is written as it stands: bulletins carry markup in their texts.
    if (kind == 0)
        html += value;
    else if (kind == 1)
        html += findTesto(index, subDirLanguage);
    // Closed in the reverse order of opening, heading before bold, so the tags nest.
    if (heading)
        html += QStringLiteral("</h%1>").arg(size);
    if (bold)
        html += QStringLiteral("</b>");
    return html;
}

QString TValue::toString()
{
    if (kind == 0)
        return value;
    // Uses the three-argument findTesto, which gives the plain text and not the references that
    // toHtml writes.
    if (kind == 1)
        return findTesto(index, subDirLanguage, false);
    return QString();
}

QStringList TValue::getSizeStrings()
{
    return {QStringLiteral("default"), QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),
            QStringLiteral("h4"),      QStringLiteral("h5"), QStringLiteral("h6")};
}

// ---- tables ---------------------------------------------------------------

int TTableContents::compareItems(const TTableElement* a, const TTableElement* b)
{
    return *a < *b ? -1 : 1;
}

void TTableContents::sortCells()
{
    // Stable, so cells with the same row and column keep the order they were added in, which is
    // the order their texts appear in.
    std::stable_sort(begin(), end(), lessThan);
}

QString TTable::toHtml()
{
    // Writing the page reorders contents for good. The loop compares a cell only with the one
    // before it, so unsorted cells would open the same row twice.
    contents.sortCells();
    QString html = QStringLiteral("\n<table  border=\"%1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\">")
                       .arg(border);
    int currentRow = -1;
    int currentColumn = -1;
    for (TTableElement* cell : std::as_const(contents)) {
        const QString attributes = bulletinCellAttributes(cell);
        // A new column in the same row closes one td and opens the next. A cell with the same row
        // and column as the last opens nothing: its text becomes another paragraph there, and its
        // own colours and alignment are not used. Gaps are not filled: column 2 straight after
        // column 0 lands in the second td.
        if (cell->column != currentColumn && cell->row == currentRow) {
            if (currentColumn != -1)
                html += QStringLiteral("</td>");
            html += QStringLiteral("<td ") + attributes + QStringLiteral(" >");
            currentColumn = cell->column;
        }
        // For cells (0,0), (0,1), (1,0) this opens a row at the first and third, the third closing
        // the row before it. A row's last td is left open for the next row or the end of the table
        // to close.
        if (cell->row != currentRow) {
            currentColumn = cell->column;
            if (currentRow != -1)
                html += QStringLiteral("</td></tr>");
            html += QStringLiteral("<tr><td ") + attributes + QStringLiteral(" >");
            currentRow = cell->row;
        }
        html += QStringLiteral("\n<p>") + cell->toHtml() + QStringLiteral("</p>\n");
    }
    html += QStringLiteral("</td></tr></table>");
    return html;
}

void TTable::clear()
{
    border = 0;
    for (TTableElement* cell : std::as_const(contents))
        cell->clear();
    text.clear();
    TBaseHtmlElement::clear();
}

// Cells are written in the order contents holds at the time, which is sorted only if toHtml or
// sortCells ran before.
QString TTable::toXml()
{
    QString xml = QStringLiteral("\n<tabella border=\"%1\">").arg(border);
    for (TTableElement* cell : std::as_const(contents)) {
        xml += QStringLiteral("\n<cella riga=\"%1\" colonna=\"%2\" ").arg(cell->row).arg(cell->column);
        if (cell->bgColor.isValid())
            xml += QStringLiteral(" bgcolor=\"") + cell->bgColor.name() + QStringLiteral("\" ");
        if (cell->fgColor.isValid())
            xml += QStringLiteral(" fgcolor=\"") + cell->fgColor.name() + QStringLiteral("\" ");
        QStringList names;
        // The bits set are listed by name and joined with a bar: left and top give
        // "alignleft|aligntop", no bits an empty attribute.
        for (const BulletinAlignmentName& a : kBulletinAlignmentNames) {
            if (cell->alignment & a.bit)
                names << QString::fromLatin1(a.name);
        }
        xml += QStringLiteral(" alignment=\"") + names.join(QLatin1Char('|')) + QStringLiteral("\" ");
        xml += QStringLiteral(">\n") + cell->toXml() + QStringLiteral("\n</cella>");
    }
    xml += QStringLiteral("</tabella>");
    return xml;
}

// ---- paragraphs and the document ------------------------------------------

bool TParagrafo::isChild(emType type)
{
    return type != 0 && type != typeTableElement && type != typeDocument;
}

QString TParagrafo::toHtml()
{
    QString html = QStringLiteral("<h2><p>") + title.toHtml();
    appendChildrenHtml(html);
    html += QStringLiteral("</p></h2>");
    return html;
}

TDocument::~TDocument()
{
    // The owned elements go without their clear(): the lists that held
    // them die with them.
    children.clear();
    freeOwned();
}

namespace {

// 64 kB: a few hundred elements a block, below the size the C library
// maps and unmaps at each call.
constexpr std::size_t kElementBlockUnits = 64 * 1024 / sizeof(std::max_align_t);

} // namespace

// Hands out raw memory for one element, which the caller must construct there. Blocks are never
// moved or reused before freeOwned, so addresses stay valid. The alignment suits types that need
// no more than std::max_align_t.
void* TDocument::place(std::size_t size)
{
    // Rounds up to whole units, which keeps the next element aligned. With units of 16 bytes, 40
    // bytes take 3 units.
    const std::size_t units = (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    // m_taken counts within the last block only. What is left of a full block stays unused, and an
    // element larger than a block gets one of its own size.
    if (m_blocks.empty() || m_taken + units > kElementBlockUnits) {
        m_blocks.emplace_back(new std::max_align_t[qMax(kElementBlockUnits, units)]);
        m_taken = 0;
    }
    void* at = m_blocks.back().get() + m_taken;
    m_taken += units;
    return at;
}

// The elements live inside the blocks, so their destructors are called by hand, and the memory
// goes only after the last has run. Pointers to elements held elsewhere are dead afterwards.
void TDocument::freeOwned()
{
    // Last made, first gone, as elements freed one by one would go.
    for (auto it = m_owned.rbegin(); it != m_owned.rend(); ++it)
        (*it)->~TBaseHtmlElement();
    m_owned.clear();
    m_blocks.clear();
    m_taken = 0;
}

QString TDocument::toHtml()
{
    // Must outlive appendChildrenHtml below, where the pictures ask for their sizes.
    BulletinPageSizesScope sizes;
    QString html = QStringLiteral("<html>\n<title>") + title.toHtml() + QStringLiteral("</title>\n<body>");
    appendChildrenHtml(html);
    html += QStringLiteral("</body>\n</html>");
    return html;
}

void TDocument::clear()
{
    title.clear();
    // Before freeOwned, because it calls clear() on each child: the other way round it would touch
    // destroyed elements.
    TBaseHtmlElement::clear();
    freeOwned();
}

// ---- pictures, links ------------------------------------------------------

QString TImage::imagesFolder()
{
    // Depends on the working directory of the process at each call. The slash at the end lets a
    // file name be appended directly.
    return QDir::currentPath() + QStringLiteral("/plugins/diagnosi/infoservice/images/");
}

QString TImage::toHtml()
{
    // Only the name is taken: a bulletin cannot point outside the folder.
    const QString file = imagesFolder() + bulletinLastPart(path);
    const QSize size = bulletinPictureSize(file);
    int width = size.width();
    int height = size.height();
    const int maxWidth = CalculateScale(121, scalefactory);
    const int maxHeight = CalculateScale(50, scalefactory);
    // If either side is over its limit both are set to the limits, so the proportions are not
    // kept: with limits of 121 by 50, a picture of 300 by 20 is written as 121 by 50. Smaller
    // pictures keep their size.
    if (width > maxWidth || height > maxHeight) {
        width = maxWidth;
        height = maxHeight;
    }
    return QStringLiteral("<img src=\"") + file.toHtmlEscaped() + QStringLiteral("\" width=\"")
        + QString::number(width) + QStringLiteral("\"  height=\"") + QString::number(height) + QStringLiteral("\" />");
}

void TImage::clear()
{
    path.clear();
    TBaseHtmlElement::clear();
}

void TLink::clear()
{
    target.clear();
    index = 0;
    TBaseHtmlElement::clear();
}

QString TLink::toXml()
{
    return QStringLiteral("\n<link target=\"%1\" indice=\"%2\"/>\n").arg(target).arg(index);
}

// ---- pin diagrams ---------------------------------------------------------

void TLinkPosition::setSide(const QString& s)
{
    static const QHash<QString, TSide> sides = {
        {QStringLiteral("north"), north}, {QStringLiteral("n"), north}, {QStringLiteral("south"), south},
        {QStringLiteral("s"), south},     {QStringLiteral("east"), east}, {QStringLiteral("e"), east},
        {QStringLiteral("west"), west},   {QStringLiteral("w"), west},
    };
    // Case does not matter, so "S" is south. An unknown or empty word falls back to north without
    // a sign.
    side = sides.value(s.toLower(), north);
}

QString TLinkPosition::sideToString(bool shortForm) const
{
    static const char* const longNames[] = {"north", "south", "east", "west"};
    static const char* const shortNames[] = {"n", "s", "e", "w"};
    // The side's value is the index, so both arrays must keep the order of the enumerators. A
    // value outside 0 to 3 gives an empty string.
    const int i = int(side);
    if (i < 0 || i > 3)
        return QString();
    return QString::fromLatin1(shortForm ? shortNames[i] : longNames[i]);
}

QString TDiagramComponent::picturePath() const
{
    // Without a CommonArea the system number is empty, and the path simply has no folder name in
    // that place.
    const QString system = CommonArea ? CommonArea->carDatabase.strNumeroSistema.trimmed() : QString();
    return QStringLiteral("plugins/mendara/") + system + QStringLiteral("/images/") + bulletinLastPart(imagePath);
}

void TDiagramComponent::draw(QPainter* painter)
{
    if (!painter)
        return;
    // The saved state keeps this pen and brush from affecting what is painted next.
    painter->save();
    painter->setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
    painter->setBrush(QBrush(Qt::white, Qt::SolidPattern));
    painter->drawRect(getBlockRect(row, col));
    painter->restore();
    // Loaded as the block's picture, but the diagram shows the frame alone.
    const QImage picture = installedfile::picture(picturePath());
    Q_UNUSED(picture);
}

void TDiagramComponentList::draw(QPainter* painter)
{
    for (TDiagramComponent* component : std::as_const(*this))
        component->draw(painter);
}

void TDiagram::clear()
{
    links.clear();
    components.clear();
}

// The room up to the furthest block plus a margin on the right and below. A block at row 1, column
// 2 gives 569 by 369: it ends at x 509, which leaves space for link points 50 pixels out. An empty
// diagram is as large as one with a single block at 0, 0.
QSize TDiagram::getDrawSize() const
{
    int maxCol = 0;
    int maxRow = 0;
    for (const TDiagramComponent* component : components) {
        maxCol = std::max(maxCol, component->col);
        maxRow = std::max(maxRow, component->row);
    }
    return QSize(maxCol * 200 + 169, maxRow * 200 + 169);
}

void TDiagram::draw(QPainter* painter)
{
    // Blocks are filled with white, so they go first: painted after the links they would cover any
    // line that crosses them.
    components.draw(painter);
    links.draw(painter);
}

QRect getBlockRect(int row, int col)
{
    // Both corners belong to the rectangle, so a block is 100 by 100 pixels with 100 free before
    // the next. Row 1, column 2 spans (410, 210) to (509, 309).
    return QRect(QPoint(200 * col + 10, 200 * row + 10), QPoint(200 * col + 109, 200 * row + 109));
}

// Finds where a link meets the edge of a block. The point p is a grid place and not pixels: its x
// is the row and its y the column.
QPoint getPoint(QPoint p, TLinkPosition::TSide side, int position)
{
    const QRect block = getBlockRect(p.x(), p.y());
    // Stretches positions 0 to 50 over 88 pixels of the side, starting 6 from the corner.
    // Multiplying first keeps the integer division fine enough: position 25 gives 44, so p (1, 2),
    // north, lands at (460, 210). The range is not checked, and a larger position can run past the
    // corner.
    const int d = position * 88 / 50;
    switch (side) {
    case TLinkPosition::north:
        return {block.left() + 6 + d, block.top()};
    case TLinkPosition::south:
        return {block.left() + 6 + d, block.bottom()};
    case TLinkPosition::east:
        return {block.right(), block.top() + 6 + d};
    case TLinkPosition::west:
        return {block.left(), block.top() + 6 + d};
    }
    return block.topLeft();
}

QPoint getTextPoint(QPoint p, TLinkPosition::TSide side, int position)
{
    // The label stands 18 pixels outside the edge, closer than the 50 of the link's next point.
    return bulletinOutwards(getPoint(p, side, position), side, 18);
}

QPoint getSecondPoint(QPoint p, TLinkPosition::TSide side, int position)
{
    // Half of the free 100 pixels between neighbouring blocks, so a line can turn there without
    // touching either.
    return bulletinOutwards(getPoint(p, side, position), side, 50);
}

QPoint getThirdPoint(QPoint p, TLinkPosition::TSide side, int position)
{
    return bulletinOutwards(getPoint(p, side, position), side, 50);
}

// ---- texts ----------------------------------------------------------------

QString findTesto(QString a, QString)
{
    return a;
}

QString findTesto(int n, QString, bool)
{
    // A multiple of 1000 is not looked up itself: 5000 asks for 5001 and, when that is empty, for
    // 5003. Zero counts as a multiple too. The language argument is not used here.
    if (n % 1000 == 0) {
        const QString text = QGenericForm::descrizioneBollettini(n + 1);
        return text.isEmpty() ? QGenericForm::descrizioneBollettini(n + 3) : text;
    }
    return QGenericForm::descrizioneBollettini(n);
}

// Writes each character as a decimal reference, "A" as &#65;, so the result is plain ASCII that
// needs no escaping and does not depend on the page's encoding.
QString findTesto(int n, QString language)
{
    QString html;
    // Whole code points, so a character outside the basic plane stays one
    // reference that a browser can read.
    for (const char32_t c : findTesto(n, language, false).toUcs4())
        html += QStringLiteral("&#") + QString::number(quint32(c)) + QLatin1Char(';');
    return html;
}
