/*
 * Shows one of three faces, up, down or disabled, cut from a picture strip or drawn as a bevel
 * when there is none, and turns mouse events into signals that carry the button's name. The type
 * decides how a press and a release change the face and m_toggled. With repeating on, the press
 * and the timer report the click in place of the release. The caption is drawn over the face and
 * translated again when the language changes.
 */
#include "widgets/tbuttonimage.h"

#include "core/util.h"
#include "core/globals.h"
#include "core/ttranslator.h"
#include "widgets/sharedpixmap.h"
#include "widgets/tfontcollector.h"

#include <QBitmap>
#include <QEvent>
#include <QFontMetrics>
#include <QPixmapCache>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace {
const QString kButton = QStringLiteral("BUTTON");
const QString kRadio = QStringLiteral("RADIO");
const QString kToggle = QStringLiteral("TOGGLE");
const QString kUp = QStringLiteral("UP");
const QString kDown = QStringLiteral("DOWN");
// The smallest caption read on the tester's screen.
constexpr int kSmallestCaptionPx = 8;
}

TButtonImage::TButtonImage(QWidget* parent, const QString& imageFile, unsigned int frameGap,
                           const char* name, Qt::WindowFlags f)
    : TLabel(parent, name, f | Qt::FramelessWindowHint, 0)
    , m_toggled(false)
    , m_multiClick(false)
    , m_canBringedUp(false)
    , m_frameGap(frameGap)
    , m_status(kUp)
    , m_name(name ? QString::fromLatin1(name) : QString())
    , m_repeatTimer(new QTimer(this))
{
    m_repeatTimer->setObjectName(QStringLiteral("timerMultiClick"));
    connect(m_repeatTimer, &QTimer::timeout, this, &TButtonImage::timerMultiClick_timeout);
    SetBgImage(imageFile);
}

TButtonImage::~TButtonImage()
{
    m_repeatTimer->stop();
}

// Every button of a bar, and every bar of every screen, shows frames of the
// same few strips: each strip is decoded once and its frames are shared
// (QPixmapCache, keyed by the file as it is on disk and the frame gap, so a
// changed file is decoded again and the cache stays bounded).
void TButtonImage::SetBgImage(const QString& file)
{
    if (file.isEmpty()) {
        SetBgImage(QImage());
        return;
    }
    const QString onDisk = pictureFileKey(file);
    if (onDisk.isEmpty()) {
        // Missing: the plain bevel, and nothing cached under no name.
        SetBgImage(QImage());
        return;
    }
    // The gap is part of the key because the same strip cut with another gap gives other frames.
    const QString key = QStringLiteral("tbuttonimage:") + onDisk + QLatin1Char(':') + QString::number(m_frameGap);
    QPixmap up, down, disabled;
    // The cache may drop one entry and keep the others, so the faces are used only when all three
    // are found.
    if (QPixmapCache::find(key + QStringLiteral(":up"), &up) && QPixmapCache::find(key + QStringLiteral(":down"), &down)
        && QPixmapCache::find(key + QStringLiteral(":disabled"), &disabled)) {
        showFaces(up, down, disabled);
        return;
    }
    const QImage strip = readPicture(file);
    SetBgImage(strip);
    // The same test as in the cutting: bevel faces, drawn for this widget and scale, are not
    // stored under the file's key.
    if (!strip.isNull() && (strip.width() - int(m_frameGap)) / 3 > 0) {
        QPixmapCache::insert(key + QStringLiteral(":up"), m_up);
        QPixmapCache::insert(key + QStringLiteral(":down"), m_down);
        QPixmapCache::insert(key + QStringLiteral(":disabled"), m_disabled);
    }
}

