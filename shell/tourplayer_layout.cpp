// What the tour checks on the screens it walks: the layout of every shot
// (widgets inside the screen and their form, texts that fit, no form that
// shows the screen behind it), the screen in front, and a file's lines.

#include "shell/tourplayer.h"

#include "shell/genericpluginform.h"
#include "widgets/paintedtexts.h"
#include "widgets/tparameterlist.h"
#include "widgets/tlineedit.h"
#include "widgets/windowkeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>
#include <QWidget>

namespace {

// Texts smaller than this cannot be read on the tester's screen.
constexpr int kSmallestTextPx = 8;
// Texts a widget paints by itself (chart values, list rows) are read from
// closer than a form's captions; below this they are not read at all.
constexpr int kSmallestPaintedPx = 6;
// Two painted texts whose boxes share less than this in either direction
// only touch (a descent over the next line's leading).
constexpr int kOverlapSlackPx = 2;
// A glyph's descent may touch a widget's lower edge: overflows up to this
// many pixels are not a cut.
constexpr int kHeightSlackPx = 2;
// A centred text this many pixels off its centre still looks centred.
constexpr int kOffCentreSlackPx = 2;

QString widgetName(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// A widget counts as a form: what the shell shows as a screen, a box, or a window.
bool isForm(const QWidget* w)
{
    return w->isWindow() || qobject_cast<const QGenericForm*>(w) || qobject_cast<const QDialog*>(w);
}

// Content that scrolls by design: the widgets inside a scroll area's viewport.
bool isScrolledViewport(const QWidget* w)
{
    const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
    return area && area->viewport() == w;
}

QString shownText(const QWidget* w)
{
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->pixmap().isNull() ? label->text() : QString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (const auto* field = qobject_cast<const QLineEdit*>(w))
        return field->echoMode() == QLineEdit::Normal ? field->text() : QString();
    return QString();
}

// A widget that draws nothing of its own: an empty label or a bare
// container. Its children are looked at; it is not.
bool drawsNothing(const QWidget* w)
{
    if (w->autoFillBackground() || w->testAttribute(Qt::WA_StyledBackground))
        return false;
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->text().isEmpty() && label->pixmap().isNull() && label->frameShape() == QFrame::NoFrame;
    const QByteArray cls = w->metaObject()->className();
    if (cls == "QWidget" || cls == "QStackedWidget")
        return true;
    if (const auto* frame = qobject_cast<const QFrame*>(w); frame && cls == "QFrame")
        return frame->frameShape() == QFrame::NoFrame;
    return false;
}

QString rectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Where a label's text needs more room than the label gives it: the size it
// needs, or an empty size when it fits.
QSize labelOverflow(const QLabel* label)
{
    const QString text = label->text();
    const int margin = label->margin();
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    QSize needed;
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        if (label->wordWrap())
            doc.setTextWidth(room.width());
        needed = QSize(qCeil(doc.idealWidth()), qCeil(doc.size().height()));
    } else {
        const QFontMetrics fm(label->font());
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        needed = fm.boundingRect(QRect(0, 0, room.width(), 100000), flags, text).size();
    }
    if (needed.width() > room.width() + 1 || needed.height() > room.height() + kHeightSlackPx)
        return needed;
    return {};
}

// How far the blanks at the ends of a centred label's one line of plain
// text (a catalogue's padded name as a box's title) move what shows of it
// off the label's centre, in pixels.
int blanksOffCentre(const QLabel* label)
{
    const QString text = label->text();
    if (!(label->alignment() & Qt::AlignHCenter) || text.contains(QLatin1Char('\n'))
        || label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        return 0;
    const QString shown = text.trimmed();
    if (shown.isEmpty() || shown.size() == text.size())
        return 0;
    const QFontMetrics fm(label->font());
    const qsizetype lead = text.indexOf(shown.at(0));
    const int before = fm.horizontalAdvance(text.left(lead));
    const int after = fm.horizontalAdvance(text.mid(lead + shown.size()));
    return qAbs(after - before) / 2;
}

QSize fieldOverflow(const QLineEdit* field)
{
    const QFontMetrics fm(field->font());
    const QMargins margins = field->textMargins();
    // The line edit keeps a few pixels each side of its text (and its frame).
    const int frame = field->hasFrame() ? 2 : 0;
    const int roomWidth = field->contentsRect().width() - margins.left() - margins.right() - 2 * frame - 4;
    const int roomHeight = field->contentsRect().height() - margins.top() - margins.bottom() - 2 * frame;
    const QSize needed(fm.horizontalAdvance(field->text()), fm.height());
    // A field one can type into scrolls its text by design; a read-only one
    // shows what it shows.
    const bool widthCut = field->isReadOnly() && needed.width() > roomWidth;
    if (widthCut || needed.height() > roomHeight + kHeightSlackPx)
        return needed;
    return {};
}

QSize buttonOverflow(const QAbstractButton* button)
{
    const QFontMetrics fm(button->font());
    const QSize needed(fm.horizontalAdvance(button->text()), fm.height());
    if (needed.width() > button->width() || needed.height() > button->height() + kHeightSlackPx)
        return needed;
    return {};
}

// The smallest text a page of rich text shows: its fragments' own sizes
// over the page's default font (the widget's font alone says little).
int smallestPagePx(const QTextEdit* edit)
{
    const QTextDocument* doc = edit->document();
    const QFont base = doc->defaultFont();
    int smallest = QFontInfo(base).pixelSize();
    bool any = false;
    int seen = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && seen < 400; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd() && seen < 400; ++it, ++seen) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.text().trimmed().isEmpty())
                continue;
            const int px = QFontInfo(fragment.charFormat().font().resolve(base)).pixelSize();
            smallest = any ? qMin(smallest, px) : px;
            any = true;
        }
    }
    return smallest;
}

