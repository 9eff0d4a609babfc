/*
 * Builds a bar of child widgets and lays them out in a row or column. An add call makes or finds
 * the widget, wraps it in a record that sets its place in the order, and lays the bar out again
 * unless that is postponed. Clicks of the items arrive by name in one slot, which looks the widget
 * up, emits button_clicked and, if the receiver answers so, can bring the other buttons up. Layout
 * works from the current sizes, so repositionElements() has to be called again after the bar or an
 * item changes size.
 */
#include "widgets/tbuttongroup.h"

#include "core/util.h"
#include "core/globals.h"
#include "widgets/sharedpixmap.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tmovie.h"

#include <QImage>
#include <QPointer>

namespace {
constexpr unsigned int kFrameGap = 4;

int layoutModeFor(ButtonDirection direction, ButtonAlignment alignment)
{
    // Rows are the directions, columns left, right and centre: a vertical centred bar gets
    // modes[1][2] = 5. repositionElements() takes 0, 1 and 4 as horizontal.
    static const int modes[2][3] = {{0, 1, 4}, {2, 3, 5}};
    const int d = direction == VerticalDirection ? 1 : 0;
    const int a = alignment == CenterAlignment ? 2 : (alignment == RightAlignment ? 1 : 0);
    return modes[d][a];
}
}

TButtonGroup::TButtonGroup(QWidget* parent, const char* name, ButtonDirection direction,
                           ButtonAlignment alignment, unsigned short spacing, Qt::WindowFlags f)
    : QWidget(parent, f)
    , m_layoutMode(layoutModeFor(direction, alignment))
    , m_direction(direction)
    , m_alignment(alignment)
    , m_spacing(spacing)
    , m_setUpButtonsOnClick(false)
    , m_postReposition(false)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

TButtonGroup::~TButtonGroup()
{
    // Only the records are freed here; the widgets go with the bar as its children.
    qDeleteAll(m_items);
    m_items.clear();
}

// Sees recorded items only: a widget that was allocated but not added, or whose record was
// deleted, is not found.
TLabel* TButtonGroup::findWidget(const QString& name) const
{
    for (TButtonGroupItem* item : m_items)
        if (item->widget && item->widget->objectName() == name)
            return item->widget;
    return nullptr;
}

void TButtonGroup::addRecord(TLabel* widget, const QString& text, bool ignoreSpaceBetween, bool first)
{
    // Null comes from an allocate call whose name already belongs to an item of another class; the
    // add call then changes nothing and returns null.
    if (!widget)
        return;
    auto* record = new TButtonGroupItem(widget, text, ignoreSpaceBetween);
    if (first)
        m_items.prepend(record);
    else
        m_items.append(record);
    // With postponed layout the caller adds its items and then calls repositionElements() once
    // itself.
    if (!m_postReposition)
        repositionElements();
}

// Returns a button without recording it; the add methods do that. A name already in the bar,
// spacers aside, gives the existing widget, or null if that is no TButtonImage.
TButtonImage* TButtonGroup::allocateButton(const QString& name, const QString& imageFile)
{
    TButtonImage* button = nullptr;
    if (name.toLower() == QLatin1String("spacer")) {
        int n = 1;
        // Takes the lowest free number, so with spacer1 and spacer3 in the bar the next is
        // spacer2.
        while (findWidget(QStringLiteral("spacer%1").arg(n)))
            ++n;
        const QByteArray spacerName = QStringLiteral("spacer%1").arg(n).toLatin1();
        button = new TButtonImage(this, QString(), kFrameGap, spacerName.constData());
        // A transparent block of 60 x 60 design units.
        const int side = CalculateScale(60, scalefactory);
        // Wide enough for three frames and the gap that SetBgImage() cuts apart: a side of 60
        // gives 184, and (184 - 4) / 3 is 60 again.
        QImage strip(3 * side + static_cast<int>(kFrameGap), side, QImage::Format_ARGB32);
        strip.fill(Qt::transparent);
        button->SetBgImage(strip);
    } else {
        if (TLabel* existing = findWidget(name))
            return qobject_cast<TButtonImage*>(existing);
        const QByteArray objectName = name.toLatin1();
        button = new TButtonImage(this, imageFile, kFrameGap, objectName.constData());
    }
    button->show();
    // Reached by new buttons only, so a repeated name does not connect twice and report each click
    // double.
    connect(button, &TButtonImage::btnPressedX, this, &TButtonGroup::button_btnPressedX);
    return button;
}

TLabel* TButtonGroup::allocateImage(const QString& name, const QString& imageFile)
{
    if (TLabel* existing = findWidget(name))
        return existing;
    const QByteArray objectName = name.toLatin1();
    auto* label = new TLabel(this, objectName.constData(), {}, 0);
    // No background of its own: transparent parts show the bar.
    const QPixmap picture = sharedPixmap(imageFile);
    label->setPixmap(picture);
    label->resize(picture.size());
    label->show();
    connect(label, qOverload<QString>(&TLabel::clicked), this, &TButtonGroup::button_btnPressedX);
    return label;
}

