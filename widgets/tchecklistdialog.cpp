/*
 * Fills the text area of a message box with a scrolling column of radio buttons. An exclusive
 * button group holds the choice, and its ids are the numbers that selected(), find() and button()
 * work with. The constructor builds the list first, then places it and styles it through init().
 * setSizeLarge() repeats the last two steps, because both depend on the size.
 */
#include "widgets/tchecklistdialog.h"

#include "core/util.h"
#include "core/globals.h"
#include "widgets/style_types.h"
#include "widgets/tlabel.h"
#include "widgets/widgetlook.h"
#include "widgets/sharedpixmap.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 300;
constexpr int kHeight = 320;
constexpr int kLargeWidth = 520;
constexpr int kLargeHeight = 400;

// Plain widgets paint the Window colour and entry or list views the Base colour, so both are set.
// Without the automatic fill, a child widget would let its parent's background show through.
void whiteBackground(QWidget* w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}
}

TCheckBox::TCheckBox(QWidget* parent, const QString& imageDir, float scale, const QString& caption)
    : TMessageBox(parent, imageDir, kWidth, kHeight, scale, 1, 0, true)
{
    setCaption(caption);
    checkList = new QScrollArea(lblText);
    checkList->setObjectName(QStringLiteral("checkList"));
    checkList->setFocusPolicy(Qt::NoFocus);
    buttonGroupCheckList = new QWidget;
    buttonGroupCheckList->setObjectName(QStringLiteral("buttonGroupCheckList"));
    // The layout must be on the column before setWidget() takes it, or the column would not show
    // properly. From then on the scroll area owns the column, and with it the layout, the group
    // and the buttons.
    m_column = new QVBoxLayout(buttonGroupCheckList);
    m_column->setAlignment(Qt::AlignTop);
    m_group = new QButtonGroup(buttonGroupCheckList);
    m_group->setExclusive(true);
    checkList->setWidget(buttonGroupCheckList);
    checkList->setWidgetResizable(true);
    placeList();
    // Called here because a virtual call made in the base constructor cannot reach this class's
    // init(), which needs the list widgets to exist.
    init();
}

TCheckBox::~TCheckBox() = default;

void TCheckBox::placeList()
{
    auto S = [this](int v) { return CalculateScale(static_cast<float>(v), m_scale); };
    // A border of 5 units is left on each side: if S() returns its argument and the text area is
    // 300 x 200, the list is 290 x 190 at (5, 5). Call this after each change of the text area's
    // size.
    checkList->setGeometry(S(5), S(5), lblText->width() - 2 * S(5), lblText->height() - 2 * S(5));
}

void TCheckBox::init()
{
    // The three pictures below are used only by the large box in style type 0; every other case
    // takes the base class's look.
    if (!m_large || widgetlook::style().type != 0) {
        TMessageBox::init(true, true, true, true);
    } else {
        setTitlePixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_at-t") + imageType));
        setTextPixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_at-s") + imageType));
        setButtonAreaPixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_at-bp1") + imageType));
    }
    // Done last on both paths, so the list is white whatever look was chosen. The viewport is a
    // widget of its own and needs its own palette.
    whiteBackground(checkList);
    whiteBackground(checkList->viewport());
    whiteBackground(buttonGroupCheckList);
}

void TCheckBox::addItem(const QString& text)
{
    auto S = [this](int v) { return CalculateScale(static_cast<float>(v), m_scale); };
    auto* button = new QRadioButton(text, buttonGroupCheckList);
    whiteBackground(button);
    widgetlook::applyFont(button, QStringLiteral("Arial"), S(18), 75, false);
    // The count before the addition is the new id, so the first button gets 0 and the third gets
    // 2. Taking single buttons out of the group would break this numbering.
    m_group->addButton(button, m_group->buttons().size());
    m_column->addWidget(button);
    button->show();
    if (m_group->buttons().size() == 1)
        button->setFocus();
}

void TCheckBox::setSelected(int id)
{
    // An unknown id leaves the choice and the focus as they are. Checking a button unchecks the
    // former one, as the group is exclusive.
    if (QRadioButton* b = button(id)) {
        b->setChecked(true);
        b->setFocus();
    }
}

int TCheckBox::selected() const
{
    return m_group->checkedId();
}

int TCheckBox::find(const QString& text) const
{
    for (QAbstractButton* b : m_group->buttons())
        if (b->text() == text)
            return m_group->id(b);
    return -1;
}

int TCheckBox::count() const
{
    return int(m_group->buttons().size());
}

QRadioButton* TCheckBox::button(int id) const
{
    return qobject_cast<QRadioButton*>(m_group->button(id));
}

void TCheckBox::setSizeLarge(bool large)
{
    auto S = [this](int v) { return CalculateScale(static_cast<float>(v), m_scale); };
    m_large = large;
    const int w = S(large ? kLargeWidth : kWidth);
    const int h = S(large ? kLargeHeight : kHeight);
    // Equal minimum and maximum fix the size, so the limits have to change before resize() can
    // take effect.
    setMinimumSize(w, h);
    setMaximumSize(w, h);
    resize(w, h);
    layoutAreas();
    // Set after layoutAreas() so that this geometry stands, and before placeList(), which reads
    // it. If S() returns its argument, the large text area is 520 x 280 at y 40, with 80 left
    // below it.
    lblText->setGeometry(0, S(40), w, h - S(120));
    placeList();
    moveCenterParentWidget(false);
    // The background pictures depend on m_large, so they are chosen again.
    init();
}
