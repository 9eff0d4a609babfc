/*
 * Shows status messages either in the plain text label of TMessageBox or, once a history has
 * begun, in a frame with the newest message above the older ones. The public text operations first
 * pass through handOver(), which moves a call from another thread into the box's own, and then
 * take m_mutex. historyModeLocked() chooses between the two displays for setText(), containText()
 * and removeText(). m_history and m_lastMessage hold the state, and the labels are written from
 * it.
 */
#include "widgets/tstackedmessagebox.h"

#include "core/ttranslator.h"
#include "core/util.h"
#include "core/globals.h"
#include "widgets/style_types.h"
#include "widgets/tlabel.h"
#include "widgets/tmovie.h"
#include "widgets/widgetlook.h"
#include "widgets/sharedpixmap.h"

#include <QBitmap>
#include <QFrame>
#include <QMovie>
#include <QMutexLocker>
#include <QThread>
#include <QVBoxLayout>

namespace {
const QString kEllipsis = QStringLiteral("...");
const QString kBreak = QStringLiteral("\n");

// The sign pictures keep only their drawn pixels.
void showPicture(TLabel* label, const QString& file)
{
    const QPixmap picture = sharedPixmap(file);
    label->setPaletteBackgroundPixmap(picture);
    if (!picture.isNull() && picture.hasAlphaChannel())
        label->setMask(picture.mask());
}
}

TMultiMessageBox::TMultiMessageBox(QWidget* parent, const QString& imageDir, int width, int height, float scale,
                                   int buttonCode, int autoCloseMs, bool modal)
    : TMessageBox(parent, imageDir, width, height, scale, buttonCode, autoCloseMs, modal)
{
    auto S = [this](int v) { return CalculateScale(static_cast<float>(v), m_scale); };
    lblText->hide();

    frmMain = new QFrame(this);
    frmMain->setObjectName(QStringLiteral("frmMain"));
    frmMain->setGeometry(lblText->geometry());
    frmMain->hide();
    m_playouTMultiMessageBox = new QVBoxLayout(frmMain);
    m_playouTMultiMessageBox->setObjectName(QStringLiteral("m_playouTMultiMessageBox"));
    m_playouTMultiMessageBox->setContentsMargins(0, 0, 0, 0);
    m_playouTMultiMessageBox->setSpacing(S(4));

    lblImageStop = new TLabel(this, "lblImageStop");
    lblImageWarning = new TLabel(this, "lblImageWarning");
    for (TLabel* sign : {lblImageStop, lblImageWarning}) {
        // Both signs share one centred spot, since setCaption() shows the one that fits. A width
        // of 400 puts the left edge at (400 - 42) / 2 = 179 units.
        sign->setGeometry(S(width - 42) / 2, S(56), S(42), S(42));
        sign->hide();
    }
    showPicture(lblImageStop, m_imageDir + QStringLiteral("/stop") + imageType);
    showPicture(lblImageWarning, m_imageDir + QStringLiteral("/warning") + imageType);

    movieWait = new TMovie(m_imageDir + QStringLiteral("/wait.gif"), this, "movieWait");
    movieWait->setGeometry(S(width - 56) / 2, S(56), S(56), S(56));
    movieWait->hide();
    pauseAnimation();

    m_plblMessage = new TLabel(frmMain, "m_plblMessage");
    m_plblOldMessages = new TLabel(frmMain, "m_plblOldMessages");
    m_playouTMultiMessageBox->addWidget(m_plblMessage);
    m_playouTMultiMessageBox->addWidget(m_plblOldMessages);
    for (TLabel* label : {m_plblMessage, m_plblOldMessages}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, widgetlook::style().colorText);
        label->setPalette(pal);
    }

    // Comes last because both calls write to lblText and to the two message labels, which must
    // exist by then.
    setAlignment(int(Qt::AlignHCenter) | int(Qt::TextExpandTabs));
    setFont(widgetlook::font(lblText, QStringLiteral("Arial"), S(14), 75, false));
}

TMultiMessageBox::~TMultiMessageBox() = default;

