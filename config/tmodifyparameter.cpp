/*
 * Edits one parameter value in a message box, with a control suited to its type: text field, check
 * box, radio buttons or list. The field holds the value even while hidden; the other controls
 * write into it, and its textChanged handler checks the text and brings them in line. Type,
 * default and choices have to be set before the current value, because that handler reads them.
 * The box's keys act on release through a table, except that arrows toggle a boolean on the press.
 * Accepting ends the dialog with 1, cancelling with 0.
 */
#include "config/tmodifyparameter.h"

#include "core/globals.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "widgets/sharedpixmap.h"
#include "widgets/style_types.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tlineedit.h"
#include "widgets/widgetlook.h"

#include <QBitmap>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr int kEditorWidth = 560;
constexpr int kEditorHeight = 520;

// A word's position is cast to tModifyParameterType, so the words must keep the order of that
// enum: "bool" at index 1 becomes the enumerator with value 1. A new type needs its word at the
// matching place and a larger array size.
const std::array<const char*, 16> kTypeWords = {
    "text", "bool", "int", "float", "date", "time", "password", "list", "listconfig",
    "separator", "sectionlist", "section", "serialport", "ip", "utf8", "color"};

void editorWhite(QWidget* w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// A label transparent to its parent's background, as the base's areas are.
void editorTransparent(QWidget* w)
{
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setAutoFillBackground(false);
}

void editorPicture(TLabel* label, const QString& file)
{
    const QPixmap picture = sharedPixmap(file);
    if (picture.isNull())
        return;
    label->setPixmap(picture);
    if (picture.hasAlpha())
        label->setMask(picture.mask());
}

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

bool editorChoiceGroupType(tModifyParameterType type)
{
    return type == eParamList || type == eParamSectionList || type == eParamSerialPort;
}

} // namespace

TModifyParameter::TModifyParameter(QWidget* parent, const QString& imagesDir, float scale)
    : TMessageBox(parent, imagesDir, kEditorWidth, kEditorHeight, scale, 2, 0, true)
{
    setObjectName(QStringLiteral("TModifyParameter"));
    if (Button3)
        Button3->SetBgImage(imagesDir + QStringLiteral("/prip.png"));

    lblParameterName = new TLabel(lblText, "lblParameterName");
    editorTransparent(lblParameterName);
    widgetlook::applyFont(lblParameterName, QStringLiteral("Arial"), S(14), 50, false);
    lblParameterName->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    lblPassword = new TLabel(this, "lblPassword");
    editorPicture(lblPassword, imagesDir + QStringLiteral("/logon") + imageType);
    lblPassword->hide();
    lblSerial = new TLabel(lblText, "lblSerial");
    editorPicture(lblSerial, imagesDir + QStringLiteral("/serialports/all") + imageType);
    lblSerial->hide();

    leParameterValue = new TLineEdit(lblText, "leParameterValue");
    // The field takes the releases of the keys it edits with; the box's own
    // keys are taken from it first.
    leParameterValue->installEventFilter(this);
    widgetlook::applyFont(leParameterValue, QStringLiteral("Arial"), S(14), 50, false);
    chkBooleanParameterValue = new QCheckBox(lblText);
    chkBooleanParameterValue->setObjectName(QStringLiteral("chkBooleanParameterValue"));
    editorTransparent(chkBooleanParameterValue);
    widgetlook::applyFont(chkBooleanParameterValue, QStringLiteral("Arial"), S(14), 50, false);
    chkBooleanParameterValue->hide();
    // The check box would move the keyboard on the arrows' press.
    chkBooleanParameterValue->installEventFilter(this);
    m_pLstbxConfigurationList = new QListWidget(lblText);
    m_pLstbxConfigurationList->setObjectName(QStringLiteral("m_pLstbxConfigurationList"));
    widgetlook::applyFont(m_pLstbxConfigurationList, QStringLiteral("Arial"), S(14), 50, false);
    m_pLstbxConfigurationList->hide();

    checkList = new QScrollArea(lblText);
    checkList->setObjectName(QStringLiteral("checkList"));
    checkList->setFocusPolicy(Qt::NoFocus);
    checkList->setGeometry(S(5), S(5), S(300) - 2 * S(5), S(200) - 2 * S(5));
    buttonGroupCheckList = new QWidget;
    buttonGroupCheckList->setObjectName(QStringLiteral("buttonGroupCheckList"));
    m_choiceColumn = new QVBoxLayout(buttonGroupCheckList);
    m_choiceColumn->setAlignment(Qt::AlignTop);
    m_choiceGroup = new QButtonGroup(buttonGroupCheckList);
    m_choiceGroup->setExclusive(true);
    checkList->setWidget(buttonGroupCheckList);
    checkList->setWidgetResizable(true);
    checkList->hide();

    lblParameterName->setGeometry(S(25), S(50), S(250), lblParameterName->fontMetrics().height());

    // Needs the controls created above, which it shows, hides and places. It runs before the
    // connections below, so this first set-up calls none of their handlers.
    init();

    // Placed after init because it hangs two pixels below the name label, whose final position
    // init has just set.
    m_pLstbxConfigurationList->setGeometry(S(4), lblParameterName->y() + lblParameterName->height() + 2, S(292),
                                           S(123));

    connect(leParameterValue, &QLineEdit::textChanged, this, &TModifyParameter::leParameterValue_textChanged);
    connect(chkBooleanParameterValue, &QCheckBox::toggled, this, &TModifyParameter::chkBooleanParameterValue_toggled);
    connect(m_choiceGroup, &QButtonGroup::idClicked, this, &TModifyParameter::btngrpCheckList_Clicked);
    connect(m_pLstbxConfigurationList, &QListWidget::itemClicked, this,
            &TModifyParameter::lstbxConfigurationList_clicked);
}