void TButtonImage::SetBgImage(const QImage& strip)
{
    const int gap = static_cast<int>(m_frameGap);
    // Up, down and disabled stand side by side. A strip 184 wide with a gap of 4 gives frames of
    // 60 at 0, 62 and 124, since each step adds half the gap.
    const int frameWidth = strip.isNull() ? 0 : (strip.width() - gap) / 3;
    // A strip too narrow to hold three frames counts as missing.
    if (frameWidth > 0) {
        const int half = gap / 2;
        const int h = strip.height();
        showFaces(QPixmap::fromImage(strip.copy(0, 0, frameWidth, h)),
                  QPixmap::fromImage(strip.copy(frameWidth + half, 0, frameWidth, h)),
                  QPixmap::fromImage(strip.copy(2 * frameWidth + 2 * half, 0, frameWidth, h)));
        return;
    } else {
        // Without a picture the button draws itself as a plain bevel.
        const int size = CalculateScale(64, scalefactory);
        setFixedSize(size, size);
        struct Face { QPixmap* picture; QStyle::State state; };
        const Face faces[] = {
            {&m_down, QStyle::State_Enabled | QStyle::State_On | QStyle::State_Sunken},
            {&m_up, QStyle::State_Enabled | QStyle::State_On | QStyle::State_Raised},
            {&m_disabled, QStyle::State_Off},
        };
        for (const Face& face : faces) {
            if (face.picture->isNull()) {
                *face.picture = QPixmap(size, size);
                // A new pixmap has undefined contents, which would show around the bevel.
                face.picture->fill(Qt::transparent);
            }
            QPainter painter(face.picture);
            QStyleOptionButton option;
            option.initFrom(this);
            option.rect = QRect(0, 0, size, size);
            option.state = face.state;
            style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);
        }
    }
    showCurrentFace();
}

void TButtonImage::showFaces(const QPixmap& up, const QPixmap& down, const QPixmap& disabled)
{
    m_up = up;
    m_down = down;
    m_disabled = disabled;
    setFixedSize(m_up.size());
    applyMask();
    showCurrentFace();
}

void TButtonImage::showCurrentFace()
{
    if (type() == kRadio && m_toggled)
        setPaletteBackgroundPixmap(m_down);
    else
        setPaletteBackgroundPixmap(m_up);
    // Comes last so that a disabled button shows its own face whatever was chosen above.
    if (!isEnabled())
        setPaletteBackgroundPixmap(m_disabled);
}

void TButtonImage::applyMask()
{
    // The up frame gives the outline for all three faces; where it is transparent the button is
    // neither drawn nor hit by the mouse.
    if (m_up.hasAlphaChannel())
        setMask(m_up.mask());
}

void TButtonImage::setPaletteBackgroundPixmap(const QPixmap& picture)
{
    if (picture.width() == 0)
        return;
    m_shown = picture;
    TLabel::setPaletteBackgroundPixmap(picture);
}

void TButtonImage::SetStatus(const QString& status)
{
    // While disabled the call is dropped whole: the new status is not remembered either.
    if (!isEnabled())
        return;
    // Kept so that EnableButton() can restore the face; a word other than UP or DOWN is stored but
    // changes nothing on show.
    m_status = status;
    if (status == kUp) {
        setPaletteBackgroundPixmap(m_up);
        m_toggled = false;
    } else if (status == kDown) {
        setPaletteBackgroundPixmap(m_down);
        m_toggled = true;
    }
}

void TButtonImage::EnableButton(bool enable)
{
    if (enable) {
        // Enabling must come first, because SetStatus() returns at once on a disabled button.
        setEnabled(true);
        SetStatus(m_status);
    } else {
        setPaletteBackgroundPixmap(m_disabled);
        setEnabled(false);
    }
}

void TButtonImage::Click()
{
    const QPointF at(1, 1);
    // The press can emit signals, and a slot may delete the button before the release is sent.
    QPointer<TButtonImage> self(this);
    QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    mousePressEvent(&press);
    if (!self)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, at, mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
    mouseReleaseEvent(&release);
}

void TButtonImage::setCaption(const QString& italian)
{
    // The untranslated word is kept so that changeEvent() can look it up again in a new language.
    m_caption = italian;
    writeCaption();
}

void TButtonImage::writeCaption()
{
    if (m_caption.isEmpty()) {
        clear();
        return;
    }
    // Light on the button's face, grey on the disabled one, as large as
    // the face lets a short word be read.
    QPalette pal = palette();
    pal.setColor(QPalette::Active, QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(96, 96, 96));
    setPalette(pal);
    // A longer word of another language takes a smaller size, down to
    // the smallest one read.
    const QString text = TTranslator::getInstance()->getTranslation(m_caption);
    // A button 56 high starts at 56 * 5 / 14 = 20 pixels, one 20 high at the floor of 8 instead of
    // 7. The loop then goes down a pixel at a time until the word fits with 2 pixels to spare; at
    // the floor it stops even if the word is wider.
    int pixels = std::max(kSmallestCaptionPx, height() * 5 / 14);
    QFont font = arialFontFor(this, pixels, 75);
    while (pixels > kSmallestCaptionPx && QFontMetrics(font).horizontalAdvance(text) > width() - 2)
        font = arialFontFor(this, --pixels, 75);
    setFont(font);
    setAlignment(Qt::AlignCenter);
    setText(text);
}

