/*
 * Lets the user set a date and time while the shown time keeps running. The single held value,
 * m_dateTime, is moved on by the timer and changed by the two edit fields; the analog clock only
 * displays it. When the box closes, its result tells whether the user confirmed, and getDateTime()
 * gives the value as twelve digits. The dialog itself does not touch the system clock: that takes
 * a separate call to setSystemDateTime() with those digits.
 */
#include "widgets/tdatetimesetup.h"

#include "core/boardcommand.h"
#include "core/globals.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "widgets/tanalogclock.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/widgetlook.h"

#include <QApplication>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QTimeEdit>
#include <QTimer>

namespace {
constexpr int kDateTimeWidth = 800;
constexpr int kDateTimeHeight = 600;
constexpr int kTickMs = 1000;
constexpr int kDateCommandTimeoutMs = 10000;
// Used both to write the digits and to check them, in the order the date command takes. 7 March
// 2024, 14:05 becomes 030714052024; seconds are not passed on.
const QString kDigitsFormat = QStringLiteral("MMddhhmmyyyy");
const QString kMonthFirst = QStringLiteral("MM-dd-yyyy");

// The date field shows the date as the language writes dates; a format
// without day, month and year (the default "gg/MM/yyyy" has no day) leaves
// month, day, year.
QString dateFieldFormat()
{
    const QString format = strDateFormat;
    // The test is case-sensitive, as the format letters are: a small m means minutes and does not
    // count as a month.
    const bool usable = format.contains(QLatin1Char('d')) && format.contains(QLatin1Char('M'))
                        && format.contains(QLatin1Char('y'));
    return usable ? format : kMonthFirst;
}
}

TSystemSettingsSetup::TSystemSettingsSetup(QWidget* parent, const QString& imageDir, float scale)
    : TMessageBox(parent, imageDir, kDateTimeWidth, kDateTimeHeight, scale, 2, 0, true)
    , timer(new QTimer(this))
    , m_dateTime(new QDateTime(QDateTime::currentDateTime()))
{
    auto S = [this](int v) { return CalculateScale(static_cast<float>(v), m_scale); };
    // Keys on release, Right inactive, Esc only with a shown second button.
    TMessageBox::init(true, true, false, true);
    setButtonImage(2, m_imageDir + QStringLiteral("/prip.png"));

    timer->setObjectName(QStringLiteral("timer"));
    connect(timer, &QTimer::timeout, this, &TSystemSettingsSetup::timer_timeout);
    // Timeouts are delivered by the event loop, so none can reach timer_timeout() before the
    // fields and the clock below exist.
    timer->start(kTickMs);

    *m_dateTime = QDateTime::currentDateTime();
    TTranslator* tr = TTranslator::getInstance();

    grpTimeSet = new QGroupBox(lblText);
    grpTimeSet->setObjectName(QStringLiteral("grpTimeSet"));
    grpTimeSet->setGeometry(S(10), S(10), S(390), S(440));
    grpTimeSet->setTitle(tr->getTranslation(QStringLiteral("Ora")));

    acClock = new TAnalogClock(grpTimeSet, "acClock");
    acClock->setGeometry(S(20), S(40), S(360), S(320));

    // The field gets its time before its signal is connected, so the slot does not run for it; the
    // clock is therefore set by hand near the end.
    tedTimeEdit = new QTimeEdit(m_dateTime->time(), grpTimeSet);
    tedTimeEdit->setObjectName(QStringLiteral("tedTimeEdit"));
    tedTimeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    tedTimeEdit->move(S(10), S(360));
    widgetlook::applyFont(tedTimeEdit, QStringLiteral("Arial"), S(14), 50, false);
    // Measured after applyFont(), since the height depends on the font. The date field uses the
    // same font and takes this height too.
    const int fieldHeight = QFontMetrics(tedTimeEdit->font()).height() + 8;
    tedTimeEdit->resize(S(370), fieldHeight);
    connect(tedTimeEdit, &QTimeEdit::timeChanged, this, &TSystemSettingsSetup::tedTimeEdit_valueChanged);

    grpDateSet = new QGroupBox(lblText);
    grpDateSet->setObjectName(QStringLiteral("grpDateSet"));
    grpDateSet->setGeometry(S(400), S(10), S(390), S(440));
    grpDateSet->setTitle(tr->getTranslation(QStringLiteral("Data")));

    dtedDateEdit = new QDateEdit(m_dateTime->date(), grpDateSet);
    dtedDateEdit->setObjectName(QStringLiteral("dtedDateEdit"));
    // Kept because it serves twice: as the field's format and, in lower case, as the key of the
    // translated hint. MM-dd-yyyy is looked up as mm-dd-yyyy.
    const QString dateFormat = dateFieldFormat();
    dtedDateEdit->setDisplayFormat(dateFormat);
    // Centres the field in the group, whose height is S(440): a field 30 high starts 15 above
    // S(220).
    dtedDateEdit->move(S(10), S(220) - fieldHeight / 2);
    widgetlook::applyFont(dtedDateEdit, QStringLiteral("Arial"), S(14), 50, false);
    dtedDateEdit->resize(S(370), fieldHeight);
    connect(dtedDateEdit, &QDateEdit::dateChanged, this, &TSystemSettingsSetup::dtedDateEdit_valueChanged);

    lblData = new TLabel(grpDateSet, "lblData");
    widgetlook::applyFont(lblData, QStringLiteral("Arial"), S(12), 75, false);
    lblData->setGeometry(5, 55, 100, 20);
    // The order of the field's parts, in the words of the language.
    lblData->setText(tr->getTranslation(dateFormat.toLower()));

    acClock->setTime(tedTimeEdit->time());
    // The fields swallow the release of the keys that answer the box.
    tedTimeEdit->installEventFilter(this);
    dtedDateEdit->installEventFilter(this);
    tedTimeEdit->setFocus();
}

