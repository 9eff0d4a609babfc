// The environment builder: button bars, their items, frames and layouts made
// from the records of a UI description, and the lookups by name that the
// verbs use to reach them.

#include "shell/tbasewidget.h"
#include "shell/shelllog.h"

#include "core/globals.h"
#include "core/util.h"
#include "shell/commonarea.h"
#include "widgets/tbuttongroup.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tmovie.h"
#include "widgets/sharedpixmap.h"
#include "widgets/widgetlook.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QtDebug>

namespace {

// Pre-order search of root's descendants, children in creation order.
QObject* findDescendant(QObject* root, const QString& name)
{
    for (QObject* child : root->children()) {
        // Each child is tested before its own subtree is entered, so when names repeat, the match
        // met first in this order wins. The root itself is not tested.
        if (child->objectName() == name)
            return child;
        if (QObject* found = findDescendant(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// Moves the vertical flags of a description to where current Qt has them: top, bottom and vertical
// centre sit one bit higher there, while the four horizontal bits agree. For example 0x41, left
// and vertically centred, becomes 0x81. Passed on unchanged, 0x20 would mean top to Qt instead of
// bottom. Bits above 0x40 are dropped.
Qt::Alignment TBaseWidget::alignmentForQt(int f)
{
    int a = f & 0x0F;   // left, right, horizontal centre, justify: unchanged
    if (f & 0x10)
        a |= Qt::AlignTop;
    if (f & 0x20)
        a |= Qt::AlignBottom;
    if (f & 0x40)
        a |= Qt::AlignVCenter;
    return Qt::Alignment(a);
}

// Builds a style QFrame knows from a Qt 3 number: the low four bits are the shape, the next four
// the shadow, and higher bits are dropped. For example 0x38 has shape 8, above StyledPanel (6),
// and a sunken shadow, so it becomes 0x36; 0x46 has an unknown shadow and becomes 0x16.
int TBaseWidget::frameStyleForQt(int qt3Style)
{
    int shape = qt3Style & 0x0F;
    if (shape > QFrame::StyledPanel)
        shape = QFrame::StyledPanel;   // popup, menu bar, tool bar, line edit, tab widget, group box panels
    int shadow = qt3Style & 0xF0;
    if (shadow != 0 && shadow != QFrame::Plain && shadow != QFrame::Raised && shadow != QFrame::Sunken)
        shadow = QFrame::Plain;
    return shape | shadow;
}

// Puts the images directory just before the file name. "root/a.png" becomes strImagesPath/a.png,
// "x/y/a.png" becomes x/y/strImagesPath/a.png, and a bare "a.png" is looked for under
// strDataDirectory if that is set. The word root counts just when it is the whole directory part.
QString TBaseWidget::resolvePicture(const QString& reference) const
{
    const QString slash = QStringLiteral("/");
    const int last = reference.lastIndexOf(QLatin1Char('/'));
    if (last >= 0) {
        const QString dir = reference.left(last);
        const QString name = reference.mid(last + 1);
        if (dir == QLatin1String("root"))
            return strImagesPath + slash + name;
        return dir + slash + strImagesPath + slash + name;
    }
    if (!strDataDirectory.isEmpty())
        return strDataDirectory + slash + strImagesPath + slash + reference;
    return strImagesPath + slash + reference;
}

// ------------------------------------------------------------- bars

void TBaseWidget::readEnvList(TEnviromentList* environments, QWidget* parent)
{
    if (!environments)
        return;
    for (TEnviromentItem* env : std::as_const(*environments)) {
        const QByteArray name = env->name.toLatin1();
        const auto spacing = static_cast<unsigned short>(CalculateScale(env->spaceBetween, scalefactory));
        // A direction other than 1 counts as 0 and the alignment is held to 0..2, so stray numbers
        // of a description do not reach the enum casts.
        auto* bar = new TButtonGroup(parent, name.constData(), ButtonDirection(env->direction == 1 ? 1 : 0),
                                     ButtonAlignment(qBound(0, env->alignment, 2)), spacing, {});
        // Nested bars land in the same flat list, a parent before its children. The lookups by bar
        // name walk this list, so the earlier of two bars with one name is the one they find.
        enviromentList.append(bar);
        bar->setPostReposition(true);
        // Must come before the background: a style element is painted into a pixmap of the bar's
        // size.
        bar->setGeometry(CalculateScale(env->geometry, scalefactory));
        // Qt has no background origins: a picture always starts at the bar's
        // own corner, which is the widget origin.
        paintBarBackground(bar, env);
        bar->setVisible(env->visible);
        bar->setActionList(env->actionList);
        bar->setSetUpButtonsOnClick(env->setupButtons);
        connect(bar, &TButtonGroup::button_clicked, this, &TBaseWidget::enviroment_button_clicked);
        buildItems(bar, env);
        // Comes after buildItems, which still resizes labels and spacers once they have been
        // added.
        bar->repositionElements();
        // Child bars get this bar as parent widget, so their geometry is relative to its corner.
        if (!env->children.isEmpty())
            readEnvList(&env->children, bar);
    }
}

void TBaseWidget::paintBarBackground(TButtonGroup* bar, TEnviromentItem* env)
{
    const QString& bg = env->background;
    if (bg == QLatin1String("transparent"))
        return;
    if (bg.isEmpty()) {
        QPalette p = bar->palette();
        p.setColor(QPalette::Window, env->backgroundColor);
        bar->setPalette(p);
        // Qt does not fill a child widget with its Window colour unless this is set.
        bar->setAutoFillBackground(true);
        return;
    }
    QString element;
    const int style = bg.indexOf(QLatin1String("style("));
    // The element name lies between the brackets: in "style(Bar)" from is 6 and end is 9, which
    // gives "Bar". Without a closing bracket the rest of the text is taken.
    if (style >= 0) {
        const int from = style + 6;
        const int end = bg.indexOf(QLatin1Char(')'), from);
        element = bg.mid(from, end < 0 ? -1 : end - from);
    }
    QPixmap picture;
    if (!element.isEmpty()) {
        // A pixmap without area cannot be painted on; the picture then stays null.
        if (bar->width() > 0 && bar->height() > 0) {
            picture = QPixmap(bar->size());
            // A new pixmap has undefined content, so it is cleared before the element is painted
            // over it.
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            const QRect area(QPoint(0, 0), bar->size());
            widgetlook::style().paint(&painter, &area, tStyleSettings::getElementFromString(element));
        }
    } else {
        picture = sharedPixmap(resolvePicture(bg));
    }
    bar->setPaletteBackgroundPixmap(picture, env->smoothBackground);
    // The mask cuts the bar to the opaque part of a picture file, for painting and for mouse
    // events alike. Painted style elements are not masked.
    if (env->masked && element.isEmpty() && !picture.isNull() && picture.hasAlpha())
        bar->setMask(picture.mask());
}

void TBaseWidget::buildItems(TButtonGroup* bar, TEnviromentItem* env)
{
    for (TButtonItem* item : std::as_const(env->items)) {
        const QString path = resolvePicture(item->imageFile);
        // Compared in lower case; a type that is not image, label or movie makes a button.
        const QString type = item->type.toLower();
        TLabel* widget = nullptr;
        if (type == QLatin1String("image") || type == QLatin1String("label"))
            widget = bar->addImageLast(item->name, path, item->tooltip, item->ignoreSpaceBetween);
        else if (type == QLatin1String("movie"))
            widget = bar->addMovieLast(item->name, path, item->tooltip, item->ignoreSpaceBetween);
        else
            widget = bar->addButtonLast(item->name, path, item->tooltip, item->ignoreSpaceBetween);
        if (!widget)
            continue;

        if (type == QLatin1String("image")) {
            widget->setEnabled(item->enabled);
        } else if (type == QLatin1String("label")) {
            // The font is written as "family,size,weight,italic". In "Arial,12,75,true" the 12 is
            // scaled before use; a missing size or weight reads as 0.
            const QString& f = item->labelFont;
            const QString family = f.section(QLatin1Char(','), 0, 0);
            const int size = CalculateScale(f.section(QLatin1Char(','), 1, 1).toInt(), scalefactory);
            const int weight = f.section(QLatin1Char(','), 2, 2).toInt();
            const bool italic = stringToBool(f.section(QLatin1Char(','), 3, 3), false);
            widget->setFont(widgetlook::font(nullptr, family, size, weight, italic));
            // Sized first: a wrapped text is wrapped to the label's width.
            widget->resize(item->size);
            const QString text = elaborateText(item->labelText, true);
            if (item->wordWrap)
                widget->setText(text, item->wordWrapMargin);
            else
                widget->setText(text);
            widget->setAlignment(alignmentForQt(item->textAlignment));
            widget->setEnabled(item->enabled);
        } else if (type == QLatin1String("movie")) {
            if (auto* movie = qobject_cast<TMovie*>(widget))
                movie->frameSkip = item->frameSkip;
            widget->setEnabled(item->enabled);
        } else if (auto* button = qobject_cast<TButtonImage*>(widget)) {
            button->EnableButton(item->enabled);
            button->setCanBringedUp(item->canBringedUp);
            // Other buttons are not given the size of their record here.
            if (item->name == QLatin1String("spacer"))
                button->resize(item->size);
            if (!item->labelText.isEmpty())
                button->setCaption(item->labelText);
        }

        // The type is kept as written, so the lookups below lower it again. getButtonFromList also
        // relies on it to tell bar items from other labels.
        widget->SetType(item->type);
        // The add calls above were given the raw tooltip; this one has its macros filled in and is
        // translated.
        widget->SetTooltip(elaborateText(item->tooltip, true));
        widget->setVisible(item->visible);
        widget->setActionList(item->actionList);
        widget->setOverlapped(item->overlapped);
        widget->setCursor(item->cursor);
    }
}

// ------------------------------------------------------------- frames, layouts

void TBaseWidget::readEnvList(TEnviromentList* environments, TLayoutList* layouts, TFrameList* frames,
                              QWidget* parent)
{
    // Bars come first, because frames and layouts find their parents and widgets by name among the
    // objects that exist already.
    readEnvList(environments, parent);
    if (!layouts)
        return;

    if (frames) {
        // Made in list order, so a frame may name an earlier frame as its parent but not a later
        // one. All come before the layouts, which may own or place them.
        for (TFrameItem* f : std::as_const(*frames)) {
            auto* owner = qobject_cast<QWidget*>(getObjectFromName(this, f->parent));
            if (!owner) {
                // Without its parent a frame could never be shown; a window of
                // its own that nobody owns would only leak.
                qCWarning(lcShell, "UI description: frame %s has no parent %s", qPrintable(f->name), qPrintable(f->parent));
                continue;
            }
            auto* frame = new QFrame(owner);
            frame->setObjectName(f->name);
            frame->setFrameStyle(frameStyleForQt(f->style));
            frame->setFocusPolicy(Qt::StrongFocus);
        }
    }

    for (TLayoutItem* l : std::as_const(*layouts)) {
        QWidget* owner = qobject_cast<QWidget*>(getObjectFromName(this, l->parent));
        // Unlike a frame, a layout with an unknown parent goes to the screen itself.
        if (!owner)
            owner = this;
        QGridLayout* grid = nullptr;
        QBoxLayout* box = nullptr;
        if (l->kind == TLayoutItem::Grid) {
            grid = new QGridLayout;
            grid->setContentsMargins(l->margin, l->margin, l->margin, l->margin);
            grid->setSpacing(l->spacing);
            grid->setObjectName(l->name);
        } else if (l->kind == TLayoutItem::HBox || l->kind == TLayoutItem::VBox) {
            box = new QBoxLayout(l->kind == TLayoutItem::HBox ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
            box->setContentsMargins(l->margin, l->margin, l->margin, l->margin);
            box->setSpacing(l->spacing);
            box->setObjectName(l->name);
        } else {
            continue;
        }
        QLayout* layout = grid ? static_cast<QLayout*>(grid) : box;
        if (owner->layout()) {
            // A widget holds one layout; a second one for it has nowhere to go.
            qCWarning(lcShell, "UI description: %s already has a layout; layout %s skipped",
                     qPrintable(owner->objectName()), qPrintable(l->name));
            // The layout has no parent yet, so nothing else would free it. Its placements are
            // skipped too, and those widgets stay where they are.
            delete layout;
            continue;
        }
        owner->setLayout(layout);

        for (TWidgetItem* w : std::as_const(l->placements)) {
            auto* widget = qobject_cast<QWidget*>(getObjectFromName(this, w->name));
            // An unknown name is passed over, and a widget cannot be placed in its own layout.
            if (!widget || widget == owner)
                continue;
            reparentObject(widget, owner);
            if (grid) {
                // The end cells are inclusive: rows 1 to 3 give a span of 3, and an end before the
                // start gives 1. A negative end becomes -1, which QGridLayout takes as reaching to
                // the last row or column.
                const int rowSpan = w->toRow < 0 ? -1 : qMax(1, w->toRow - w->fromRow + 1);
                const int colSpan = w->toCol < 0 ? -1 : qMax(1, w->toCol - w->fromCol + 1);
                grid->addWidget(widget, w->fromRow, w->fromCol, rowSpan, colSpan);
            } else {
                box->addWidget(widget, 0);
            }
            // Zero or less means no limit is given, and the widget keeps the one it has.
            if (w->maxHeight > 0)
                widget->setMaximumHeight(CalculateScale(w->maxHeight, scalefactory));
            if (w->minHeight > 0)
                widget->setMinimumHeight(CalculateScale(w->minHeight, scalefactory));
            if (w->maxWidth > 0)
                widget->setMaximumWidth(CalculateScale(w->maxWidth, scalefactory));
            if (w->minWidth > 0)
                widget->setMinimumWidth(CalculateScale(w->minWidth, scalefactory));
        }
    }
}

// ------------------------------------------------------------- lookups

TButtonGroup* TBaseWidget::getEnviroment(const QString& name) const
{
    for (TButtonGroup* bar : enviromentList) {
        if (bar && bar->objectName() == name)
            return bar;
    }
    return nullptr;
}

// Follows a path step by step: "bar->ok" is cut at 3 into "bar" and "ok", and the second is
// searched below what the first found. A step that finds nothing makes the whole result null. The
// word "this" gives the screen whatever the root is.
QObject* TBaseWidget::getObjectFromName(QObject* root, const QString& path)
{
    if (!root)
        return nullptr;
    const int arrow = path.indexOf(QLatin1String("->"));
    if (arrow >= 0) {
        QObject* first = getObjectFromName(root, path.left(arrow));
        return first ? getObjectFromName(first, path.mid(arrow + 2)) : nullptr;
    }
    if (path == QLatin1String("this"))
        return this;
    return findDescendant(root, path);
}

bool TBaseWidget::reparentObject(const QString& child, const QString& newParent)
{
    auto* widget = qobject_cast<QWidget*>(getObjectFromName(this, child));
    auto* parent = qobject_cast<QWidget*>(getObjectFromName(this, newParent));
    if (!widget || !parent)
        return false;
    return reparentObject(widget, parent);
}

// Asks the named bar first and searches the object tree when no bar has that name. Once a bar
// matches, its answer is final, even if it is null. Just the second step of the path is used then:
// "bar->ok->x" asks for "ok".
QObject* TBaseWidget::getItemFromList(const QString& path)
{
    const QString arrow = QStringLiteral("->");
    const QString barName = path.section(arrow, 0, 0);
    for (TButtonGroup* bar : std::as_const(enviromentList)) {
        if (bar && bar->objectName() == barName)
            return bar->getItem(path.section(arrow, 1, 1));
    }
    return getObjectFromName(this, path);
}

TMovie* TBaseWidget::getMovieFromList(const QString& path)
{
    auto* label = qobject_cast<TLabel*>(getItemFromList(path));
    // The stored type is checked as well as the class, so both must say movie.
    if (!label || label->type().toLower() != QLatin1String("movie"))
        return nullptr;
    return qobject_cast<TMovie*>(label);
}

// Leaves buttons and text labels, which is why the result is a TLabel; callers needing a button
// must cast it.
TLabel* TBaseWidget::getButtonFromList(const QString& path)
{
    auto* label = qobject_cast<TLabel*>(getItemFromList(path));
    if (!label || label->type().isEmpty())
        return nullptr;   // not a bar item: it has no type
    const QString type = label->type().toLower();
    if (type == QLatin1String("movie") || type == QLatin1String("image"))
        return nullptr;
    return label;
}
