/*
 * Runs a dialog around one TParameterList and turns a choice in it into a dialog result. Callers
 * fill the rows first, then show the box or run exec(). Mouse choices come back through the list's
 * itemSelected signal, keys through the box's own press and release handlers, and confirming goes
 * through Button1_clicked() to done(). m_weights runs parallel to the list rows, m_highlight is
 * the keyboard cursor of a multiple choice, and m_system switches look, layout and key handling
 * between the two classes.
 */
#include "widgets/tselectbox.h"

#include "core/ttranslator.h"
#include "core/util.h"
#include "core/globals.h"
#include "widgets/style_types.h"
#include "widgets/tbuttonimage.h"
#include "widgets/messageboxes.h"
#include "widgets/tlabel.h"
#include "widgets/widgetlook.h"

#include <QKeyEvent>
#include <QPointer>

// One set of pictures for each look, shared by the boxes of that look; a null pointer means the
// picture is not loaded yet.
QPixmap* TSelectBox::pmTitleSelectBox = nullptr;
QPixmap* TSelectBox::pmTextSelectBox = nullptr;
QPixmap* TSelectBox::pmButtonsSelectBox = nullptr;
QPixmap* TSystemSelectBox::pmTitleSelectBox = nullptr;
QPixmap* TSystemSelectBox::pmTextSelectBox = nullptr;
QPixmap* TSystemSelectBox::pmButtonsSelectBox = nullptr;

namespace {
constexpr int kBoxWidth = 750;
constexpr int kBoxHeight = 550;
}

TSelectBox::TSelectBox(QWidget* parent, const QString& imageDir, float scale, const QString& caption, int buttons)
    : TSelectBox(parent, imageDir, scale, caption, buttons, false)
{
}

TSelectBox::TSelectBox(QWidget* parent, const QString& imageDir, float scale, const QString& caption, int buttons,
                       bool systemLook)
    : TMessageBox(parent, imageDir, kBoxWidth, kBoxHeight, scale, buttons, 0, true)
    , lstbxItems(nullptr)
    , m_warningText(TTranslator::getInstance()->getTranslation(
          QStringLiteral("Attenzione il numero\ndi elementi selezionabili\nè stato superato")))
    , m_system(systemLook)
{
    // Rows added by InserItem() never write a weight, so they must already read 0 when typed
    // weights are summed.
    for (int& w : m_weights)
        w = 0;
    // Runs inside the constructor, where a virtual call cannot reach TSystemSelectBox. The look
    // therefore hangs on m_system, which has to be set before this call.
    build(caption);
}

TSelectBox::~TSelectBox() = default;

void TSelectBox::build(const QString& caption)
{
    init();
    setCaption(caption);

    auto S = [this](int v) { return CalculateScale(static_cast<float>(v), m_scale); };
    const int W = width();
    const tStyleSettings& style = widgetlook::style();
    lstbxItems = new TParameterList(this, "lstbxItems", S(5), m_system ? S(45) : S(40), W - S(10), S(360), 2);
    lstbxItems->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QPalette pal = lstbxItems->palette();
    pal.setColor(QPalette::Window, m_system ? style.colorBackground1 : QColor(255, 255, 255));
    lstbxItems->setPalette(pal);
    lstbxItems->setAutoFillBackground(true);
    lstbxItems->setFont(widgetlook::font(lstbxItems, QStringLiteral("Arial"), S(14), 75, false));
    lstbxItems->setSelectable(1);
    if (m_system)
        lstbxItems->setColorItems(style.colorText1, style.colorGradient4, style.colorText, style.colorBackground1);
    else
        lstbxItems->setColorItems(QColor(255, 255, 255), QColor(0, 0, 235), QColor(0, 0, 0),
                                  QColor(255, 255, 255));
    connect(lstbxItems, &TParameterList::itemSelected, this, &TSelectBox::lstbxItems_itemSelected);
}

// ---------------------------------------------------------------------------
// Filling

void TSelectBox::InserItem(const QString& text)
{
    lstbxItems->InsertSmartItem(text, text, 1);
}

void TSelectBox::InsertTypedItem(const QString& value, const QString& description, int type, int weight)
{
    lstbxItems->setItemsDimension(0.1, 0.0);
    const int row = lstbxItems->InsertSimpleItem(description, value, QString::number(type), 1);
    // A full list refuses the row, and so it has no weight either.
    if (row >= 0 && row < TParameterList::kMaxRows && row == lstbxItems->Count() - 1)
        m_weights[row] = weight;
}

QString TSelectBox::getItemType(int row) const
{
    // The type comes back as the text made from it, so type 3 reads "3". A row from InserItem()
    // gives its own text here.
    return lstbxItems->GetLongDescription(row);
}

int TSelectBox::itemWeight(int row) const
{
    return row >= 0 && row < lstbxItems->Count() ? m_weights[row] : 0;
}

void TSelectBox::setMultiSelectable(bool multiple)
{
    lstbxItems->setSelectable(multiple ? 2 : 1);
}