// Headings and links of a page of rich text that come out smaller than its
// body text: the body is the size most of the page's characters have.
QStringList smallHeadings(const QTextEdit* edit)
{
    const QTextDocument* doc = edit->document();
    const QFont base = doc->defaultFont();
    QHash<int, qint64> bodyChars;
    struct Marked
    {
        QString text;
        int px;
        bool heading;
    };
    QList<Marked> marked;
    int seen = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && seen < 2000; block = block.next()) {
        const bool heading = block.blockFormat().headingLevel() > 0;
        for (auto it = block.begin(); !it.atEnd() && seen < 2000; ++it, ++seen) {
            const QTextFragment fragment = it.fragment();
            const QString text = fragment.text().trimmed();
            if (!fragment.isValid() || text.isEmpty())
                continue;
            const int px = QFontInfo(fragment.charFormat().font().resolve(base)).pixelSize();
            if (heading || fragment.charFormat().isAnchor())
                marked.append({text, px, heading});
            else
                bodyChars[px] += text.size();
        }
    }
    int body = 0;
    qint64 most = 0;
    for (auto it = bodyChars.cbegin(); it != bodyChars.cend(); ++it) {
        if (it.value() > most || (it.value() == most && it.key() > body)) {
            most = it.value();
            body = it.key();
        }
    }
    QStringList found;
    for (const Marked& m : std::as_const(marked)) {
        if (body > 0 && m.px < body)
            found << QStringLiteral("%1 \"%2\" in %3 px below the %4 px body")
                         .arg(m.heading ? QStringLiteral("heading") : QStringLiteral("link"), m.text.simplified().left(40))
                         .arg(m.px)
                         .arg(body);
    }
    return found;
}