TModifyParameter::~TModifyParameter() = default;

int TModifyParameter::S(int value) const
{
    return CalculateScale(static_cast<float>(value), m_scale);
}

tModifyParameterType TModifyParameter::getParameterTypeFromString(const QString& word)
{
    const QString lower = word.toLower();
    for (std::size_t i = 0; i < kTypeWords.size(); ++i)
        if (lower == QLatin1String(kTypeWords[i]))
            return static_cast<tModifyParameterType>(i);
    return eParamUnknown;
}

void TModifyParameter::showControls()
{
    auto show = [this](bool field, bool check, bool view, bool list) {
        leParameterValue->setVisible(field);
        chkBooleanParameterValue->setVisible(check);
        checkList->setVisible(view);
        m_pLstbxConfigurationList->setVisible(list);
    };
    switch (m_type) {
    case eParamText:
    case eParamInt:
    case eParamFloat:
    case eParamDate:
    case eParamTime:
    case eParamPassword:
    case eParamIp:
    case eParamUtf8:
        show(true, false, false, false);
        break;
    case eParamBool:
        show(false, true, false, false);
        break;
    case eParamList:
    case eParamSectionList:
    case eParamSerialPort:
        show(false, false, true, false);
        break;
    case eParamListConfig:
        show(false, false, false, true);
        break;
    default:
        // Separators, sections, colours and unknown words keep what is shown.
        break;
    }
}

void TModifyParameter::init()
{
    m_designWidth = kEditorWidth;
    m_designHeight = kEditorHeight;
    showControls();

    // Equal minimum and maximum fix the size. The position is read before and put back after, so a
    // change of type leaves the box where it stood.
    const QPoint at = pos();
    setMinimumSize(S(kEditorWidth), S(kEditorHeight));
    setMaximumSize(S(kEditorWidth), S(kEditorHeight));
    resize(S(kEditorWidth), S(kEditorHeight));
    move(at);
    layoutAreas();
    // The base lays out its areas and paints them; the editor's own pictures
    // then replace the painted ones.
    TMessageBox::init(true, true, true, true);
    if (widgetlook::style().type == 0) {
        setTitlePixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_mcv-t.png")));
        setTextPixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_mcv-s.png")));
        setButtonAreaPixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_mcv-bp.png")));
    }

    const int nameHeight = lblParameterName->fontMetrics().height();
    lblParameterName->setGeometry(S(25), S(50), S(510), nameHeight);
    leParameterValue->setGeometry(S(25), S(120), S(510),
                                  leParameterValue->fontMetrics().height() + 4 * leParameterValue->lineWidth());
    chkBooleanParameterValue->setGeometry(S(70), S(120), S(420), chkBooleanParameterValue->fontMetrics().height());

    if (m_type == eParamPassword) {
        // The icon is centred: half of 518 is 259, and 259 plus half of its width of 42 is 280,
        // the middle of the 560 wide design.
        lblPassword->setGeometry(S(518) / 2, S(46), S(42), S(42));
        lblPassword->show();
    } else {
        lblPassword->hide();
    }

    if (m_type == eParamSerialPort) {
        // The choice view is stretched to the height of the text area, so lblText must already
        // have its size. The serial picture is placed from the view's new geometry and has to come
        // second.
        checkList->setGeometry(checkList->x(), checkList->y(), checkList->width(), lblText->height() - 2 * S(5));
        lblSerial->setGeometry(checkList->x() + checkList->width() + S(5), checkList->y(), S(250),
                               checkList->height());
        lblSerial->show();
        lblParameterName->hide();
    } else {
        lblSerial->hide();
        lblParameterName->show();
    }


    editorWhite(checkList);
    editorWhite(checkList->viewport());
    editorWhite(buttonGroupCheckList);
}

