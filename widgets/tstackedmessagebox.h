#pragma once
// A message box for a stream of status messages. With a history it shows
// the newest message above the older ones (up to a number to show, then
// "..."); a message can be taken back by its text; the caption can carry a
// stop sign ("Errore"), a warning sign ("Attenzione") or a running wait
// animation ("Attendere prego"). Text operations are serialised by a mutex
// so that a worker's messages can be handed over to it; the widgets
// themselves belong to the GUI thread, so setCaption, setText, removeText
// and clear called from another thread are queued to the box's own thread
// and take effect there, in the order they were called; containText and
// getLastMessage from another thread answer the state those calls left.

#include "widgets/tmessagebox.h"

#include <QMutex>
#include <QStringList>

#include <functional>

class QFrame;
class QVBoxLayout;
class TMovie;

class TMultiMessageBox : public TMessageBox
{
    Q_OBJECT
public:
    TMultiMessageBox(QWidget* parent, const QString& imageDir, int width, int height, float scale,
                     int buttonCode, int autoCloseMs, bool modal);
    ~TMultiMessageBox() override;

    using TMessageBox::init;
    void init() override;

    // Above 1 the messages are shown stacked in their frame.
    void setMaxMessagesToShow(int count);
    int maxMessagesToShow() const { return m_maxToShow; }
    // -1 keeps no history; above 1 keeps one (without a size limit).
    void setMaxMessages(int mode);
    int maxMessages() const { return m_historyMode; }

    using TMessageBox::setCaption;
    // With signs true the signs follow the caption.
    virtual void setCaption(const QString& caption, bool signs);
    virtual void getLastMessage(QString& message);
    virtual void removeText(const QString& text);
    virtual void setAlignment(int flags);

    void setText(const QString& text, bool raw) override;
    bool containText(const QString& text) override;

    void setFont(const QFont& font);
    void setPaletteBackgroundPixmap(const QPixmap& pixmap);

    // Empties caption, signs, text and history.
    void clear();

    QStringList history() const;
    TLabel* newestMessageLabel() const { return m_plblMessage; }
    TLabel* olderMessagesLabel() const { return m_plblOldMessages; }
    QFrame* messageFrame() const { return frmMain; }
    TLabel* stopSign() const { return lblImageStop; }
    TLabel* warningSign() const { return lblImageWarning; }
    TMovie* waitAnimation() const { return movieWait; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // True when the call was queued to the box's thread instead.
    bool handOver(std::function<void()> call);
    bool historyModeLocked() const;
    QString olderMessagesText() const;
    void pauseAnimation();

    QFrame* frmMain;
    QVBoxLayout* m_playouTMultiMessageBox;
    TLabel* lblImageStop;
    TLabel* lblImageWarning;
    TMovie* movieWait;
    TLabel* m_plblMessage;
    TLabel* m_plblOldMessages;
    QString m_lastMessage;
    int m_maxToShow = -1;
    int m_historyMode = -1;
    QStringList m_history;   // newest first
    mutable QMutex m_mutex;
};