// What a widget that paints its own texts shows that cannot be read: texts
// too small, and texts lying over one another.
void paintedTextFindings(const QWidget* w, const QString& path, QList<TTourPlayer::Finding>* findings)
{
    const auto* painter = dynamic_cast<const TPaintedTexts*>(w);
    if (!painter)
        return;
    const QList<TPaintedText> texts = painter->paintedTexts();
    auto quoted = [](const TPaintedText& t) {
        return QStringLiteral("\"%1\" at %2").arg(t.text.simplified().left(40), rectText(t.rect));
    };
    int small = 0;
    int smallest = -1;
    for (int i = 0; i < texts.size(); ++i) {
        const TPaintedText& t = texts.at(i);
        if (t.pixelSize < kSmallestPaintedPx) {
            ++small;
            if (smallest < 0 || t.pixelSize < texts.at(smallest).pixelSize)
                smallest = i;
        }
        for (int j = i + 1; j < texts.size(); ++j) {
            const QRect both = t.rect & texts.at(j).rect;
            if (both.width() > kOverlapSlackPx && both.height() > kOverlapSlackPx)
                findings->append({path, QStringLiteral("overlap"),
                                  QStringLiteral("%1 lies over %2").arg(quoted(t), quoted(texts.at(j)))});
        }
    }
    // One finding for a widget: its rows share their font.
    if (small > 0)
        findings->append({path, QStringLiteral("small-text"),
                          QStringLiteral("%1 painted texts below %2 px, the smallest %3 px: %4")
                              .arg(small)
                              .arg(kSmallestPaintedPx)
                              .arg(texts.at(smallest).pixelSize)
                              .arg(quoted(texts.at(smallest)))});
}

// Rows of a list that its width or height cuts where no elision mark shows
// it: a row's text wider than the room the view gives it, a wrapped row
// taller than its own box, or a row taller than the view, which no scroll
// shows whole. A row only partly in view at the list's end is not counted:
// the keys scroll it into view. The project's tables (select boxes, value
// lists) paint their rows and say which ones their boxes cut.
void cutRowFindings(const QWidget* w, const QString& path, QList<TTourPlayer::Finding>* findings)
{
    auto cutRow = [&](const QString& text, const QString& why) {
        findings->append(
            {path, QStringLiteral("cut-row"), QStringLiteral("\"%1\" %2").arg(text.simplified().left(40), why)});
    };
    if (const auto* table = qobject_cast<const TParameterList*>(w)) {
        const QRect inner = table->contentsRect();
        for (const TPaintedText& t : table->paintedTexts()) {
            if (!t.cut)
                continue;
            if (t.rect.isEmpty() || t.rect.bottom() >= inner.bottom())
                cutRow(t.text, QStringLiteral("reaches behind the list's bottom frame (%1 px high inside), shown in %2")
                                   .arg(inner.height())
                                   .arg(rectText(t.rect)));
            else
                cutRow(t.text, QStringLiteral("cut by its box, shown in %1").arg(rectText(t.rect)));
        }
        return;
    }
    const auto* view = qobject_cast<const QAbstractItemView*>(w);
    if (!view || !view->model())
        return;
    const QAbstractItemModel* model = view->model();
    const QRect port = view->viewport()->rect();
    bool wrap = false;
    if (const auto* list = qobject_cast<const QListView*>(view))
        wrap = list->wordWrap();
    else if (const auto* tree = qobject_cast<const QTreeView*>(view))
        wrap = tree->wordWrap();
    else if (const auto* table = qobject_cast<const QTableView*>(view))
        wrap = table->wordWrap();
    const int smallIcon = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    const QSize iconSize = view->iconSize().isValid() ? view->iconSize() : QSize(smallIcon, smallIcon);

    // The rows shown (a tree's top level and what is open under it), at
    // most a screenful of each column.
    QList<QModelIndex> pending{view->rootIndex()};
    int looked = 0;
    while (!pending.isEmpty() && looked < 400) {
        const QModelIndex parent = pending.takeFirst();
        const int rows = model->rowCount(parent);
        const int columns = model->columnCount(parent);
        for (int row = 0; row < rows && looked < 400; ++row) {
            for (int column = 0; column < columns; ++column) {
                const QModelIndex index = model->index(row, column, parent);
                const auto* tree = qobject_cast<const QTreeView*>(view);
                if (column == 0 && tree && tree->isExpanded(index))
                    pending.append(index);
                QRect rect = view->visualRect(index);
                if (!rect.isValid() || !rect.intersects(port))
                    continue;
                // A plain list without a horizontal scroll bar paints its
                // rows as wide as it is, whatever their own width.
                const auto* list = qobject_cast<const QListView*>(view);
                if (list && list->viewMode() == QListView::ListMode && list->flow() == QListView::TopToBottom
                    && !list->isWrapping() && view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
                    rect.setRight(qMin(rect.right(), port.right()));
                // Nor does a tree whose last column stretches to its edge.
                if (tree && tree->header()->stretchLastSection() && column == columns - 1)
                    rect.setRight(qMin(rect.right(), port.right()));
                ++looked;
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.trimmed().isEmpty())
                    continue;
                QStyleOptionViewItem option;
                option.initFrom(view);
                option.font = view->font();
                option.fontMetrics = QFontMetrics(option.font);
                // Wrapped text takes the lines the part in view gives it.
                option.rect = QRect(rect.topLeft(), QSize(qMin(rect.right(), port.right()) - rect.left() + 1,
                                                          rect.height()));
                option.decorationSize = iconSize;
                option.decorationPosition = QStyleOptionViewItem::Left;
                option.textElideMode = view->textElideMode();
                if (wrap)
                    option.features |= QStyleOptionViewItem::WrapText;
                const QSize needed = view->itemDelegateForIndex(index)->sizeHint(option, index);
                const bool marks = view->textElideMode() != Qt::ElideNone;
                // Qt marks what its row cuts; the view's edge cuts the row
                // and its mark alike.
                const int drawnRight = rect.left() + qMin(needed.width(), rect.width()) - 1;
                if ((needed.width() > rect.width() + 1 && !marks) || drawnRight > port.right() + 1)
                    cutRow(text, QStringLiteral("needs %1 px, shows %2 of them")
                                     .arg(needed.width())
                                     .arg(qMin(rect.right(), port.right()) - rect.left() + 1));
                else if (needed.height() > rect.height() + kHeightSlackPx && !marks)
                    cutRow(text, QStringLiteral("needs %1 px in a row of %2").arg(needed.height()).arg(rect.height()));
                else if (qMin(rect.height(), needed.height()) > port.height() + kHeightSlackPx)
                    cutRow(text, QStringLiteral("needs %1 px in a view of %2")
                                     .arg(qMin(rect.height(), needed.height()))
                                     .arg(port.height()));
            }
        }
    }
}

