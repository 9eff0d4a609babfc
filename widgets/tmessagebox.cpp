/*
 * Lays out a title, a text area and a strip of up to four buttons, and turns clicks, keys and a
 * timer into one result code. These lead to the virtual ButtonN_clicked slots and from there to
 * done(), so a derived class changes an answer by overriding a slot. Backgrounds go into a static
 * cache, which the first box creates and a singleton frees when the application quits. The
 * constructor only builds and places the parts; the four-argument init(), called afterwards, sets
 * the backgrounds and the key mode. The auto-close timer runs only while the box is shown.
 */
#include "widgets/tmessagebox.h"

#include "core/util.h"
#include "core/globals.h"
#include "widgets/style_types.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/widgetlook.h"
#include "widgets/sharedpixmap.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

// ---------------------------------------------------------------------------
// Background cache

pixmapCacheEntry* TMessageBox::pixmapCache = nullptr;
bool TMessageBox::m_bPixmapCacheInitialized = false;
TPixmapCacheHandler* TPixmapCacheHandler::m_pPixmapCacheHandler = nullptr;

TPixmapCacheHandler::TPixmapCacheHandler()
{
    setObjectName(QStringLiteral("pixmapCacheHandler"));
    // Without an application object nothing is connected, and the cache stays until
    // freePixmapCache is called directly.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TPixmapCacheHandler::qApp_lastWindowClosed);
}

TPixmapCacheHandler::~TPixmapCacheHandler() = default;

void TPixmapCacheHandler::initPixmapCacheHandler()
{
    if (!m_pPixmapCacheHandler)
        m_pPixmapCacheHandler = new TPixmapCacheHandler();
}

void TPixmapCacheHandler::destroyInstance()
{
    TPixmapCacheHandler* handler = m_pPixmapCacheHandler;
    m_pPixmapCacheHandler = nullptr;
    delete handler;
}

void TPixmapCacheHandler::qApp_lastWindowClosed()
{
    TMessageBox::freePixmapCache();
    // This deletes the object whose slot is running, so nothing after it may touch a member.
    destroyInstance();
}

// Fills at most one of pixmap and compact; size(), picture() and bytes() rely on that to tell
// which one holds the background.
void pixmapCacheEntry::store(const QPixmap& given)
{
    clear();
    // A pixmap is detached when no other QPixmap shares its data. The picture must therefore come
    // here by reference, as addPixmap passes it: a copy on the way would make a painted background
    // look shared and keep it at full depth.
    if (!given.isDetached() || given.isNull()) {
        pixmap = given;
        return;
    }
    // Kept compact only when the round trip gives back every pixel: the
    // conversion takes an exact colour table for up to 256 colours and
    // would dither beyond.
    // (From opaque 32-bit pixels: from other formats the conversion
    // quantises even a few colours.)
    const QImage full = given.toImage();
    QImage small = full.convertToFormat(QImage::Format_RGB32)
                       .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    // Compared in the picture's own format, so a lost alpha value or a merged colour also rejects
    // the compact copy.
    if (!small.isNull() && small.convertToFormat(full.format()) == full)
        compact = std::move(small);
    else
        pixmap = given;
}

// The name stays: only a null name frees an entry.
void pixmapCacheEntry::clear()
{
    pixmap = QPixmap();
    compact = QImage();
}

QPixmap pixmapCacheEntry::picture() const
{
    return compact.isNull() ? pixmap : QPixmap::fromImage(compact);
}

qint64 pixmapCacheEntry::bytes() const
{
    // A 300x200 background of 16 colours takes 300 * 200 + 16 * 4 = 60064 bytes here, against 300
    // * 200 * 32 / 8 = 240000 as a 32-bit pixmap.
    if (!compact.isNull())
        return compact.sizeInBytes() + qint64(compact.colorCount()) * qint64(sizeof(QRgb));
    return pixmap.isNull() ? 0 : qint64(pixmap.width()) * pixmap.height() * pixmap.depth() / 8;
}