void TModifyParameter::setParameterType(tModifyParameterType type)
{
    setInputPassword(type == eParamPassword);
    // A new layout is needed only for a new type. The value is not checked again here, so
    // setCurrentParameterValue has to follow a change of type.
    if (type != m_type) {
        m_type = type;
        init();
    }
}

void TModifyParameter::setInputPassword(bool on)
{
    if (Button2)
        Button2->setVisible(!on);
    lblPassword->setVisible(on);
    leParameterValue->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

void TModifyParameter::setLabelText(const QString& text)
{
    lblParameterName->setText(text);
}

void TModifyParameter::setDefaultParameterValue(const QString& value)
{
    // Used by Button3, for input that does not parse and for the colour of the choice buttons. The
    // value shown is not touched, and existing buttons keep their colour until the next
    // insertListValues, so the default is set before the list.
    m_default = value;
}

void TModifyParameter::setCurrentParameterValue(const QString& value)
{
    // The handler is run by hand because type, default or choices may have changed while the text
    // did not. An empty value for a boolean equals a still empty field, and only this call turns
    // it into the default.
    if (leParameterValue->text() == value)
        leParameterValue_textChanged(value); // textChanged is not emitted for the same text
    else
        leParameterValue->setText(value);
}

QString TModifyParameter::getParameterValue() const
{
    return leParameterValue->text();
}

void TModifyParameter::setConfigurationList(const QString& list)
{
    insertListValues(list);
}

void TModifyParameter::insertListValues(const QString& list)
{
    if (editorChoiceGroupType(m_type)) {
        bool ok = false;
        const QStringList choices = configlist::entries(list, &ok);
        if (!ok)
            return;
        for (int i = 0; i < choices.size(); ++i) {
            // Button ids equal positions in the list, so a button is reused for the new choice at
            // its position. getSectionValue relies on the same numbering.
            auto* button = qobject_cast<QRadioButton*>(m_choiceGroup->button(i));
            if (!button) {
                button = new QRadioButton(buttonGroupCheckList);
                editorWhite(button);
                widgetlook::applyFont(button, QStringLiteral("Arial"), S(18), 75, false);
                m_choiceGroup->addButton(button, i);
                m_choiceColumn->addWidget(button);
                button->show();
            }
            button->setText(choices.at(i));
            QPalette pal = button->palette();
            pal.setColor(QPalette::WindowText, choices.at(i) == m_default ? Qt::black : Qt::blue);
            pal.setColor(QPalette::ButtonText, pal.color(QPalette::WindowText));
            button->setPalette(pal);
        }
        // The loop runs over a copy of the group's list, so removing buttons does not disturb it.
        // When the choices shrink from 5 to 3, ids 3 and 4 go; deleting a button also takes it out
        // of the layout.
        const QList<QAbstractButton*> buttons = m_choiceGroup->buttons();
        for (QAbstractButton* b : buttons) {
            if (m_choiceGroup->id(b) >= choices.size()) {
                m_choiceGroup->removeButton(b);
                delete b;
            }
        }
        return;
    }
    m_pLstbxConfigurationList->clear();
    const QStringList pieces = list.split(QLatin1Char(';'));
    for (const QString& piece : pieces) {
        // The first empty piece ends the list: "a;b;;c" gives the rows a and b, and a trailing
        // semicolon adds no blank row.
        if (piece.isEmpty())
            break;
        m_pLstbxConfigurationList->addItem(piece);
    }
}

void TModifyParameter::setSectionList(const QString& list)
{
    // Entry i is the value behind the button with id i, so this list must have the same order as
    // the choices.
    m_sectionValues = configlist::entries(list);
}

QString TModifyParameter::getSectionValue() const
{
    const int id = m_choiceGroup->checkedId();
    // checkedId is -1 while no button is checked, and there may be fewer values than choices; both
    // cases give an empty string.
    if (id < 0 || id >= m_sectionValues.size())
        return QString();
    return m_sectionValues.at(id);
}

void TModifyParameter::setBooleanShown(bool on)
{
    chkBooleanParameterValue->setText(translated(on ? "vero" : "falso"));
    // A change here emits toggled, which writes "true" or "false" into the field; that is how
    // toggleBoolean changes the value. The caption is only the translated word and is not read
    // back.
    if (chkBooleanParameterValue->isChecked() != on)
        chkBooleanParameterValue->setChecked(on);
}

void TModifyParameter::leParameterValue_textChanged(const QString& text)
{
    // The cases below write to the field themselves, and with the connection in place each setText
    // would enter this method again. Every case must leave with break: a return would skip the
    // reconnection at the end, and later input would go unchecked.
    disconnect(leParameterValue, &QLineEdit::textChanged, this, &TModifyParameter::leParameterValue_textChanged);
    switch (m_type) {
    case eParamBool: {
        QString value = text;
        const QString lower = text.toLower();
        // One letter is enough: "t" becomes "true" and "F" becomes "false". Other text, the empty
        // one too, becomes the default.
        if (lower == QLatin1String("t") || lower == QLatin1String("true"))
            value = QStringLiteral("true");
        else if (lower == QLatin1String("f") || lower == QLatin1String("false"))
            value = QStringLiteral("false");
        else
            value = m_default;
        if (value != text)
            leParameterValue->setText(value);
        leParameterValue->selectAll();
        setBooleanShown(value == QLatin1String("true"));
        break;
    }
    case eParamInt: {
        bool ok = false;
        // Parsed as a 64-bit number: "12x" or a number beyond that range is replaced by the
        // default, while an empty field is allowed so that it can be cleared.
        text.toLongLong(&ok, 10);
        if (!text.isEmpty() && !ok)
            leParameterValue->setText(m_default);
        break;
    }
    case eParamFloat: {
        bool ok = false;
        text.toDouble(&ok);
        if (!text.isEmpty() && !ok)
            leParameterValue->setText(m_default);
        break;
    }
    case eParamList:
    case eParamSectionList:
    case eParamSerialPort: {
        // Exclusive groups refuse to uncheck their checked button.
        m_choiceGroup->setExclusive(false);
        // A text that matches no choice leaves all buttons unchecked. setChecked does not emit
        // idClicked, so btngrpCheckList_Clicked is not called from here.
        for (QAbstractButton* b : m_choiceGroup->buttons())
            b->setChecked(b->text().compare(text, Qt::CaseInsensitive) == 0);
        m_choiceGroup->setExclusive(true);
        break;
    }
    case eParamListConfig: {
        // Row 0 becomes current when no row has exactly this text. Setting the current row emits
        // no itemClicked, so the field keeps its own text.
        int row = 0;
        for (int i = 0; i < m_pLstbxConfigurationList->count(); ++i) {
            if (m_pLstbxConfigurationList->item(i)->text() == text) {
                row = i;
                break;
            }
        }
        if (m_pLstbxConfigurationList->count() > 0)
            m_pLstbxConfigurationList->setCurrentRow(row);
        break;
    }
    default:
        break;
    }
    connect(leParameterValue, &QLineEdit::textChanged, this, &TModifyParameter::leParameterValue_textChanged);
}

void TModifyParameter::chkBooleanParameterValue_toggled(bool on)
{
    // Writes the untranslated words that the textChanged handler and toggleBoolean compare with.
    // That handler then calls setBooleanShown with the state the check box already has, so the
    // round ends there.
    leParameterValue->setText(on ? QStringLiteral("true") : QStringLiteral("false"));
}

void TModifyParameter::btngrpCheckList_Clicked(int id)
{
    if (QAbstractButton* b = m_choiceGroup->button(id))
        leParameterValue->setText(b->text());
}

void TModifyParameter::lstbxConfigurationList_clicked(QListWidgetItem* item)
{
    if (item)
        leParameterValue->setText(item->text());
}

void TModifyParameter::virtualKeyboard_textChanged(const QString& text)
{
    // Takes the same path as typing, so text that fails the check of its type is replaced in the
    // field.
    leParameterValue->setText(text);
}

void TModifyParameter::virtualKeyboard_cursorMoved(int position)
{
    leParameterValue->setCursorPosition(position);
}

void TModifyParameter::virtualKeyboard_enterPressed()
{
    done(1);
}

void TModifyParameter::virtualNumericKeyboard_textChanged(const QString& text)
{
    virtualKeyboard_textChanged(text);
}

void TModifyParameter::virtualNumericKeyboard_cursorMoved(int position)
{
    virtualKeyboard_cursorMoved(position);
}

void TModifyParameter::virtualNumericKeyboard_enterPressed()
{
    virtualKeyboard_enterPressed();
}

void TModifyParameter::Button1_clicked(QString)
{
    done(1);
}

void TModifyParameter::Button2_clicked(QString)
{
    done(0);
}

void TModifyParameter::Button3_clicked(QString)
{
    // Not a plain setText, so that the other controls are brought in line even when the field
    // already holds the default.
    setCurrentParameterValue(m_default);
}

// ---------------------------------------------------------------------------
// Keys

const std::map<int, TModifyParameter::KeyHandler>& TModifyParameter::keyTable()
{
    static const std::map<int, KeyHandler> table = {
        {Qt::Key_Return, &TModifyParameter::keyAccept},
        {Qt::Key_Enter, &TModifyParameter::keyAccept},
        {Qt::Key_F11, &TModifyParameter::keyDefault},
        {Qt::Key_Escape, &TModifyParameter::keyCancel},
        {Qt::Key_Up, &TModifyParameter::keyUpDown},
        {Qt::Key_Down, &TModifyParameter::keyUpDown},
    };
    return table;
}

// An editing key (a character, Backspace, Delete) that reaches the box
// itself while its value field is shown edits the field: the keyboard may
// still be on the box when the first key comes.
void TModifyParameter::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool editing = key == Qt::Key_Backspace || key == Qt::Key_Delete
        || (!event->text().isEmpty() && event->text().at(0).isPrint());
    // A key the field itself left comes here once more; it is not sent back.
    if (editing && !m_forwardingToField && leParameterValue && leParameterValue->isVisible()
        && leParameterValue->isEnabled() && !keyTable().count(key)) {
        // An event the field ignores is passed up its parents into this method while sendEvent is
        // still running; without the flag the two would call each other without end.
        m_forwardingToField = true;
        QCoreApplication::sendEvent(leParameterValue, event);
        m_forwardingToField = false;
        event->accept();
        return;
    }
    // A boolean value toggles on the press of an arrow, once a stroke: its
    // repeats leave it, as they leave every key of the box. On the release
    // it would toggle at each pair of repeats that a window system short of
    // time sends as a plain release and press, and a held arrow would leave
    // the value as the count of those pairs falls.
    if (m_type == eParamBool && isArrow(key)) {
        event->accept();
        if (!event->isAutoRepeat())
            toggleBoolean();
        return;
    }
    TMessageBox::keyPressEvent(event);
}