TMovie* TButtonGroup::allocateMovie(const QString& name, const QString& movieFile)
{
    if (TLabel* existing = findWidget(name))
        return qobject_cast<TMovie*>(existing);
    const QByteArray objectName = name.toLatin1();
    auto* movie = new TMovie(movieFile, this, objectName.constData());
    movie->show();
    connect(movie, qOverload<QString>(&TLabel::clicked), this, &TButtonGroup::button_btnPressedX);
    return movie;
}

TButtonImage* TButtonGroup::addButtonLast(const QString& name, const QString& imageFile,
                                          const QString& text, bool ignoreSpaceBetween)
{
    TButtonImage* button = allocateButton(name, imageFile);
    addRecord(button, text, ignoreSpaceBetween, false);
    return button;
}

TButtonImage* TButtonGroup::addButtonFirst(const QString& name, const QString& imageFile,
                                           const QString& text, bool ignoreSpaceBetween)
{
    TButtonImage* button = allocateButton(name, imageFile);
    addRecord(button, text, ignoreSpaceBetween, true);
    return button;
}

TLabel* TButtonGroup::addImageLast(const QString& name, const QString& imageFile,
                                   const QString& text, bool ignoreSpaceBetween)
{
    TLabel* label = allocateImage(name, imageFile);
    addRecord(label, text, ignoreSpaceBetween, false);
    return label;
}

TLabel* TButtonGroup::addImageFirst(const QString& name, const QString& imageFile,
                                    const QString& text, bool ignoreSpaceBetween)
{
    TLabel* label = allocateImage(name, imageFile);
    addRecord(label, text, ignoreSpaceBetween, true);
    return label;
}

TMovie* TButtonGroup::addMovieLast(const QString& name, const QString& movieFile,
                                   const QString& text, bool ignoreSpaceBetween)
{
    TMovie* movie = allocateMovie(name, movieFile);
    if (movie) {
        // The size has to be set before addRecord(), whose layout reads it.
        const QSize size = movie->stillPicture.size();
        if (!size.isEmpty())
            movie->resize(size);
    }
    addRecord(movie, text, ignoreSpaceBetween, false);
    return movie;
}

TMovie* TButtonGroup::addMovieFirst(const QString& name, const QString& movieFile,
                                    const QString& text, bool ignoreSpaceBetween)
{
    TMovie* movie = allocateMovie(name, movieFile);
    addRecord(movie, text, ignoreSpaceBetween, true);
    return movie;
}

TButtonImage* TButtonGroup::addSpacerLast(bool ignoreSpaceBetween)
{
    return addButtonLast(QStringLiteral("spacer"), QString(), QString(), ignoreSpaceBetween);
}

TButtonImage* TButtonGroup::addSpacerFirst(bool ignoreSpaceBetween)
{
    return addButtonFirst(QStringLiteral("spacer"), QString(), QString(), ignoreSpaceBetween);
}

TButtonGroupItem* TButtonGroup::getGroupItem(int index) const
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.at(index);
}

TButtonGroupItem* TButtonGroup::getGroupItem(const QString& name) const
{
    for (TButtonGroupItem* item : m_items)
        if (item->widget && item->widget->objectName() == name)
            return item;
    return nullptr;
}

TLabel* TButtonGroup::getItem(int index) const
{
    TButtonGroupItem* item = getGroupItem(index);
    return item ? item->widget : nullptr;
}

TLabel* TButtonGroup::getItem(const QString& name) const
{
    TButtonGroupItem* item = getGroupItem(name);
    return item ? item->widget : nullptr;
}

TLabel* TButtonGroup::getItemInverse(int i) const
{
    // 0 is the last item. With three items, 3 turns into index -1, for which getGroupItem()
    // answers null.
    return getItem(m_items.size() - i - 1);
}

int TButtonGroup::getItemPosition(const QString& name) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i)->widget && m_items.at(i)->widget->objectName() == name)
            return i;
    return -1;
}

void TButtonGroup::deleteItem(unsigned int index)
{
    if (index >= static_cast<unsigned int>(m_items.size()))
        return;
    if (m_items.at(static_cast<int>(index))->widget) {
        // The widget stays a child of the bar, where it was.
        delete m_items.takeAt(static_cast<int>(index));
    }
    repositionElements();
}

void TButtonGroup::deleteItem(const QString& name)
{
    const int position = getItemPosition(name);
    if (position >= 0)
        deleteItem(static_cast<unsigned int>(position));
}