// A line edit (a value field, a spin box's or a date box's field) whose
// text is taller than the room inside its frame: the line edit clips the
// text to that room, so the tops and feet of the digits go. No slack: a
// field is as high as its text needs or the text is cut.
void fieldHeightFindings(const QWidget* w, const QString& path, QList<TTourPlayer::Finding>* findings)
{
    const auto* field = qobject_cast<const QLineEdit*>(w);
    // An empty field shows nothing to cut, until one types into it.
    if (!field || (field->text().isEmpty() && field->isReadOnly()))
        return;
    // The style's frame lies outside the text margins; the border the
    // tester's field draws over its outer pixels lies over them.
    const int frame = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) : 0;
    const auto* own = qobject_cast<const TLineEdit*>(field);
    const int border = own ? own->lineWidth() : 0;
    const QMargins margins = field->textMargins();
    const int room = field->contentsRect().height() - 2 * frame - qMax(margins.top(), border)
                     - qMax(margins.bottom(), border);
    const int needed = QFontMetrics(field->font()).height();
    if (needed > room)
        findings->append({path, QStringLiteral("tall-text"),
                          QStringLiteral("\"%1\" needs %2 px, the field gives it %3 px inside its frame (%4 px high)")
                              .arg(field->displayText().simplified().left(40))
                              .arg(needed)
                              .arg(room)
                              .arg(field->height())});
}