TSystemSettingsSetup::~TSystemSettingsSetup()
{
    // The timer is a child object and is deleted later by the base destructor, so it is stopped
    // before the value its slot uses goes away. m_dateTime has no parent and must be deleted here.
    timer->stop();
    delete m_dateTime;
}

QString TSystemSettingsSetup::getDateTime() const
{
    return m_dateTime->toString(kDigitsFormat);
}

void TSystemSettingsSetup::Button1_clicked(QString)
{
    // The timer is not stopped here, so the held time goes on while the object lives and events
    // are handled. Read getDateTime() soon after the box closes.
    done(1);
}

void TSystemSettingsSetup::Button2_clicked(QString)
{
    done(0);
}

void TSystemSettingsSetup::Button3_clicked(QString)
{
    // Acts as the Tab key, which in Qt moves the focus on to the next widget. sendEvent() returns
    // only after the event is handled, so an event on the stack is enough.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(this, &tab);
}

// Counts on from the held value instead of reading the system clock, which would throw away what
// the user has set. If the user enters 10:00:00, the next tick shows 10:00:01.
void TSystemSettingsSetup::timer_timeout()
{
    *m_dateTime = m_dateTime->addSecs(1);
    // The field follows the held time; its change signal would set the same
    // time back, so it is kept quiet and the clock is set here.
    {
        const QSignalBlocker quiet(tedTimeEdit);
        tedTimeEdit->setTime(m_dateTime->time());
    }
    acClock->setTime(tedTimeEdit->time());
}

void TSystemSettingsSetup::tedTimeEdit_valueChanged(const QTime& time)
{
    // Replaces the time and keeps the date; the next tick counts on from here.
    m_dateTime->setTime(time);
    acClock->setTime(time);
}

void TSystemSettingsSetup::dtedDateEdit_valueChanged(const QDate& date)
{
    // Replaces the date and keeps the running time. The clock shows no date, so it needs no
    // update.
    m_dateTime->setDate(date);
}

void TSystemSettingsSetup::keyPressEvent(QKeyEvent* event)
{
    TMessageBox::keyPressEvent(event);
}

bool TSystemSettingsSetup::eventFilter(QObject* watched, QEvent* event)
{
    // Only releases are taken over, because the box was set up to answer keys on release. Presses
    // still reach the fields, so typing and stepping work as usual.
    if ((watched == tedTimeEdit || watched == dtedDateEdit) && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_F11:
            // The handler is called directly, and returning true ends the delivery, so the field
            // does not see this release. Other keys go on to the base class's filter.
            keyReleaseEvent(key);
            return true;
        default:
            break;
        }
    }
    return TMessageBox::eventFilter(watched, event);
}

bool setSystemDateTime(const QString& twelveDigits)
{
    // The checks run from cheap to strict, and the command is not started unless all of them pass.
    // The length test also turns away an empty string.
    if (twelveDigits.size() != 12)
        return false;
    for (const QChar c : twelveDigits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // Twelve digits may still name no real date: 023012002024 means 30 February and is refused
    // here.
    if (!QDateTime::fromString(twelveDigits, kDigitsFormat).isValid())
        return false;
    // The digits go as a single argument. True means the command returned 0 within its limit of
    // ten seconds; any other result is reported as false.
    return TBoardCommand::run(QStringLiteral("date"), {twelveDigits}, kDateCommandTimeoutMs) == 0;
}