void TMessageBox::initPixmapCache()
{
    // An existing array is reused and emptied below, so a second call resets the cache without
    // leaking the first array.
    if (!pixmapCache)
        pixmapCache = new pixmapCacheEntry[kPixmapCacheSize];
    for (int i = 0; i < kPixmapCacheSize; ++i) {
        pixmapCache[i].name = QString();
        pixmapCache[i].clear();
    }
    m_bPixmapCacheInitialized = true;
}

void TMessageBox::freePixmapCache()
{
    delete[] pixmapCache;
    pixmapCache = nullptr;
    // A box made after this starts a fresh cache instead of using freed entries.
    m_bPixmapCacheInitialized = false;
}

QPixmap TMessageBox::getPixmap(const QString& name, TLabel* area)
{
    if (!pixmapCache || !area)
        return QPixmap();
    for (int i = 0; i < kPixmapCacheSize; ++i) {
        const pixmapCacheEntry& e = pixmapCache[i];
        // In Qt a null string equals an empty one, so the null test keeps free entries from
        // matching an empty name. The empty-size test makes a label without area miss.
        if (e.name == name && !e.name.isNull() && e.size() == area->size() && !e.size().isEmpty())
            return e.picture();
    }
    return QPixmap();
}

// Looks for the same name and size first and takes a free entry only after that, so one pair has
// at most one entry. Nothing is evicted: once all entries are taken, a new pair is refused until
// the cache is reset.
bool TMessageBox::addPixmap(const QString& name, const QPixmap& pixmap)
{
    if (!pixmapCache || pixmap.isNull())
        return false;
    for (int i = 0; i < kPixmapCacheSize; ++i) {
        pixmapCacheEntry& e = pixmapCache[i];
        if (!e.name.isNull() && e.name == name && e.size() == pixmap.size()) {
            e.store(pixmap);
            return true;
        }
    }
    for (int i = 0; i < kPixmapCacheSize; ++i) {
        pixmapCacheEntry& e = pixmapCache[i];
        if (e.name.isNull()) {
            // A null name would leave the entry marked free, and the next new picture would
            // overwrite it.
            e.name = name.isNull() ? QStringLiteral("") : name;
            e.store(pixmap);
            return true;
        }
    }
    return false;
}

qint64 TMessageBox::pixmapCacheBytes()
{
    qint64 total = 0;
    for (int i = 0; pixmapCache && i < kPixmapCacheSize; ++i)
        total += pixmapCache[i].bytes();
    return total;
}

// ---------------------------------------------------------------------------
// Box

namespace {
const char* const kButtonNames[4] = {"Button1", "Button2", "Button3", "Button4"};
}

