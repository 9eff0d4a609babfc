/*
 * Turns the XML description of a window into lists of environments, items, layouts, frames,
 * characteristics and event and function code. parseScrambledFile() decodes a file and hands the
 * plain bytes to parse(), which has feedXmlEvents() drive the handler methods. Two pieces of state
 * link those: m_open, the stack of environments not yet closed, tells where a new item or nested
 * environment goes, and m_mode tells where character data goes. A null list from the caller
 * switches its kind of element off, except for the environments, where the handler then makes a
 * list of its own.
 */
#include "shell/txmlparser.h"

#include "shell/xmlevents.h"

#include "core/globals.h"
#include "core/installedfile.h"
#include "core/util.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtDebug>

namespace {

// A missing attribute reads as a null text, told apart from an empty one.
QString attr(const QXmlStreamAttributes& a, const char* name)
{
    const QLatin1String key(name);
    for (const QXmlStreamAttribute& at : a) {
        if (at.qualifiedName() == key)
            return at.value().toString();
    }
    return QString();
}

bool hasAttr(const QXmlStreamAttributes& a, const char* name)
{
    const QLatin1String key(name);
    for (const QXmlStreamAttribute& at : a) {
        if (at.qualifiedName() == key)
            return true;
    }
    return false;
}

bool toBool(const QString& value, bool defaultValue)
{
    return stringToBool(value, defaultValue);
}

// The whole text has to be a number: "12px", an empty part and a missing attribute all give the
// fallback.
int toInt(const QString& value, int fallback = 0)
{
    bool ok = false;
    const int v = value.toInt(&ok);
    return ok ? v : fallback;
}

// Environment direction and alignment keywords; anything else is 0.
int directionFrom(const QString& value)
{
    const QString v = value.toLower();
    if (v == QLatin1String("verticaldirection"))
        return 1;
    return 0;
}

int alignmentFrom(const QString& value)
{
    const QString v = value.toLower();
    if (v == QLatin1String("rightalignment") || v == QLatin1String("bottomalignment"))
        return 1;
    if (v == QLatin1String("centeralignment"))
        return 2;
    return 0;
}

int originFrom(const QString& part)
{
    const QString v = part.toLower();
    if (v == QLatin1String("parentorigin"))
        return TEnviromentItem::ParentOrigin;
    if (v == QLatin1String("windoworigin"))
        return TEnviromentItem::WindowOrigin;
    if (v == QLatin1String("ancestororigin"))
        return TEnviromentItem::AncestorOrigin;
    // "widgetorigin", an empty part, and words the format does not know.
    return TEnviromentItem::WidgetOrigin;
}

// "x,y,w,h" in design units to left, top, right, bottom.
QRect geometryFrom(const QString& value)
{
    if (value.isNull())
        return QRect();
    const int x = toInt(value.section(QLatin1Char(','), 0, 0));
    const int y = toInt(value.section(QLatin1Char(','), 1, 1));
    const int w = toInt(value.section(QLatin1Char(','), 2, 2));
    const int h = toInt(value.section(QLatin1Char(','), 3, 3));
    // The right and bottom of a QRect are the last units inside it, hence the -1: "10,20,100,50"
    // gives right 109 and bottom 69, and width() returns 100 again.
    return QRect(QPoint(x, y), QPoint(x + w - 1, y + h - 1));
}

void readBackground(TEnviromentItem* env, const QString& imagefile)
{
    // The text is "origin:picture". Without a colon it is taken as an origin alone and the
    // background becomes transparent; a second colon and what follows it are ignored.
    env->backgroundOrigin = originFrom(imagefile.section(QLatin1Char(':'), 0, 0));
    QString background;
    if (imagefile.contains(QLatin1Char(':')))
        background = imagefile.section(QLatin1Char(':'), 1, 1);
    if (background.contains(QLatin1String("color"), Qt::CaseInsensitive)) {
        // Skips "color" and the one separator after it. What remains is a colour name or three
        // numbers, as in "255;128;0".
        const QString colorText = background.mid(6);
        QColor color;
        if (QColor::isValidColorName(colorText) && !colorText.startsWith(QLatin1Char('#'))) {
            color = QColor::fromString(colorText);
        } else {
            const int r = toInt(colorText.section(QLatin1Char(';'), 0, 0));
            const int g = toInt(colorText.section(QLatin1Char(';'), 1, 1));
            const int b = toInt(colorText.section(QLatin1Char(';'), 2, 2));
            // A part left out reads as 0, so "255;128" is 255, 128, 0. A part outside 0 to 255
            // leaves the colour invalid, and the background ends up transparent.
            if (r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255)
                color = QColor(r, g, b);
        }
        if (color.isValid()) {
            env->backgroundColor = color;
            env->background = QString(QLatin1String(""));
        } else {
            env->background = QStringLiteral("transparent");
        }
        return;
    }
    env->background = background.isEmpty() ? QStringLiteral("transparent") : background;
}

} // namespace

