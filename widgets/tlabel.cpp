/*
 * Wraps text to the label's width, styles tooltips, fills the background with a picture and turns
 * a mouse release into two click signals. The blinking label adds a timer that alternates two text
 * colours. Its showing and hiding end in setVisible, which resets the colour or stops the timer,
 * except while stopBlinking raises a flag round its own show.
 */
#include "widgets/tlabel.h"

#include "core/util.h"
#include "core/globals.h"
#include "widgets/tfontcollector.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QToolTip>

TLabel::TLabel(QWidget* parent, const char* name, Qt::WindowFlags f, int id)
    : QLabel(parent, f)
    , m_type(QStringLiteral("BUTTON"))
    , m_overlapped(false)
    , m_id(id)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

TLabel::~TLabel() = default;

void TLabel::setText(const QString& text, int margin)
{
    // Wraps once, for the present width and font; a later resize does not move the breaks. A width
    // of 200 with margin 10 leaves 180; when nothing is left, the text is set unwrapped.
    const int width = this->width() - 2 * margin;
    if (width > 0)
        QLabel::setText(TWordWrapString::getWordWrappedString(text, font(), width));
    else
        QLabel::setText(text);
}

void TLabel::SetTooltip(const QString& text)
{
    m_tooltip = text;
    setToolTip(QString());
    setToolTip(text);
    if (fc) {
        if (QFont* font = fc->getFont(QStringLiteral("Arial"), CalculateScale(18, scalefactory), 75, false))
            QToolTip::setFont(*font);
    }
    // Font and palette are static in QToolTip, so they restyle the tips of the whole application.
    QPalette palette(QColor(255, 255, 255), QColor(0, 0, 122));
    palette.setColor(QPalette::ToolTipBase, QColor(0, 0, 122));
    palette.setColor(QPalette::ToolTipText, QColor(255, 255, 255));
    QToolTip::setPalette(palette);
}

void TLabel::RemoveTooltip()
{
    QToolTip::hideText();
}

void TLabel::setCursor(const QString& name)
{
    if (name == QLatin1String("pointinghandcursor"))
        QWidget::setCursor(Qt::PointingHandCursor);
}

void TLabel::setPaletteBackgroundPixmap(const QPixmap& picture)
{
    if (picture.width() == 0)
        return;
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(picture));
    setPalette(pal);
    // A child widget paints its Window brush only with auto-fill on.
    setAutoFillBackground(true);
    update();
}

void TLabel::mouseReleaseEvent(QMouseEvent*)
{
    // Any release is a click: the tester has no visible pointer, and a
    // press may have landed before the label was shown.
    emit clicked(m_id);
    emit clicked(objectName());
}

TBlinkingLabel::TBlinkingLabel(QWidget* parent, const char* name)
    : TLabel(parent, name, {}, 0)
    , m_phase(true)
{
    connect(&m_timer, &QTimer::timeout, this, &TBlinkingLabel::timerTimeout);
}

TBlinkingLabel::~TBlinkingLabel()
{
    m_timer.stop();
}

void TBlinkingLabel::startBlinking(int ms)
{
    m_timer.setSingleShot(false);
    m_timer.start(ms);
    // The first timeout then turns to secondColor, the next back to firstColor.
    m_phase = true;
}

void TBlinkingLabel::stopBlinking()
{
    m_timer.stop();
    // show() runs setVisible before it returns, so the flag need only stand round this call.
    m_plainShow = true;
    TLabel::show();
    m_plainShow = false;
}

void TBlinkingLabel::show()
{
    TLabel::show();
}

void TBlinkingLabel::hide()
{
    TLabel::hide();
}

void TBlinkingLabel::setVisible(bool visible)
{
    if (!m_plainShow) {
        if (visible) {
            m_phase = true;
            setTextColor(firstColor);
        } else {
            // Showing does not start the timer again; that takes a new startBlinking.
            m_timer.stop();
        }
    }
    TLabel::setVisible(visible);
}

void TBlinkingLabel::timerTimeout()
{
    setTextColor(m_phase ? secondColor : firstColor);
    m_phase = !m_phase;
}

void TBlinkingLabel::setTextColor(const QColor& color)
{
    // A colour never set is invalid and leaves the text as it is.
    if (!color.isValid())
        return;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}