void TButtonGroup::setStatusToAllButtons(const QString& status, const QString& exceptName)
{
    for (TButtonGroupItem* item : m_items) {
        TLabel* w = item->widget;
        if (!w || w->objectName() == exceptName)
            continue;
        const QString t = w->type().toLower();
        if (t == QLatin1String("image") || t == QLatin1String("movie"))
            continue;
        auto* button = qobject_cast<TButtonImage*>(w);
        // A disabled button ignores SetStatus(), so its old status comes back when it is enabled.
        if (button && button->canBringedUp())
            button->SetStatus(status);
    }
}

void TButtonGroup::setPaletteBackgroundPixmap(const QPixmap& picture, bool smooth)
{
    if (picture.isNull())
        return;
    // Stretched to the size of this moment; after a resize the call has to be repeated for the
    // picture to fit.
    const QPixmap shown = smooth ? picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 : picture;
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(shown));
    setPalette(pal);
    setAutoFillBackground(true);
    update();
}

void TButtonGroup::button_btnPressedX(QString name)
{
    TLabel* widget = findWidget(name);
    if (!widget)
        return;
    bool handled = false;
    QPointer<TButtonGroup> self(this);
    QPointer<TLabel> item(widget);
    // The receiver sets the flag through a pointer to a local variable, so it must be connected
    // directly and must not keep the pointer.
    emit button_clicked(widget, &handled);
    // The handler may have closed the form that holds this bar.
    if (!self || !item)
        return;
    const QString t = widget->type();
    // These four types leave their neighbours alone. For another, such as RADIO, a handled click
    // raises the buttons that allow it, except the one clicked.
    const bool plain = t == QLatin1String("BUTTON") || t == QLatin1String("TOGGLE")
                    || t == QLatin1String("MOVIE") || t == QLatin1String("IMAGE");
    if (handled && !plain && m_setUpButtonsOnClick)
        setStatusToAllButtons(QStringLiteral("UP"), name);
}

void TButtonGroup::repositionElements()
{
    const int n = m_items.size();
    // Also keeps the backward walk below from asking for item -1.
    if (n == 0)
        return;
    const bool horizontal = m_layoutMode == 0 || m_layoutMode == 1 || m_layoutMode == 4;
    const int s = m_spacing;
    const int mainSize = horizontal ? width() : height();
    const int crossSize = horizontal ? height() : width();

    auto itemSize = [&](int i) {
        TLabel* w = m_items.at(i)->widget;
        return w ? (horizontal ? w->width() : w->height()) : 0;
    };
    auto ignores = [&](int i) { return m_items.at(i)->ignoreSpaceBetween; };
    auto overlapped = [&](int i) {
        TLabel* w = m_items.at(i)->widget;
        return w && w->getOverlapped();
    };
    auto place = [&](int i, int mainPos) {
        TLabel* w = m_items.at(i)->widget;
        if (!w)
            return;
        // Centres the item across the bar; one thicker than the bar sticks out evenly, as (30 -
        // 40) / 2 = -5.
        const int cross = (crossSize - (horizontal ? w->height() : w->width())) / 2;
        if (horizontal)
            w->move(mainPos, cross);
        else
            w->move(cross, mainPos);
    };
    auto placeForward = [&](int start) {
        int offset = 0;
        for (int i = 0; i < n; ++i) {
            // A touching item gives up the spacing before it, and the next one that keeps its
            // spacing gets it back. With spacing 10 and items of 40, start 10 puts A at 10, a
            // touching B at 50 and C at 110, where C would stand anyway.
            if (ignores(i))
                offset -= s;
            else if (i > 0 && ignores(i - 1))
                offset += s;
            place(i, start + offset);
            // An overlapped item does not move the offset on, so the next one is placed over it.
            if (!overlapped(i))
                offset += itemSize(i) + s;
        }
    };

    switch (m_layoutMode) {
    case 0:
    case 2:
        placeForward(s);
        break;
    case 4:
    case 5: {
        int total = 0;
        for (int i = 0; i < n; ++i) {
            total += itemSize(i);
            if (overlapped(i)) {
                if (i != n - 1 && ignores(i))
                    total -= s;
            } else if (!(i == n - 1 && ignores(i))) {
                total += s;
            }
        }
        // Two items of 40 with spacing 10 give a total of 100, the spacing after the last
        // included; in a bar of 300 they stand at 100 and 150.
        placeForward((mainSize - total) / 2);
        break;
    }
    case 1:
    case 3: {
        const int end = mainSize - s;
        // The offset runs from the end back to an item's near edge, so it starts with the last
        // item's size: a bar of 300, spacing 10 and a last item of 40 put it at 290 - 40 = 250.
        int offset = itemSize(n - 1);
        for (int i = n - 1; i >= 0; --i) {
            if (ignores(i))
                offset -= s;
            else if (i > 0 && ignores(i - 1))
                offset += s;
            place(i, end - offset);
            if (!overlapped(i))
                offset += itemSize(i) + s;
        }
        break;
    }
    default:
        break;
    }
}