// ---------------------------------------------------------------- records

void TFrameItem::setStyle(const QString& styleText)
{
    // Longer keywords first, each blanked out once counted, so that "panel"
    // counts only where it is not part of a longer "...panel" keyword.
    static const struct { const char* word; int value; } keywords[] = {
        { "groupboxpanel", 12 }, { "tabwidgetpanel", 11 }, { "lineeditpanel", 10 },
        { "menubarpanel", 8 },   { "popuppanel", 7 },      { "styledpanel", 6 },
        { "winpanel", 3 },       { "mshadow", 0xF0 },      { "mshape", 15 },
        { "noframe", 0 },        { "sunken", 0x30 },       { "raised", 0x20 },
        { "plain", 0x10 },       { "hline", 4 },           { "vline", 5 },
        { "panel", 2 },
    };
    QString text = styleText.toLower();
    int flags = 0;
    for (const auto& k : keywords) {
        const QLatin1String word(k.word);
        if (text.contains(word)) {
            // Shape and shadow values combine by OR: "StyledPanel|Sunken" gives 6 and 0x30,
            // together 0x36. Unknown words add nothing, and a text without any keyword gives 0.
            flags |= k.value;
            // Blanks of the same length keep the neighbours apart, so the cut cannot join two
            // halves into a new keyword.
            text.replace(word, QString(word.size(), QLatin1Char(' ')));
        }
    }
    style = flags;
}

// ---------------------------------------------------------------- handler

TXmlConfigHandler::TXmlConfigHandler(TEnviromentList* environments, QStringList* events,
                                     QStringList* functions, QStringList* characteristics,
                                     TLayoutList* layouts, TFrameList* frames)
    : m_environments(environments ? environments : new TEnviromentList)
    , m_ownsList(environments == nullptr)
    , m_events(events)
    , m_functions(functions)
    , m_characteristics(characteristics)
    , m_layouts(layouts)
    , m_frames(frames)
{
}

TXmlConfigHandler::~TXmlConfigHandler()
{
    if (m_ownsList)
        delete m_environments;
}

bool TXmlConfigHandler::startDocument()
{
    m_environments->deleteAll();
    // m_open points into the environment list just emptied, so it has to go with it. The lists for
    // events, functions, characteristics, layouts and frames are not cleared: a second document
    // adds to them.
    m_open.clear();
    m_mode = None;
    m_currentLayout = nullptr;
    m_lastFrame = nullptr;
    return true;
}

TEnviromentList* TXmlConfigHandler::getListFromIndent(int depth)
{
    TEnviromentList* list = m_environments;
    // Each step goes into the children of the last environment. An empty list ends the descent
    // early, so with one childless environment any depth from 1 up returns its empty children
    // list.
    for (int i = 0; i < depth; ++i) {
        if (list->isEmpty())
            break;
        list = &list->last()->children;
    }
    return list;
}

TEnviromentItem* TXmlConfigHandler::itemOwner() const
{
    // Once every environment is closed, items still go to the last top-level one. Null means that
    // the list holds no environment yet.
    if (!m_open.isEmpty())
        return m_open.last();
    return m_environments->isEmpty() ? nullptr : m_environments->last();
}

TButtonItem* TXmlConfigHandler::lastItem()
{
    TEnviromentItem* owner = itemOwner();
    if (!owner || owner->items.isEmpty())
        return nullptr;
    return owner->items.last();
}

bool TXmlConfigHandler::startElement(const QString&, const QString&, const QString& qName,
                                     const QXmlStreamAttributes& attributes)
{
    // Tag names match in any case. Elements not listed here pass with true and leave m_mode alone,
    // and so does characteristic, whose data is read from its attributes.
    const QString element = qName.toLower();
    if (element == QLatin1String("characteristic")) {
        readCharacteristic(attributes);
    } else if (element == QLatin1String("enviroment")) {
        // The test comes before the push, so kMaxNesting environments can be open and one more is
        // refused. m_refusal lets parse() report this reason in place of the reader's own message.
        if (m_open.size() >= kMaxNesting) {
            m_refusal = QStringLiteral("environments nested deeper than %1 levels").arg(kMaxNesting);
            return false;
        }
        m_mode = Environment;
        readEnviroment(attributes);
    } else if (element == QLatin1String("button") || element == QLatin1String("image")
               || element == QLatin1String("movie") || element == QLatin1String("label")) {
        m_mode = Item;
        readItem(element, attributes);
    } else if (element == QLatin1String("layout")) {
        m_mode = Layout;
        readLayout(attributes);
    } else if (element == QLatin1String("widget")) {
        m_mode = Widget;
        readWidget(attributes);
    } else if (element == QLatin1String("frame")) {
        m_mode = Frame;
        readFrame(attributes);
    } else if (element == QLatin1String("events")) {
        m_mode = Events;
    } else if (element == QLatin1String("functions")) {
        m_mode = Functions;
    }
    return true;
}

