#pragma once
// The push button of every screen: a label that shows one of three pictures
// cut from one strip image (up, down, disabled) and reports a click by its
// object name. Keys press it through Click(), which plays a full press and
// release through the same handlers a pointer uses. The type text inherited
// from TLabel makes it a plain button ("BUTTON"), a radio ("RADIO") or a
// toggle ("TOGGLE").

#include "widgets/tlabel.h"

#include <QImage>
#include <QPixmap>
#include <QTimer>

class TButtonImage : public TLabel
{
    Q_OBJECT
public:
    // First repeat of a held auto-repeat button, then the pace of the others.
    static constexpr int kFirstRepeatMs = 300;
    static constexpr int kRepeatMs = 120;

    TButtonImage(QWidget* parent, const QString& imageFile, unsigned int frameGap,
                 const char* name = nullptr, Qt::WindowFlags f = {});
    ~TButtonImage() override;

    void SetBgImage(const QString& file);
    void SetBgImage(const QImage& strip);

    // Ignored while the button is disabled. "UP" and "DOWN" change the
    // picture and the toggled state; any other text is only kept.
    void SetStatus(const QString& status);
    QString status() const { return m_status; }
    void EnableButton(bool enable);

    // A full left press and release at (1, 1), straight into the handlers.
    void Click();

    void setMultiClick(bool on) { m_multiClick = on; }
    bool multiClick() const { return m_multiClick; }
    void setCanBringedUp(bool on) { m_canBringedUp = on; }
    bool canBringedUp() const { return m_canBringedUp; }
    bool Toggled() const { return m_toggled; }

    void reparent(QWidget* parent, Qt::WindowFlags f, const QPoint& p, bool show = false);
    void reparent(QWidget* parent, const QPoint& p, bool show = false);

    // A word written over the picture in the session's language (the
    // Italian text is the catalogue's key), written again at a language
    // change: a word painted into the picture would stay in one language.
    void setCaption(const QString& italian);
    QString caption() const { return m_caption; }

    const QPixmap& upPicture() const { return m_up; }
    const QPixmap& downPicture() const { return m_down; }
    const QPixmap& disabledPicture() const { return m_disabled; }
    // The picture on show: one of the three above.
    const QPixmap& shownPicture() const { return m_shown; }

    void setPaletteBackgroundPixmap(const QPixmap& picture) override;

signals:
    void btnPressedX(QString name);
    void btnMouseOnX(QString name);
    void btnShowedX();
    void btnHidedX();

private slots:
    void timerMultiClick_timeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void writeCaption();
    void applyMask();
    void showFaces(const QPixmap& up, const QPixmap& down, const QPixmap& disabled);
    void showCurrentFace();
    void stopRepeat();

    bool m_toggled;
    bool m_multiClick;
    bool m_canBringedUp;
    unsigned int m_frameGap;
    QPixmap m_up;
    QPixmap m_down;
    QPixmap m_disabled;
    QPixmap m_shown;
    QString m_status;
    QString m_name;
    QString m_caption;
    QTimer* m_repeatTimer;
};