void TSelectBox::setMaxSelectable(int maximum)
{
    // A negative maximum switches the check off. The limit is tested when the list reports a
    // selection, so lowering it leaves earlier ticks alone.
    m_maxSelectable = maximum;
}

void TSelectBox::setItemsTyped(bool typed)
{
    m_itemsTyped = typed;
}

void TSelectBox::setSelected(int row)
{
    if (row < 0)
        row = 0;
    lstbxItems->setSelected(row);
    // Lets a row preset by the caller be confirmed at once; a single choice refuses to confirm
    // until this flag is set.
    m_selectionMade = true;
}

void TSelectBox::setActive(int row, bool active)
{
    lstbxItems->setActive(row, active);
}

int TSelectBox::count() const
{
    return lstbxItems->Count();
}

// ---------------------------------------------------------------------------
// Running and closing

int TSelectBox::exec()
{
    lstbxItems->setSelected(lstbxItems->Selected());
    setFocus();
    m_inExec = true;
    // The box can be destroyed while its event loop runs. The guard keeps the flag from being
    // written into freed memory; the answer is a local copy and can still be returned.
    const QPointer<TSelectBox> self(this);
    const int answer = TMessageBox::exec();
    if (self)
        m_inExec = false;
    return answer;
}

// The visibility test keeps a repeated show() from wiping an answer already stored in a box that
// is on screen.
void TSelectBox::setVisible(bool visible)
{
    // Only a box shown without waiting starts with the open mark.
    if (visible && !isVisible() && !m_inExec)
        QDialog::setResult(kResultOpen);
    // A multiple choice opens with its cursor on view, on the first row:
    // the rows the arrows count are the rows the cursor shows, and Space
    // ticks the row it is on.
    if (visible && m_highlight < 0 && lstbxItems && lstbxItems->Selectable() == 2 && lstbxItems->Count() > 0)
        moveCursor(0);
    TMessageBox::setVisible(visible);
}

bool TSelectBox::close(bool)
{
    return QWidget::close();
}

// Listeners hear of the answer before it is stored, so result() still gives the old value inside
// their slots. A slot may destroy the box, hence the guard before the base call. Row 0 counts as a
// confirmation: only negative results emit btnPressed1.
void TSelectBox::done(int result)
{
    QPointer<TSelectBox> self(this);
    if (result < 0)
        emit btnPressed1();
    else
        emit btnPressed0();
    if (self)
        QDialog::done(result);
}

void TSelectBox::Button1_clicked(QString)
{
    // A multiple choice has no single row to return, so it answers 0 even with nothing ticked, and
    // the caller reads the ticks from the list.
    if (lstbxItems->Selectable() != 1) {
        done(0);
        return;
    }
    if (!m_selectionMade)
        return;
    const int row = lstbxItems->Selected();
    // A row without a description is no valid answer; the box stays open.
    if (lstbxItems->GetDescription(row).isEmpty())
        return;
    done(row);
}

void TSelectBox::lstbxItems_itemSelected(int row)
{
    m_selectionMade = true;
    if (m_maxSelectable < 0)
        return;
    // The sum is rebuilt from the ticks each time, so there is no counter to keep in step. With a
    // maximum of 10, typed rows of weight 4 and 5 give 9 and pass; ticking one of weight 2 gives
    // 11 and brings the warning. Untyped rows count 1 each.
    int sum = 0;
    for (int i = 0; i < lstbxItems->Count(); ++i) {
        if (lstbxItems->isSelected(i))
            sum += m_itemsTyped ? m_weights[i] : 1;
    }
    if (sum <= m_maxSelectable)
        return;

    // The warning is this list's child: a list destroyed while it waits
    // (its screen gone) takes it along and is not touched after.
    auto warning = std::make_unique<TMessageBox>(this, m_imageDir, kBoxWidth, kBoxHeight, m_scale, 0, 0, true);
    warning->setCaption(TTranslator::getInstance()->getTranslation(QStringLiteral("Attenzione")));
    warning->setText(m_warningText, false);
    warning->moveCenterParentWidget(false);
    warning->init(true, false, true, true);
    // Takes back just the row reported now; earlier ticks stay.
    if (messagebox::ask(std::move(warning)))
        lstbxItems->deselectIt(row);
}

// ---------------------------------------------------------------------------
// Look

void TSelectBox::init()
{
    const tStyleSettings& style = widgetlook::style();
    if (style.type != 0) {
        TMessageBox::init(!m_system, true, true, true);
        return;
    }
    // Pictured skins: the three pictures are loaded once and kept.
    QPixmap*& title = m_system ? TSystemSelectBox::pmTitleSelectBox : pmTitleSelectBox;
    // These are references to the static pointers, so that applySelectBoxPictures() can fill the
    // set of the look in use.
    QPixmap*& text = m_system ? TSystemSelectBox::pmTextSelectBox : pmTextSelectBox;
    QPixmap*& buttons = m_system ? TSystemSelectBox::pmButtonsSelectBox : pmButtonsSelectBox;
    applySelectBoxPictures(title, text, buttons, !m_system);
}