bool TXmlConfigHandler::endElement(const QString&, const QString&, const QString& qName)
{
    const QString element = qName.toLower();
    if (element == QLatin1String("enviroment")) {
        if (!m_open.isEmpty())
            m_open.removeLast();
    } else if (element == QLatin1String("layout")) {
        // One pointer, not a stack as for environments: after a layout's end tag, placements are
        // dropped until the next layout starts.
        m_currentLayout = nullptr;
    }
    return true;
}

bool TXmlConfigHandler::characters(const QString& raw)
{
    QString text = raw.trimmed();
    // Tabs and carriage returns go everywhere, line breaks only at the ends, so an action text of
    // several lines stays one entry with its breaks inside.
    text.remove(QLatin1Char('\t'));
    text.remove(QLatin1Char('\r'));
    if (text.isEmpty())
        return true;
    // End tags do not reset m_mode, so text goes by the last element that set it. In the
    // environment, layout, widget and frame modes text is dropped.
    switch (m_mode) {
    case Item:
        if (TButtonItem* item = lastItem())
            item->actionList.append(text);
        break;
    case Events:
        if (m_events)
            elaborateCodeString(text, m_events, QStringLiteral("event "));
        break;
    case Functions:
        if (m_functions)
            elaborateCodeString(text, m_functions, QStringLiteral("function "));
        break;
    default:
        break;
    }
    return true;
}

bool TXmlConfigHandler::processingInstruction(const QString&, const QString&)
{
    return true;
}

void TXmlConfigHandler::readCharacteristic(const QXmlStreamAttributes& a)
{
    if (!m_characteristics)
        return;
    const QString type = attr(a, "type");
    if (type.isEmpty())
        return;
    QString value = attr(a, "value");
    // XML reading turns a real line break in an attribute into a space, so a value carries one as
    // a backslash and an n.
    value.replace(QLatin1String("\\n"), QLatin1String("\n"));
    m_characteristics->append(type + QLatin1Char('=') + value);
}

void TXmlConfigHandler::readEnviroment(const QXmlStreamAttributes& a)
{
    auto* env = new TEnviromentItem;
    env->name = attr(a, "name");
    env->visible = toBool(attr(a, "visible"), false);
    env->geometry = geometryFrom(attr(a, "geometry"));
    readBackground(env, attr(a, "imagefile"));
    env->direction = directionFrom(attr(a, "direction"));
    env->alignment = alignmentFrom(attr(a, "alignment"));
    env->setupButtons = toBool(attr(a, "setupbuttons"), false);
    // Without the attribute the item keeps its own default. The value is stored in 16 unsigned
    // bits, so -1 would become 65535.
    if (hasAttr(a, "spacebetween"))
        env->spaceBetween = static_cast<quint16>(toInt(attr(a, "spacebetween")));
    env->masked = toBool(attr(a, "masked"), false);
    env->smoothBackground = toBool(attr(a, "smoothbackgroundimage"), false);
    // The parent is chosen before env joins m_open; the other way round env would be put into its
    // own children.
    TEnviromentList* list = m_open.isEmpty() ? m_environments : &m_open.last()->children;
    list->append(env);
    m_open.append(env);
}

int TXmlConfigHandler::alignmentFromString(const QString& value)
{
    // A missing attribute centres both ways: 0x44 is alignhcenter 0x04 with alignvcenter 0x40.
    if (value.isEmpty())
        return 0x44;
    static const struct { const char* word; int flag; } keywords[] = {
        { "aligncenter", 0x44 }, { "alignauto", 0 },     { "alignleft", 0x01 },
        { "alignright", 0x02 },  { "alignhcenter", 0x04 }, { "alignjustify", 0x08 },
        { "aligntop", 0x10 },    { "alignbottom", 0x20 }, { "alignvcenter", 0x40 },
    };
    int flags = 0;
    const QStringList parts = value.toLower().split(QLatin1Char('|'));
    for (const QString& part : parts) {
        // An empty part ends the reading, so "alignleft||aligntop" gives 0x01 alone. Parts are not
        // trimmed, which leaves no room for spaces around the bar; "AlignRight|AlignTop" gives
        // 0x02 and 0x10, together 0x12.
        if (part.isEmpty())
            break;
        for (const auto& k : keywords) {
            if (part == QLatin1String(k.word)) {
                flags |= k.flag;
                break;
            }
        }
    }
    return flags;
}