void TModifyParameter::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    // A held key sends releases marked as repeats; only the final one runs the handler. Keys
    // without a handler are accepted too and go no further.
    if (event->isAutoRepeat())
        return;
    const auto it = keyTable().find(event->key());
    if (it != keyTable().end())
        (this->*(it->second))();
}

bool TModifyParameter::eventFilter(QObject* watched, QEvent* event)
{
    // Handed to keyPressEvent directly, because returning true stops the event before the watched
    // control sees it and before it could travel up to the box.
    if (event->type() == QEvent::KeyPress && m_type == eParamBool && watched
        && (watched == leParameterValue || watched == chkBooleanParameterValue)
        && isArrow(static_cast<QKeyEvent*>(event)->key())) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    if (leParameterValue && watched == leParameterValue && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (keyTable().count(key->key())) {
            keyReleaseEvent(key);
            return true;
        }
    }
    return TMessageBox::eventFilter(watched, event);
}

void TModifyParameter::keyAccept()
{
    if (Button1)
        Button1->Click();
}

void TModifyParameter::keyDefault()
{
    if (Button3)
        Button3->Click();
}

void TModifyParameter::keyCancel()
{
    // Also while a password prompt hides the button.
    if (Button2)
        Button2->Click();
}

void TModifyParameter::takeChoiceListLine()
{
    // isHidden answers whether showControls left the list out, whatever the state of the window
    // around it. currentItem may be null, as in an empty list, and the handler ignores that.
    if (m_pLstbxConfigurationList->isHidden())
        return;
    lstbxConfigurationList_clicked(m_pLstbxConfigurationList->currentItem());
}

void TModifyParameter::toggleBoolean()
{
    // Only a boolean value toggles: a text that happens to read "false"
    // stays as it is.
    if (m_type != eParamBool)
        return;
    // Text other than "false" unchecks the box, so "true" goes to false and "false" to true. The
    // toggled signal then carries the new word into the field.
    setBooleanShown(leParameterValue->text() == QLatin1String("false"));
}

void TModifyParameter::keyUpDown()
{
    // Runs on the release, when the list has already moved its current row on the press. For a
    // boolean the list is hidden, so nothing is added to the toggle made on the press.
    takeChoiceListLine();
}
