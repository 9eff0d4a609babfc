#pragma once
// The dialog of the whole tester: a frameless box with a title strip, a text
// area and a strip of up to four image buttons, driven by the keypad.
// Return or Enter is the first button (result 1), Esc the second (-1), F11
// the third (-2); the fourth answers -3; closing the window answers 0.
// Most other dialogs derive from it and share its labels, buttons, results
// and the cache of painted backgrounds.

#include "widgets/qgenericformmodal.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>

class QTimer;
class TButtonImage;
class TLabel;

// One named background of the shared cache; a free entry has a null name.
// A background that only the cache holds (one a box painted) is kept at 8
// bits a pixel whenever that loses nothing (a frame of a few flat colours),
// a quarter of a screen picture, and made a screen picture again for each
// box that takes it; one shared with others (a file's picture) is kept as
// it is, which costs nothing.
class pixmapCacheEntry : public QObject
{
    Q_OBJECT
public:
    pixmapCacheEntry() = default;
    ~pixmapCacheEntry() override = default;

    void store(const QPixmap& picture);
    void clear();
    QSize size() const { return compact.isNull() ? pixmap.size() : compact.size(); }
    QPixmap picture() const;
    qint64 bytes() const;

    QString name;
    QPixmap pixmap;   // as given, when not kept compact
    QImage compact;   // the 8-bit copy, when kept compact
};

// Frees the background cache when the application quits.
class TPixmapCacheHandler : public QObject
{
    Q_OBJECT
public:
    static void initPixmapCacheHandler();
    static void destroyInstance();
    static TPixmapCacheHandler* getInstance() { return m_pPixmapCacheHandler; }

public slots:
    void qApp_lastWindowClosed();

private:
    TPixmapCacheHandler();
    ~TPixmapCacheHandler() override;

    static TPixmapCacheHandler* m_pPixmapCacheHandler;
};

class TMessageBox : public QGenericFormModal
{
    Q_OBJECT
public:
    static constexpr int kPixmapCacheSize = 12;

    // buttonCode: 0 one button, 1 two, 2 three, 3 four, anything else none.
    // autoCloseMs > 0 closes the box as with the first button after that time.
    TMessageBox(QWidget* parent, const QString& imageDir, int width, int height, float scale,
                int buttonCode, int autoCloseMs, bool modal);
    ~TMessageBox() override;

    using QGenericFormModal::init;
    // withButtons: button area shown; onRelease: keys act on release;
    // rightIsReturn: Right acts as Return; escNeedsShownButton: on release,
    // Escape needs the second button to be shown.
    void init(bool withButtons, bool onRelease, bool rightIsReturn, bool escNeedsShownButton);

    virtual void setCaption(const QString& caption);
    virtual void setText(const QString& text, bool raw);
    virtual bool containText(const QString& text);
    virtual void setTitlePixmap(const QPixmap& pixmap);
    virtual void setTextPixmap(const QPixmap& pixmap);
    virtual void setButtonAreaPixmap(const QPixmap& pixmap);
    virtual void setButtonImage(int index, const QString& file);
    virtual void setResult(int code);
    virtual void moveCenterParentWidget(bool sumAncestors);
    virtual void EnableButton(int index);
    virtual void DisableButton(int index);

    TButtonImage* getButton(int index) const;
    TLabel* getCaptionLabel() const { return lblMarca; }
    TLabel* getTextLabel() const { return lblText; }
    TLabel* getButtonAreaLabel() const { return lblPulsante; }
    void setWaitCursorOnShow(bool on) { m_waitCursorOnShow = on; }
    int buttonCode() const { return m_buttonCode; }
    int autoCloseTime() const { return m_autoCloseMs; }

    // The shared background cache: the picture of that name and of the
    // area's size (null when there is none), and a picture added (false
    // when all entries are taken by other names or sizes).
    static QPixmap getPixmap(const QString& name, TLabel* area);
    static bool addPixmap(const QString& name, const QPixmap& pixmap);
    // What the cached pictures hold in memory, in bytes.
    static qint64 pixmapCacheBytes();
    static void initPixmapCache();
    static void freePixmapCache();
    static bool pixmapCacheInitialized() { return m_bPixmapCacheInitialized; }

public slots:
    void done(int result) override;
    virtual void Button1_clicked(QString name);
    virtual void Button2_clicked(QString name);
    virtual void Button3_clicked(QString name);
    virtual void Button4_clicked(QString name);
    virtual void timerAutoClose_timeout();
    virtual void parentForcedClose(int code);

signals:
    void btnPressed0();
    void btnPressed1();

protected:
    void initLblTitle(QPixmap* pixmap);
    void initLblText(QPixmap* pixmap);
    void initLblButtons(QPixmap* pixmap);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool isShownButton(TButtonImage* button) const;
    // Pictured skin of the select-box family: the title, text and button-area
    // pictures, loaded into the caller's slots the first time and kept for
    // every later box of that kind.
    void applySelectBoxPictures(QPixmap*& title, QPixmap*& text, QPixmap*& buttons, bool withButtonArea = true);
    // The three backgrounds of a form box: painted by the widget look, or the
    // select-box pictures of imagesDir.
    void applyFormBackgrounds(bool painted, const QString& imagesDir);
    void layoutAreas();

    TLabel* lblMarca;
    TLabel* lblText;
    TLabel* lblPulsante;
    QTimer* timerAutoClose = nullptr;
    TButtonImage* Button1 = nullptr;
    TButtonImage* Button2 = nullptr;
    TButtonImage* Button3 = nullptr;
    TButtonImage* Button4 = nullptr;
    int m_autoCloseMs;
    int m_buttonCode;
    bool m_keysOnRelease = false;
    bool m_escNeedsShownButton = false;
    bool m_rightIsReturn = false;
    bool m_rawText = false;
    bool m_dragging = false;
    bool m_waitCursorOnShow = false;
    int m_dragX = 0;
    int m_dragY = 0;

    static pixmapCacheEntry* pixmapCache;   // kPixmapCacheSize entries
    static bool m_bPixmapCacheInitialized;

private:
    enum class Area { Title, Text, Buttons };
    void applyBackground(Area area);
    void setButtonEnabled(int index, bool on);
    // The button a key stands for, clicked; escNeedsShownButton: Escape
    // clicks the second button only while it is shown.
    void clickButtonForKey(int key, bool escNeedsShownButton);
    QString wrapped(const QString& text) const;
    void stopAutoClose();
};