void TXmlConfigHandler::readItem(const QString& element, const QXmlStreamAttributes& a)
{
    TEnviromentItem* owner = itemOwner();
    // An item before the first environment has no list to join and is dropped; lastItem() then
    // finds nothing either, so its text goes too.
    if (!owner)
        return;
    auto* item = new TButtonItem;
    item->name = attr(a, "name");
    item->cursor = attr(a, "cursor");
    item->imageFile = attr(a, "imagefile");
    item->tooltip = attr(a, "tooltip");
    // A spacer is disabled and invisible unless its attributes say otherwise; for other pictures
    // both default to true.
    const bool spacer = item->imageFile.toLower() == QLatin1String("spacer");
    item->enabled = toBool(attr(a, "enabled"), !spacer);
    item->visible = toBool(attr(a, "visible"), !spacer);
    item->overlapped = toBool(attr(a, "overlapped"), false);
    item->ignoreSpaceBetween = toBool(attr(a, "ignorespacebetween"), false);
    if (element == QLatin1String("button")) {
        item->type = hasAttr(a, "type") ? attr(a, "type") : QStringLiteral("BUTTON");
        item->canBringedUp = toBool(attr(a, "canbringedup"), true);
        // A word the button writes over its picture, in the session's language.
        item->labelText = attr(a, "labeltext");
    } else {
        item->canBringedUp = false;
        if (element == QLatin1String("image")) {
            item->type = QStringLiteral("IMAGE");
        } else if (element == QLatin1String("movie")) {
            item->type = QStringLiteral("MOVIE");
            item->frameSkip = toInt(attr(a, "frameskip"), -1);
        } else {
            item->type = QStringLiteral("LABEL");
            const QString size = attr(a, "labelsize");
            // Scaled already here, both sides by scalefactory, whereas geometryFrom() leaves an
            // environment in design units. A scale factor that changes later does not reach sizes
            // read before.
            item->size = QSize(CalculateScale(toInt(size.section(QLatin1Char(','), 0, 0)), scalefactory),
                               CalculateScale(toInt(size.section(QLatin1Char(','), 1, 1)), scalefactory));
            item->labelText = attr(a, "labeltext");
            item->labelFont = attr(a, "labelfont");
            const QString wrap = attr(a, "labelwordwraptext");
            item->wordWrap = toBool(wrap.section(QLatin1Char(','), 0, 0), false);
            item->wordWrapMargin = toInt(wrap.section(QLatin1Char(','), 1, 1));
            item->textAlignment = alignmentFromString(attr(a, "labeltextalignment"));
        }
    }
    owner->items.append(item);
}

void TXmlConfigHandler::readLayout(const QXmlStreamAttributes& a)
{
    if (!m_layouts)
        return;
    auto* layout = new TLayoutItem;
    layout->name = attr(a, "name");
    layout->parent = attr(a, "parent");
    const QString kind = attr(a, "type").toLower();
    layout->kind = kind == QLatin1String("grid")   ? TLayoutItem::Grid
                 : kind == QLatin1String("hbox") ? TLayoutItem::HBox
                 : kind == QLatin1String("vbox") ? TLayoutItem::VBox
                                                 : TLayoutItem::Unknown;
    layout->spacing = toInt(attr(a, "spacing"));
    layout->margin = toInt(attr(a, "margin"));
    layout->columns = toInt(attr(a, "cols"));
    layout->rows = toInt(attr(a, "rows"));
    m_layouts->append(layout);
    m_currentLayout = layout;
}