TMessageBox::TMessageBox(QWidget* parent, const QString& imageDir, int width, int height, float scale,
                         int buttonCode, int autoCloseMs, bool modal)
    : QGenericFormModal(parent, imageDir, width, height, scale, modal)
    , lblMarca(new TLabel(this, "lblMarca"))
    , lblText(new TLabel(this, "lblText"))
    , lblPulsante(new TLabel(this, "lblPulsante"))
    , m_autoCloseMs(autoCloseMs)
    , m_buttonCode(buttonCode)
{
    TPixmapCacheHandler::initPixmapCacheHandler();

    auto S = [scale](int v) { return CalculateScale(static_cast<float>(v), scale); };
    const int W = this->width();
    const int H = this->height();
    const QColor textColour = widgetlook::style().colorText;

    lblMarca->setGeometry(0, 0, W, S(40));
    widgetlook::applyFont(lblMarca, QStringLiteral("Arial"), S(18), 75, false);
    lblMarca->setAlignment(Qt::AlignCenter);

    // Unscaled, a box 300 by 320 has its title from 0 to 40, its text from 40 to 240 and its
    // buttons from 240 to 320.
    lblText->setGeometry(0, S(40), W, H - S(120));
    lblText->setAlignment(Qt::AlignCenter);
    widgetlook::applyFont(lblText, QStringLiteral("Arial"), S(18), 63, false);

    for (TLabel* label : {lblMarca, lblText}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, textColour);
        label->setPalette(pal);
    }

    lblPulsante->setGeometry(0, H - S(80), W, S(80));

    // Presses fall through the labels to the box (they ignore them), but a
    // label takes the release as its click; watch releases to end a drag.
    for (TLabel* label : {lblMarca, lblText, lblPulsante})
        label->installEventFilter(this);

    int count = 0;
    // Any other code creates no button and leaves the four pointers null, which is why they are
    // tested before use.
    if (buttonCode >= 0 && buttonCode <= 3)
        count = buttonCode + 1;
    TButtonImage** places[4] = {&Button1, &Button2, &Button3, &Button4};
    for (int i = 0; i < count; ++i) {
        const QString strip = imageDir + (i == 0 ? QStringLiteral("/pok.png") : QStringLiteral("/pa.png"));
        // Buttons are children of the strip: hiding the strip hides them, and their positions
        // count from its corner.
        TButtonImage* b = new TButtonImage(lblPulsante, strip, 4, kButtonNames[i]);
        *places[i] = b;
    }
    // The slots are virtual, so the connection reaches an override such as the one in TLinguaBox.
    if (Button1)
        connect(Button1, &TButtonImage::btnPressedX, this, &TMessageBox::Button1_clicked);
    if (Button2)
        connect(Button2, &TButtonImage::btnPressedX, this, &TMessageBox::Button2_clicked);
    if (Button3)
        connect(Button3, &TButtonImage::btnPressedX, this, &TMessageBox::Button3_clicked);
    if (Button4)
        connect(Button4, &TButtonImage::btnPressedX, this, &TMessageBox::Button4_clicked);

    if (!m_bPixmapCacheInitialized)
        initPixmapCache();

    // Only created here; showEvent starts it. Without a close time the pointer stays null.
    if (m_autoCloseMs > 0) {
        timerAutoClose = new QTimer(this);
        timerAutoClose->setObjectName(QStringLiteral("timerAutoClose"));
    }
    layoutAreas();
}

TMessageBox::~TMessageBox()
{
    if (timerAutoClose)
        timerAutoClose->stop();
}

void TMessageBox::init(bool withButtons, bool onRelease, bool rightIsReturn, bool escNeedsShownButton)
{
    auto S = [this](int v) { return CalculateScale(static_cast<float>(v), m_scale); };
    const int W = width();
    const int H = height();
    // Without buttons the text also takes the strip's height: unscaled, 280 instead of 200 in a
    // box 320 high.
    if (withButtons) {
        lblText->resize(W, H - S(120));
        lblPulsante->show();
    } else {
        lblText->resize(W, H - S(40));
        lblPulsante->hide();
    }
    m_keysOnRelease = onRelease;
    m_rightIsReturn = rightIsReturn;
    m_escNeedsShownButton = escNeedsShownButton;

    applyBackground(Area::Title);
    applyBackground(Area::Text);
    applyBackground(Area::Buttons);
}

void TMessageBox::applyBackground(Area area)
{
    TLabel* label = nullptr;
    QString name;
    QString file;
    switch (area) {
    case Area::Title:
        label = lblMarca;
        name = QStringLiteral("title");
        file = QStringLiteral("/f_m-t");
        break;
    case Area::Text:
        label = lblText;
        name = QStringLiteral("text");
        file = QStringLiteral("/f_m-s");
        break;
    case Area::Buttons:
        label = lblPulsante;
        name = QStringLiteral("buttons");
        file = QStringLiteral("/f_m-bp");
        break;
    }

    // The label's palette holds the picture as long as the box lives; a
    // full cache only means the next box paints its own again.
    QPixmap pixmap = getPixmap(name, label);
    if (pixmap.isNull()) {
        const tStyleSettings& style = widgetlook::style();
        if (style.type != 0) {
            // A label of zero size would give a null pixmap, on which a QPainter cannot start.
            pixmap = QPixmap(label->size().expandedTo(QSize(1, 1)));
            pixmap.fill(style.colorBackground);
            if (area == Area::Title)
                initLblTitle(&pixmap);
            else if (area == Area::Text)
                initLblText(&pixmap);
            else
                initLblButtons(&pixmap);
        } else {
            pixmap = sharedPixmap(m_imageDir + file + imageType);
        }
        // Stored under the picture's own size. A file picture that differs in size from its label
        // is therefore not found by the next getPixmap and is fetched from sharedPixmap again.
        addPixmap(name, pixmap);
    }
    label->setPaletteBackgroundPixmap(pixmap);
}