void TButtonImage::changeEvent(QEvent* event)
{
    TLabel::changeEvent(event);
    // writeCaption() sets palette and font, which bring further change events here; the test of
    // the type keeps them from calling it again.
    if (event->type() == QEvent::LanguageChange && !m_caption.isEmpty())
        writeCaption();
}

void TButtonImage::reparent(QWidget* parent, Qt::WindowFlags f, const QPoint& p, bool show)
{
    setParent(parent, f);
    move(p);
    // setParent() hides the widget, so it has to be shown again on request.
    if (show)
        this->show();
    applyMask();
}

void TButtonImage::reparent(QWidget* parent, const QPoint& p, bool show)
{
    reparent(parent, windowFlags(), p, show);
}

void TButtonImage::stopRepeat()
{
    if (m_repeatTimer->isActive())
        m_repeatTimer->stop();
}

void TButtonImage::timerMultiClick_timeout()
{
    // A slot may close the form with the button in it, so the timer is touched after the emit only
    // if the pointer still holds.
    QPointer<TButtonImage> self(this);
    emit btnPressedX(m_name);
    if (!self)
        return;
    // The single shot started by the press ends here, and from now on the timer repeats at
    // kRepeatMs.
    m_repeatTimer->setSingleShot(false);
    m_repeatTimer->start(kRepeatMs);
}

void TButtonImage::mousePressEvent(QMouseEvent* event)
{
    const QString t = type();
    // Only the face changes on the press; m_toggled waits for the release, which may still happen
    // outside and call it off.
    if (t == kButton) {
        if (event->button() == Qt::LeftButton)
            setPaletteBackgroundPixmap(m_down);
    } else if (t == kRadio) {
        if (!m_toggled)
            setPaletteBackgroundPixmap(m_down);
    } else if (t == kToggle) {
        setPaletteBackgroundPixmap(m_toggled ? m_up : m_down);
    }

    // The press also counts as a move; the copy carries no buttons, so mouseMoveEvent() goes
    // straight to its signal.
    QMouseEvent move(QEvent::MouseMove, event->position(), event->globalPosition(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QPointer<TButtonImage> self(this);
    mouseMoveEvent(&move);
    if (!self)
        return;

    if (m_multiClick) {
        emit btnPressedX(m_name);
        if (!self)
            return;
        // The press has reported the click once; holding on leads to the repeats after
        // kFirstRepeatMs.
        m_repeatTimer->setSingleShot(true);
        m_repeatTimer->start(kFirstRepeatMs);
    }
}

void TButtonImage::mouseReleaseEvent(QMouseEvent* event)
{
    const QString t = type();
    const double x = event->position().x();
    const double y = event->position().y();
    const bool inside = x >= 0 && x <= width() && y >= 0 && y <= height();

    // Qt sends the release to the button that was pressed even when the mouse has left it. That
    // ends the repeats, puts a face back and emits nothing.
    if (!inside) {
        if (m_multiClick)
            stopRepeat();
        if (t == kRadio)
            SetStatus(m_status);
        else if (t == kToggle)
            setPaletteBackgroundPixmap(m_toggled ? m_down : m_up);
        else if (event->button() == Qt::LeftButton)
            setPaletteBackgroundPixmap(m_up);
        return;
    }

    if (t == kRadio) {
        if (m_toggled) {
            // A radio that is already down stays down and says nothing.
            if (m_multiClick)
                stopRepeat();
            return;
        }
        // The down face is already on show from the press, so only the flag changes here; the same
        // holds for the toggle below.
        m_toggled = true;
    } else if (t == kToggle) {
        m_toggled = !m_toggled;
    } else if (t == kButton) {
        if (event->button() == Qt::LeftButton)
            setPaletteBackgroundPixmap(m_up);
    }

    if (m_multiClick) {
        // The press has already reported the click.
        stopRepeat();
        return;
    }
    emit btnPressedX(m_name);
}

void TButtonImage::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::LeftButton) {
        QMouseEvent move(QEvent::MouseMove, event->position(), event->globalPosition(), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        mouseMoveEvent(&move);
    }
    emit btnMouseOnX(m_name);
}

void TButtonImage::showEvent(QShowEvent* event)
{
    TLabel::showEvent(event);
    emit btnShowedX();
}

void TButtonImage::hideEvent(QHideEvent* event)
{
    TLabel::hideEvent(event);
    emit btnHidedX();
}