bool showsAnyText(const QWidget* w)
{
    if (!shownText(w).isEmpty())
        return true;
    if (const auto* view = qobject_cast<const QAbstractItemView*>(w))
        return view->model() && view->model()->rowCount() > 0;
    if (const auto* edit = qobject_cast<const QTextEdit*>(w))
        return !edit->document()->isEmpty();
    return false;
}

// The share of a form's own pixels that it leaves unpainted, so that
// whatever lies behind it shows; with the box around them.
double seeThrough(QWidget* form, QRect* where)
{
    // Rendered on a clear picture without the window background grab() adds:
    // what stays clear is what the form does not paint.
    QImage image(form->size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return 0.0;
    image.fill(Qt::transparent);
    form->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    qint64 clear = 0;
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) < 128) {
                ++clear;
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    *where = box;
    return double(clear) / (double(image.width()) * image.height());
}

QList<QWidget*> shownWindows(QWidget* screen)
{
    QList<QWidget*> windows{screen};
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != screen && w->isVisible() && !(w->windowType() == Qt::ToolTip))
            windows.append(w);
    }
    return windows;
}

// A widget that paints only a background, of the colour or picture of its
// window: a panel under the forms, a page's bare container.
bool paintsOnlyBackground(const QWidget* w)
{
    const QByteArray cls = w->metaObject()->className();
    if (cls == "QWidget" || cls == "QStackedWidget")
        return true;
    const auto* frame = qobject_cast<const QFrame*>(w);
    return frame && cls == "QFrame" && frame->frameShape() == QFrame::NoFrame;
}

// Where a widget lies on the screen, and the part of it its parents let show.
QRect shownOnScreen(const QWidget* w, const QWidget* screen)
{
    const QWidget* window = w->window();
    const QPoint shift = window->geometry().topLeft() - screen->geometry().topLeft();
    QRect shown(w->mapTo(window, QPoint(0, 0)) + shift, w->size());
    for (const QWidget* p = w->parentWidget(); p && !w->isWindow(); p = p->parentWidget()) {
        shown &= QRect(p->mapTo(window, QPoint(0, 0)) + shift, p->size());
        if (p == window)
            break;
    }
    return shown & QRect(QPoint(0, 0), screen->size());
}

// One thing stacked on the screen: a widget of the main window (a form, a
// panel, a button of the main screen) or a box, from the bottom up.
struct Layer
{
    QWidget* root;
    bool form;     // a form or a box: what the mechanic has in front
    bool covers;   // paints all of its area, so nothing under it shows
};

QList<Layer> screenLayers(QWidget* screen)
{
    QList<Layer> layers;
    // A window's children are stacked in the order of its list of children.
    for (QObject* child : screen->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || w->isHidden())
            continue;
        const bool form = isForm(w);
        layers.append({w, form,
                       form || w->autoFillBackground() || w->testAttribute(Qt::WA_OpaquePaintEvent)
                           || w->testAttribute(Qt::WA_StyledBackground)});
    }
    for (QWidget* box : TTourPlayer::boxesBottomUp(screen)) {
        if (box->windowType() != Qt::ToolTip)
            layers.append({box, true, true});
    }
    return layers;
}