void TMultiMessageBox::init()
{
    if (widgetlook::style().type != 0) {
        TMessageBox::init(true, true, true, true);
    } else {
        setTextPixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_at-s") + imageType));
        setButtonAreaPixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_at-bp1") + imageType));
        setTitlePixmap(sharedPixmap(m_imageDir + QStringLiteral("/f_at-t") + imageType));
    }
    // The frame stands in for the text area in history mode, so it takes its
    // background; the labels and the animation are see-through.
    const QBrush textBackground = lblText->palette().brush(QPalette::Window);
    // A background of plain colour has no texture; the frame then keeps its own palette.
    if (!textBackground.texture().isNull()) {
        QPalette pal = frmMain->palette();
        pal.setBrush(QPalette::Window, textBackground);
        frmMain->setPalette(pal);
        frmMain->setAutoFillBackground(true);
    }
}

void TMultiMessageBox::resizeEvent(QResizeEvent* event)
{
    TMessageBox::resizeEvent(event);
    // Read after the base call, so that the frame gets the place lblText has after the resize.
    frmMain->setGeometry(lblText->geometry());
}

void TMultiMessageBox::setMaxMessagesToShow(int count)
{
    if (count > 1) {
        frmMain->show();
        lblText->hide();
    } else {
        frmMain->hide();
        lblText->show();
    }
    // Text already on view is not rebuilt; the new count shows with the next setText() or
    // removeText().
    m_maxToShow = count;
}

void TMultiMessageBox::setMaxMessages(int mode)
{
    QMutexLocker lock(&m_mutex);
    m_historyMode = mode;
}

void TMultiMessageBox::setAlignment(int flags)
{
    lblText->setAlignment(Qt::Alignment(flags) | Qt::AlignVCenter);
    // The newest text sits at the bottom of its label and the older ones at the top of theirs, so
    // the two meet without a gap between them.
    m_plblMessage->setAlignment(Qt::Alignment(flags) | Qt::AlignBottom);
    m_plblOldMessages->setAlignment(Qt::Alignment(flags) | Qt::AlignTop);
}

void TMultiMessageBox::setFont(const QFont& font)
{
    lblText->setFont(font);
    m_plblMessage->setFont(font);
    m_plblOldMessages->setFont(font);
}

void TMultiMessageBox::setPaletteBackgroundPixmap(const QPixmap& pixmap)
{
    m_plblMessage->setPaletteBackgroundPixmap(pixmap);
    m_plblOldMessages->setPaletteBackgroundPixmap(pixmap);
}

void TMultiMessageBox::getLastMessage(QString& message)
{
    QMutexLocker lock(&m_mutex);
    message = m_lastMessage;
}

QStringList TMultiMessageBox::history() const
{
    QMutexLocker lock(&m_mutex);
    return m_history;
}

void TMultiMessageBox::pauseAnimation()
{
    movieWait->stop();
}

// Callers pass a lambda that repeats their own call. In another thread it is queued and the caller
// returns; when it runs in the box's thread, this gives false and the work is done. The lambdas
// capture by value, since the worker's variables may be gone by then. Qt drops the queued call if
// the box is destroyed first.
bool TMultiMessageBox::handOver(std::function<void()> call)
{
    if (QThread::currentThread() == thread())
        return false;
    // Widgets may only be touched in their own thread. Queued, not blocking:
    // the GUI thread may itself be waiting for the worker.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    return true;
}

void TMultiMessageBox::setCaption(const QString& caption, bool signs)
{
    if (handOver([this, caption, signs]() { setCaption(caption, signs); }))
        return;
    // QMutex is not recursive by default: code that holds this lock must not call setText(),
    // history() or another method that takes it, or the thread waits for itself.
    QMutexLocker lock(&m_mutex);
    TMessageBox::setCaption(caption);
    if (!signs)
        return;
    TTranslator* tr = TTranslator::getInstance();
    // The test is against the translated words, so a caller must pass the caption already
    // translated. Any other caption, an empty one included, hides both signs and the animation.
    const bool warning = caption == tr->getTranslation(QStringLiteral("Attenzione"));
    const bool error = caption == tr->getTranslation(QStringLiteral("Errore"));
    const bool wait = caption == tr->getTranslation(QStringLiteral("Attendere prego"));
    lblImageStop->setVisible(error);
    lblImageWarning->setVisible(warning);
    if (wait) {
        movieWait->start();
        if (movieWait->movie && movieWait->movie->state() == QMovie::Paused)
            movieWait->togglePause(false);
        movieWait->show();
    } else {
        movieWait->hide();
        pauseAnimation();
    }
}