void TMessageBox::initLblTitle(QPixmap* pixmap)
{
    QPainter painter(pixmap);
    const QRect r(0, 0, lblMarca->width(), lblMarca->height());
    widgetlook::style().paint(&painter, &r, eStyleTitle);
}

void TMessageBox::initLblText(QPixmap* pixmap)
{
    QPainter painter(pixmap);
    // Measures the picture, whereas the title and button painters measure their labels.
    const QRect r(0, 0, pixmap->width(), pixmap->height());
    widgetlook::style().paint(&painter, &r, eStyleTextFrame);
}

void TMessageBox::initLblButtons(QPixmap* pixmap)
{
    QPainter painter(pixmap);
    const QRect r(0, 0, lblPulsante->width(), lblPulsante->height());
    widgetlook::style().paint(&painter, &r, eStyleButtonFrame);
}

// The slots belong to the caller and nothing here frees them. Once filled they are used as they
// are, whatever m_imageDir a later box has.
void TMessageBox::applySelectBoxPictures(QPixmap*& title, QPixmap*& text, QPixmap*& buttons, bool withButtonArea)
{
    if (!title)
        title = new QPixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_s-bt") + imageType));
    if (!text)
        text = new QPixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_s-as") + imageType));
    if (!buttons)
        buttons = new QPixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_s-bp") + imageType));
    setTitlePixmap(*title);
    setTextPixmap(*text);
    if (withButtonArea)
        setButtonAreaPixmap(*buttons);
}

// Sets the pictures directly, without the cache. Painted ones fit the labels' present size, and
// resizeEvent only lays the areas out, so call this once the final size is set.
void TMessageBox::applyFormBackgrounds(bool painted, const QString& imagesDir)
{
    if (painted) {
        // The look leaves some rows unpainted (the title's top lines at a
        // small scale): they show the background, as on every other box,
        // not whatever the new picture's memory held.
        const QColor background = widgetlook::style().colorBackground;
        QPixmap titleArea(lblMarca->size());
        titleArea.fill(background);
        initLblTitle(&titleArea);
        QPixmap textArea(lblText->size());
        textArea.fill(background);
        initLblText(&textArea);
        QPixmap buttonArea(lblPulsante->size());
        buttonArea.fill(background);
        initLblButtons(&buttonArea);
        setTitlePixmap(titleArea);
        setTextPixmap(textArea);
        setButtonAreaPixmap(buttonArea);
    } else {
        setTitlePixmap(sharedPixmap(imagesDir + QStringLiteral("/f_s-bt") + imageType));
        setTextPixmap(sharedPixmap(imagesDir + QStringLiteral("/f_s-as") + imageType));
        setButtonAreaPixmap(sharedPixmap(imagesDir + QStringLiteral("/f_s-bp") + imageType));
    }
}

void TMessageBox::setCaption(const QString& caption)
{
    lblMarca->setText(caption);
}

QString TMessageBox::wrapped(const QString& text) const
{
    // Unscaled, a label 300 wide wraps at 280. The breaks fit the width and font of this moment; a
    // later resize does not wrap the text again.
    const int width = lblText->width() - CalculateScale(20.0f, m_scale);
    return TWordWrapString::getWordWrappedString(text.simplified(), lblText->font(), width);
}

void TMessageBox::setText(const QString& text, bool raw)
{
    m_rawText = raw;
    // simplified() in wrapped() folds the caller's own line breaks into spaces; only raw text
    // keeps them.
    lblText->setText(raw ? text : wrapped(text));
}

bool TMessageBox::containText(const QString& text)
{
    if (m_rawText)
        return lblText->text() == text;
    // Compares the whole text, not a part. The label's text was already wrapped once; wrapping
    // both sides again evens out the whitespace.
    return wrapped(text) == wrapped(lblText->text());
}

void TMessageBox::setTitlePixmap(const QPixmap& pixmap)
{
    lblMarca->setPaletteBackgroundPixmap(pixmap);
}

void TMessageBox::setTextPixmap(const QPixmap& pixmap)
{
    lblText->setPaletteBackgroundPixmap(pixmap);
}