// Widgets of a lower screen (the main screen, a form or a box under the one
// in front) that show beside the form in front: a strip of the screen
// behind, with a button or a text cut by the form's edge.
void behindFindings(QWidget* screen, QList<TTourPlayer::Finding>* findings)
{
    const QList<Layer> layers = screenLayers(screen);
    int top = -1;
    for (int i = 0; i < layers.size(); ++i) {
        if (layers.at(i).form)
            top = i;
    }
    if (top < 0)
        return;
    const QString front = TTourPlayer::widgetPath(layers.at(top).root);
    QRegion covered;
    // From the form in front down, each layer under what lies above it.
    for (int i = layers.size() - 1; i >= 0; --i) {
        const Layer& layer = layers.at(i);
        if (i < top) {
            QList<QWidget*> pending{layer.root};
            while (!pending.isEmpty()) {
                QWidget* w = pending.takeFirst();
                const bool content = !isForm(w) && !drawsNothing(w) && !paintsOnlyBackground(w);
                if (content) {
                    const QRect whole = shownOnScreen(w, screen);
                    const QRegion shows = QRegion(whole).subtracted(covered);
                    // Its pieces: a strip beside the form, or several round a box.
                    QRect most;
                    qint64 area = 0;
                    for (const QRect& piece : shows) {
                        area += qint64(piece.width()) * piece.height();
                        if (qint64(piece.width()) * piece.height() > qint64(most.width()) * most.height())
                            most = piece;
                    }
                    if (most.width() > 1 && most.height() > 1) {
                        findings->append({TTourPlayer::widgetPath(w), QStringLiteral("behind"),
                                          QStringLiteral("%1 px of its %2 show beside %3 in front, the most at %4")
                                              .arg(area)
                                              .arg(rectText(whole), front, rectText(most))});
                        // One finding for a widget and what it holds.
                        continue;
                    }
                }
                for (QObject* child : w->children()) {
                    auto* inner = qobject_cast<QWidget*>(child);
                    if (inner && !inner->isWindow() && !inner->isHidden())
                        pending.append(inner);
                }
            }
        }
        if (layer.covers)
            covered += shownOnScreen(layer.root, screen);
    }
}

} // namespace

QString TTourPlayer::widgetPath(const QWidget* w)
{
    QStringList names;
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        names.prepend(widgetName(p));
        if (p->isWindow())
            break;
    }
    return names.join(QLatin1Char('/'));
}

QList<TTourPlayer::Finding> TTourPlayer::layoutFindings(QWidget* screen)
{
    QList<Finding> findings;
    const QRect screenRect = screen->geometry();
    for (QWidget* window : shownWindows(screen)) {
        if (!screenRect.contains(window->geometry()))
            findings.append({widgetPath(window), QStringLiteral("outside"),
                             QStringLiteral("at %1, the screen is %2").arg(rectText(window->geometry()),
                                                                          rectText(screenRect))});
        QList<QWidget*> widgets{window};
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (child->isVisible() && !child->isWindow() && child->window() == window)
                widgets.append(child);
        }
        for (QWidget* w : widgets) {
            if (w->width() <= 0 || w->height() <= 0)
                continue;
            const QString path = widgetPath(w);
            // Cut by the first parent it does not fit in (the form, the
            // screen's window, or a panel between), unless that parent
            // scrolls it by design.
            if (w != window && !drawsNothing(w)) {
                QRect r = w->geometry();
                for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
                    if (isScrolledViewport(p))
                        break;
                    if (!p->rect().contains(r)) {
                        findings.append({path, QStringLiteral("outside"),
                                         QStringLiteral("%1 reaches out of %2 (%3)")
                                             .arg(rectText(r), widgetName(p), rectText(p->rect()))});
                        break;
                    }
                    if (p->isWindow())
                        break;
                    r.translate(p->pos());
                }
            }
            // Texts: wider or higher than their widget, or too small to read.
            QSize over;
            if (const auto* label = qobject_cast<const QLabel*>(w); label && !shownText(w).isEmpty())
                over = labelOverflow(label);
            else if (const auto* field = qobject_cast<const QLineEdit*>(w); field && !shownText(w).isEmpty())
                over = fieldOverflow(field);
            else if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && !shownText(w).isEmpty())
                over = buttonOverflow(button);
            if (over.isValid())
                findings.append({path, QStringLiteral("cut-text"),
                                 QStringLiteral("\"%1\" needs %2x%3 in %4x%5")
                                     .arg(shownText(w).simplified().left(40))
                                     .arg(over.width())
                                     .arg(over.height())
                                     .arg(w->contentsRect().width())
                                     .arg(w->contentsRect().height())});
            if (const auto* label = qobject_cast<const QLabel*>(w)) {
                const int off = blanksOffCentre(label);
                if (off > kOffCentreSlackPx)
                    findings.append({path, QStringLiteral("off-centre"),
                                     QStringLiteral("\"%1\" lies %2 px off the centre: blanks at one end")
                                         .arg(shownText(w).simplified().left(40))
                                         .arg(off)});
            }
            if (showsAnyText(w)) {
                const auto* page = qobject_cast<const QTextEdit*>(w);
                const int px = page ? smallestPagePx(page) : QFontInfo(w->font()).pixelSize();
                if (px < kSmallestTextPx)
                    findings.append({path, QStringLiteral("small-text"),
                                     QStringLiteral("%1 px text \"%2\"").arg(px).arg(shownText(w).simplified().left(40))});
            }
            paintedTextFindings(w, path, &findings);
            cutRowFindings(w, path, &findings);
            fieldHeightFindings(w, path, &findings);
            if (const auto* page = qobject_cast<const QTextEdit*>(w)) {
                for (const QString& small : smallHeadings(page))
                    findings.append({path, QStringLiteral("small-heading"), small});
            }
            // A form drawn over another screen paints all of its area.
            if (w != screen && isForm(w) && w != window) {
                QRect where;
                const double share = seeThrough(w, &where);
                if (share > 0.005)
                    findings.append({path, QStringLiteral("see-through"),
                                     QStringLiteral("%1% of the form shows the screen behind it, within %2")
                                         .arg(qRound(share * 100))
                                         .arg(rectText(where))});
            }
        }
    }
    behindFindings(screen, &findings);
    return findings;
}