// The caller must hold m_mutex. A mode other than -1 is not enough: until a first message is
// stored, the plain label is used.
bool TMultiMessageBox::historyModeLocked() const
{
    return m_historyMode != -1 && !m_history.isEmpty();
}

// Builds the lines below the newest message, each led by a line break. With 3 to show and a
// history of D, C, B, A it gives C and B, then "..." because A is left over. At the default of -1
// the result is empty. The caller must hold m_mutex.
QString TMultiMessageBox::olderMessagesText() const
{
    QString older;
    for (int i = 1; i < m_maxToShow && i < m_history.size(); ++i)
        older += kBreak + m_history.at(i);
    if (m_maxToShow >= 0 && m_maxToShow < m_history.size())
        older += kBreak + kEllipsis;
    return older;
}

void TMultiMessageBox::setText(const QString& text, bool raw)
{
    if (handOver([this, text, raw]() { setText(text, raw); }))
        return;
    QMutexLocker lock(&m_mutex);
    // Only a direct repeat is dropped; A, B, A makes three entries.
    if (text == m_lastMessage)
        return;
    if (historyModeLocked()) {
        lblText->hide();
        lblText->clear();
        frmMain->show();
        m_plblMessage->show();
        m_plblOldMessages->show();
        // Must come before olderMessagesText(), which takes entry 0 as the newest message and
        // starts at entry 1.
        m_history.prepend(text);
        m_plblMessage->setText(text);
        const QString older = olderMessagesText();
        if (older.isEmpty())
            m_plblOldMessages->clear();
        else
            m_plblOldMessages->setText(older);
    } else {
        lblText->show();
        frmMain->hide();
        // Starts the history. In mode 5 the first message goes to the plain label and is stored
        // here; the second finds a history and switches to the frame.
        if (m_historyMode > 1)
            m_history.prepend(text);
        TMessageBox::setText(text, raw);
    }
    m_lastMessage = text;
}

bool TMultiMessageBox::containText(const QString& text)
{
    QMutexLocker lock(&m_mutex);
    if (historyModeLocked())
        return m_history.contains(text);
    // Another thread may not read the label; the box shows the last message set.
    if (QThread::currentThread() != thread())
        return m_lastMessage == text;
    // The label shows a plain text wrapped; the text as set counts too.
    return lblText->text() == text || TMessageBox::containText(text);
}

void TMultiMessageBox::removeText(const QString& text)
{
    if (handOver([this, text]() { removeText(text); }))
        return;
    QMutexLocker lock(&m_mutex);
    if (historyModeLocked()) {
        // Takes out every entry equal to the text. When none is left, the box hides itself and the
        // labels stay as they were.
        m_history.removeAll(text);
        if (m_history.isEmpty()) {
            if (isVisible())
                hide();
            return;
        }
        if (m_maxToShow > 0)
            m_plblMessage->setText(kBreak + m_history.first());
        else
            m_plblMessage->clear();
        m_plblOldMessages->setText(olderMessagesText());
        return;
    }
    if (lblText->text() == text || TMessageBox::containText(text)) {
        m_plblMessage->clear();
        hide();
    }
}

void TMultiMessageBox::clear()
{
    if (handOver([this]() { clear(); }))
        return;
    // Both calls take the mutex themselves, so it is locked only after them. In history mode the
    // empty text is itself added as an entry, which is why the history is emptied last.
    setCaption(QString(), true);
    setText(QString(), false);
    QMutexLocker lock(&m_mutex);
    m_lastMessage = QString();
    if (m_historyMode != -1)
        m_history.clear();
}