void TMessageBox::setButtonAreaPixmap(const QPixmap& pixmap)
{
    lblPulsante->setPaletteBackgroundPixmap(pixmap);
}

TButtonImage* TMessageBox::getButton(int index) const
{
    switch (index) {
    case 0: return Button1;
    case 1: return Button2;
    case 2: return Button3;
    case 3: return Button4;
    default: return nullptr;
    }
}

void TMessageBox::setButtonImage(int index, const QString& file)
{
    if (TButtonImage* b = getButton(index))
        b->SetBgImage(file);
}

void TMessageBox::setResult(int code)
{
    QDialog::setResult(code);
}

void TMessageBox::EnableButton(int index)
{
    setButtonEnabled(index, true);
}

void TMessageBox::DisableButton(int index)
{
    setButtonEnabled(index, false);
}

void TMessageBox::setButtonEnabled(int index, bool on)
{
    // -1 addresses all existing buttons; another index outside 0 to 3 finds no button and does
    // nothing.
    if (index == -1) {
        for (int i = 0; i < 4; ++i)
            if (TButtonImage* b = getButton(i))
                b->EnableButton(on);
    } else if (TButtonImage* b = getButton(index)) {
        b->EnableButton(on);
    }
}

void TMessageBox::moveCenterParentWidget(bool sumAncestors)
{
    widgetlook::moveToCentre(this, sumAncestors);
}

// ---------------------------------------------------------------------------
// Closing

void TMessageBox::Button1_clicked(QString)
{
    done(1);
}

void TMessageBox::Button2_clicked(QString)
{
    done(-1);
}

void TMessageBox::Button3_clicked(QString)
{
    done(-2);
}

void TMessageBox::Button4_clicked(QString)
{
    done(-3);
}

void TMessageBox::done(int result)
{
    // Only 1 and -1 send a signal here, before the box closes and its result is stored; -2, -3 and
    // 0 just close it.
    QPointer<TMessageBox> self(this);
    if (result == -1)
        emit btnPressed1();
    else if (result == 1)
        emit btnPressed0();
    // A receiver may have deleted the box.
    if (self)
        QDialog::done(result);
}

void TMessageBox::timerAutoClose_timeout()
{
    // The timer repeats, so it is stopped first: an overridden slot that does not close the box
    // would otherwise be called again.
    if (timerAutoClose)
        timerAutoClose->stop();
    Button1_clicked(QString());
}

void TMessageBox::parentForcedClose(int)
{
    // Answers 1 whatever code is given, and does not pass through an overridden Button1_clicked.
    done(1);
}

void TMessageBox::stopAutoClose()
{
    if (!timerAutoClose)
        return;
    timerAutoClose->stop();
    disconnect(timerAutoClose, &QTimer::timeout, this, &TMessageBox::timerAutoClose_timeout);
}

void TMessageBox::closeEvent(QCloseEvent* event)
{
    stopAutoClose();
    QDialog::closeEvent(event);
}

void TMessageBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (timerAutoClose && m_autoCloseMs > 0) {
        // Each showing counts the time afresh.
        disconnect(timerAutoClose, &QTimer::timeout, this, &TMessageBox::timerAutoClose_timeout);
        // The disconnect leaves one connection; a second show event with no hide between would
        // otherwise call the slot twice per timeout.
        connect(timerAutoClose, &QTimer::timeout, this, &TMessageBox::timerAutoClose_timeout);
        timerAutoClose->setSingleShot(false);
        timerAutoClose->start(m_autoCloseMs);
    }
}

void TMessageBox::hideEvent(QHideEvent* event)
{
    // Hiding without a close event ends the countdown too; the next showing starts a full one.
    stopAutoClose();
    QDialog::hideEvent(event);
}

// ---------------------------------------------------------------------------
// Layout