void TSelectBox::resizeEvent(QResizeEvent* event)
{
    TMessageBox::resizeEvent(event);
    // build() calls init() before it creates the list, so a resize at that stage finds a null
    // pointer.
    if (lstbxItems) {
        auto S = [this](int v) { return CalculateScale(static_cast<float>(v), m_scale); };
        lstbxItems->resize(width() - S(10), height() - (m_system ? S(50) : S(120)));
    }
    init();
}

// ---------------------------------------------------------------------------
// Keys

int TSelectBox::rowsPerPage() const
{
    // Whole rows only: a height of 360 with rows of 25 gives 14. A row height of 0 gives 0 instead
    // of a division by zero.
    const int step = lstbxItems->getItemHeight();
    return step > 0 ? lstbxItems->height() / step : 0;
}

void TSelectBox::moveCursor(int row)
{
    // The old row is cleared before the new one is tested. When the cursor stays where it is, as
    // with Up on row 0, the row is cleared and then lit again.
    if (m_highlight >= 0)
        lstbxItems->highlightItem(m_highlight, false);
    m_highlight = row;
    lstbxItems->highlightItem(row, !lstbxItems->isHighlighted(row));
}

void TSelectBox::selectRow(int row)
{
    lstbxItems->setSelected(row);
}

void TSelectBox::keyPressEvent(QKeyEvent* event)
{
    // The base handler is not called, so QDialog's own reaction to Esc and Enter does not run;
    // both are handled on release.
    event->accept();
    const int n = lstbxItems->Count();
    const bool single = lstbxItems->Selectable() != 2;
    const int sel = lstbxItems->Selected();

    // Tested before the empty-list check, so an empty function menu can still be closed.
    if (m_system && event->key() == Qt::Key_F11) {
        done(-1);
        return;
    }
    if (n == 0)
        return;

    switch (event->key()) {
    case Qt::Key_Up:
        // With 5 rows and row 0 selected, Up goes to row 4 in the function menu and does nothing
        // in the plain box.
        if (single) {
            if (m_system)
                selectRow(sel <= 0 ? n - 1 : sel - 1);
            else if (sel - 1 >= 0)
                selectRow(sel - 1);
        } else {
            moveCursor(qMax(m_highlight - 1, 0));
        }
        break;
    case Qt::Key_Down:
        if (single) {
            if (m_system)
                selectRow(sel + 1 >= n ? 0 : sel + 1);
            else if (sel + 1 < n)
                selectRow(sel + 1);
        } else {
            // Without a cursor m_highlight is -1, so the first Down lands on row 0.
            moveCursor(qMin(m_highlight + 1, n - 1));
        }
        break;
    case Qt::Key_Space:
    case Qt::Key_Right:
        // The function menu ticks and confirms on release.
        if (!m_system && !single && m_highlight >= 0)
            setSelected(m_highlight);
        break;
    default:
        break;
    }
}

void TSelectBox::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    const int n = lstbxItems->Count();
    const bool single = lstbxItems->Selectable() != 2;
    const int sel = lstbxItems->Selected();
    const int P = rowsPerPage();

    // These keys come before the empty-list check so that an empty box can still be left. They
    // return at once because done() may have led to the box's destruction.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Button1_clicked(QString());
        return;
    case Qt::Key_Escape:
        if (m_system)
            done(-1);
        else if (Button2)
            Button2->Click();
        return;
    case Qt::Key_Right:
        if (m_system)
            Button1_clicked(QString());
        return;
    case Qt::Key_Space:
        if (m_system && !single && m_highlight >= 0)
            setSelected(m_highlight);
        return;
    default:
        break;
    }

    if (n == 0)
        return;
    const int from = single ? sel : m_highlight;
    int to = -1;
    switch (event->key()) {
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = n - 1;
        break;
    case Qt::Key_PageUp:
        // A page moves one row less than fits, so one row stays in view as a link. With 14 rows to
        // a page, row 20 goes up to 7 and row 5 goes down to 18; near an end the move stops at the
        // first or last row.
        to = from - P < 1 ? 0 : from - P + 1;
        break;
    case Qt::Key_PageDown:
        to = from + P >= n ? n - 1 : from + P - 1;
        break;
    default:
        return;
    }
    // from can be -1 when no row is current, which could put the target below 0.
    to = qBound(0, to, n - 1);
    if (single)
        selectRow(to);
    else
        moveCursor(to);
}

// ---------------------------------------------------------------------------

TSystemSelectBox::TSystemSelectBox(QWidget* parent, const QString& imageDir, float scale, const QString& caption)
    : TSelectBox(parent, imageDir, scale, caption, 1, true)
{
}

TSystemSelectBox::~TSystemSelectBox() = default;

int TSystemSelectBox::exec()
{
    // m_inExec stays false on this path, so the result starts as kResultOpen when the box becomes
    // visible.
    setFocus();
    return TMessageBox::exec();
}

void TSystemSelectBox::timerClock_timeout()
{
}