void TXmlConfigHandler::readWidget(const QXmlStreamAttributes& a)
{
    // A placement outside every layout has nowhere to go.
    if (!m_layouts || !m_currentLayout)
        return;
    auto* w = new TWidgetItem;
    w->name = attr(a, "name");
    // The form is "fromRow:toRow,fromCol:toCol": "0:1,2:3" covers rows 0 to 1 and columns 2 to 3.
    // Parts left out read as 0.
    const QString position = attr(a, "position");
    const QString rows = position.section(QLatin1Char(','), 0, 0);
    const QString cols = position.section(QLatin1Char(','), 1, 1);
    w->fromRow = toInt(rows.section(QLatin1Char(':'), 0, 0));
    w->toRow = toInt(rows.section(QLatin1Char(':'), 1, 1));
    w->fromCol = toInt(cols.section(QLatin1Char(':'), 0, 0));
    w->toCol = toInt(cols.section(QLatin1Char(':'), 1, 1));
    // -1 tells a limit not given from a written 0.
    w->maxWidth = toInt(attr(a, "maxwidth"), -1);
    w->minWidth = toInt(attr(a, "minwidth"), -1);
    w->maxHeight = toInt(attr(a, "maxheight"), -1);
    w->minHeight = toInt(attr(a, "minheight"), -1);
    m_currentLayout->placements.append(w);
}

void TXmlConfigHandler::readFrame(const QXmlStreamAttributes& a)
{
    if (!m_frames)
        return;
    auto* frame = new TFrameItem;
    frame->name = attr(a, "name");
    frame->parent = attr(a, "parent");
    frame->setStyle(attr(a, "style"));
    m_frames->append(frame);
    m_lastFrame = frame;
}

void TXmlConfigHandler::elaborateCodeString(QString text, QStringList* list, const QString& keyword)
{
    if (!list)
        return;
    // Line breaks are removed, not replaced, so what stands before the next keyword has to end in
    // something other than a letter, digit or underscore for the word boundary to match there.
    text.remove(QLatin1Char('\n'));
    static QRegularExpression boundaryEvent(QStringLiteral("\\bevent "));
    static QRegularExpression boundaryFunction(QStringLiteral("\\bfunction "));
    QRegularExpression other;
    const QRegularExpression* boundary;
    if (keyword == QLatin1String("event "))
        boundary = &boundaryEvent;
    else if (keyword == QLatin1String("function "))
        boundary = &boundaryFunction;
    else {
        other = QRegularExpression(QStringLiteral("\\b") + QRegularExpression::escape(keyword));
        boundary = &other;
    }
    int start = 0;
    // Each block runs from one keyword to the next; text before the first is dropped. From "event
    // a{x}event b{y}" come "event a{x}" and "event b{y}", each with two spaces added.
    for (;;) {
        const int p = text.indexOf(keyword, start, Qt::CaseInsensitive);
        if (p < 0)
            break;
        // Starts behind the keyword just found, or it would match itself and the loop would stay
        // at the same place for ever. The word boundary keeps a name such as "myevent " from
        // ending the block.
        const QRegularExpressionMatch m = boundary->match(text, p + keyword.size());
        const int q = m.hasMatch() ? int(m.capturedStart()) : -1;
        const QString block = (q < 0 ? text.mid(p) : text.mid(p, q - p)).trimmed();
        list->append(block + QStringLiteral("  "));
        if (q < 0)
            break;
        // The found keyword starts the next search.
        start = q;
    }
}

// ---------------------------------------------------------------- driving

bool TXmlConfigHandler::parse(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    m_error.clear();
    m_refusal.clear();
    feedXmlEvents(reader, *this);
    // What was read stays, but no environment is left open.
    m_open.clear();
    if (reader.hasError()) {
        // The message text is filled in last, so a percent sign and digit inside it are not taken
        // for a place to fill.
        m_error = QStringLiteral("line %1, column %2: %3")
                      .arg(reader.lineNumber())
                      .arg(reader.columnNumber())
                      .arg(m_refusal.isEmpty() ? reader.errorString() : m_refusal);
        return false;
    }
    return true;
}

bool TXmlConfigHandler::parse(QIODevice* device)
{
    if (!device) {
        // Here the lists keep what an earlier reading left, since startDocument() is not run.
        m_error = QStringLiteral("no input");
        return false;
    }
    return parse(device->readAll());
}

bool TXmlConfigHandler::parseScrambledFile(const QString& path)
{
    QFile file(path);
    if (!installedfile::open(file)) {
        // Empties the environments, so that a caller that ignores the result does not go on with
        // those of the file read before.
        startDocument();
        m_error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QByteArray scrambled = file.readAll();
    file.close();
    QByteArray plain;
    if (!uncompressCryptedData(scrambled, &plain, crypt_constants::contentMaskA)) {
        startDocument();
        m_error = QStringLiteral("%1 is not a scrambled description").arg(path);
        return false;
    }
    if (!parse(plain)) {
        m_error = path + QStringLiteral(": ") + m_error;
        return false;
    }
    return true;
}