void TMessageBox::layoutAreas()
{
    auto S = [this](int v) { return CalculateScale(static_cast<float>(v), m_scale); };
    const int W = width();
    const int H = height();
    lblMarca->setGeometry(0, 0, W, S(40));
    lblPulsante->setGeometry(0, H - S(80), W, S(80));
    lblText->setGeometry(0, S(40), W, H - S(120));

    const int y = S(7);
    auto place = [&](TButtonImage* b, int x) {
        if (b)
            b->move(x, y);
    };
    switch (m_buttonCode) {
    case 0:
        place(Button1, W / 2 - S(40));
        break;
    case 1:
        place(Button1, W / 2 - S(40));
        place(Button2, W - S(90));
        break;
    case 2:
        place(Button1, W / 2 - S(40));
        place(Button2, W - S(90));
        place(Button3, S(10));
        break;
    case 3:
        // Unscaled with W = 640 the four buttons start at x 10, 191 (211.2 - 20, cut), 402 (422.4
        // - 20, cut) and 550.
        place(Button1, S(10));
        place(Button2, static_cast<int>(W * 0.33 - S(20)));
        place(Button3, static_cast<int>(W * 0.66 - S(20)));
        place(Button4, W - S(90));
        break;
    default:
        break;
    }
}

void TMessageBox::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutAreas();
}

// ---------------------------------------------------------------------------
// Keys

bool TMessageBox::isShownButton(TButtonImage* button) const
{
    // Shown unless hidden on purpose: a button inside a hidden button area,
    // or in a box not yet on screen, still counts as shown.
    return button
        && !(button->testAttribute(Qt::WA_WState_ExplicitShowHide) && button->testAttribute(Qt::WA_WState_Hidden));
}

void TMessageBox::keyPressEvent(QKeyEvent* event)
{
    // QDialog's own key handling, which rejects the dialog on Escape, is not called; a key pressed
    // here closes the box only through a button.
    event->accept();
    // Only the first press of a held key counts: its repeats do not press
    // a button again, nor the one of a box that came up meanwhile.
    if (event->isAutoRepeat())
        return;
    if (m_keysOnRelease) {
        // Presses do nothing here; a press of Escape is passed on when it
        // must wait for the release of a shown second button.
        if (event->key() == Qt::Key_Escape && m_escNeedsShownButton)
            event->ignore();
        return;
    }
    // On press, Escape always wants the second button shown.
    clickButtonForKey(event->key(), true);
}

void TMessageBox::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    // A box that acts on the release acts when the key is let go, not at
    // the releases the keypad sends with each repeat.
    if (event->isAutoRepeat())
        return;
    if (!m_keysOnRelease) {
        if (event->key() == Qt::Key_Escape)
            event->ignore();
        return;
    }
    clickButtonForKey(event->key(), m_escNeedsShownButton);
}

void TMessageBox::clickButtonForKey(int key, bool escNeedsShownButton)
{
    switch (key) {
    case Qt::Key_Right:
        if (!m_rightIsReturn)
            break;
        Q_FALLTHROUGH();
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (Button1)
            Button1->Click();
        break;
    case Qt::Key_Escape:
        // A box with one button does nothing on Escape. When escNeedsShownButton is false, a
        // hidden second button still answers; Return does not ask whether its button is shown, and
        // F11 always does.
        if (Button2 && (!escNeedsShownButton || isShownButton(Button2)))
            Button2->Click();
        break;
    case Qt::Key_F11:
        if (isShownButton(Button3))
            Button3->Click();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Dragging by the title strip

void TMessageBox::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // The title label sits at 0, 0, so its own rectangle also holds in box coordinates.
    if (QRect(0, 0, lblMarca->width(), lblMarca->height()).contains(at)) {
        m_dragging = true;
        m_dragX = at.x();
        m_dragY = at.y();
    } else {
        m_dragging = false;
    }
    event->accept();
}

void TMessageBox::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        const QPoint global = event->globalPosition().toPoint();
        // Keeps the grabbed point under the pointer: grabbed at 50, 10 with the pointer now at
        // 400, 300 on the screen, the corner goes to 350, 290.
        move(global.x() - m_dragX, global.y() - m_dragY);
    }
    event->accept();
}

void TMessageBox::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    event->accept();
}

bool TMessageBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && (watched == lblMarca || watched == lblText || watched == lblPulsante))
        m_dragging = false;
    // The release is only noted above, not swallowed, so the label can still take it as its click.
    return QGenericFormModal::eventFilter(watched, event);
}