QString TTourPlayer::nextKeyFindings(QWidget* screen, QList<Finding>* findings)
{
    QWidget* window = windowkeys::frontWindow(screen);
    QObject* receiver = windowkeys::receiver(window);
    QWidget* reaches = receiver && receiver->isWidgetType() ? static_cast<QWidget*>(receiver) : window;
    if (!reaches) {
        findings->append({widgetPath(screen), QStringLiteral("key"), QStringLiteral("no shown window takes the next key")});
        return QString();
    }
    const QString path = widgetPath(reaches);
    // What the mechanic has in front: the box on top, else the form on top
    // of the main window, else the main window.
    const QList<Layer> layers = screenLayers(screen);
    QWidget* front = screen;
    for (const Layer& layer : layers) {
        if (layer.form)
            front = layer.root;
    }
    if (!reaches->isVisible())
        findings->append({path, QStringLiteral("key"),
                          QStringLiteral("the next key reaches a hidden widget (%1 in front)").arg(widgetPath(front))});
    else if (reaches != front && !front->isAncestorOf(reaches))
        findings->append({path, QStringLiteral("key"),
                          QStringLiteral("the next key reaches a widget outside %1 in front").arg(widgetPath(front))});
    return path;
}

bool TTourPlayer::fileShows(const QString& path, const QString& words)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!file.atEnd()) {
        if (QString::fromUtf8(file.readLine()).simplified().contains(words))
            return true;
    }
    return false;
}

// The widget in front: the box on top, else what shows at the middle of
// the screen; named by the way up to its form.
static QWidget* frontWidget(QWidget* screen)
{
    QWidget* window = QApplication::activeModalWidget();
    if (!window) {
        QWidget* active = QApplication::activeWindow();
        window = active && active != screen && active->isVisible() ? active : screen;
    }
    const QPoint middle = window->rect().center();
    QWidget* at = window->childAt(middle);
    return at ? at : window;
}

bool TTourPlayer::frontIs(QWidget* screen, const QString& objectName, const QString& words)
{
    for (QWidget* w = frontWidget(screen); w; w = w->parentWidget()) {
        if (w->objectName() == objectName)
            return words.isEmpty() || formShowsText(w, words);
        if (isForm(w))
            break;
    }
    return false;
}

QString TTourPlayer::frontName(QWidget* screen)
{
    QWidget* w = frontWidget(screen);
    while (!isForm(w) && w->parentWidget())
        w = w->parentWidget();
    return widgetPath(w);
}
