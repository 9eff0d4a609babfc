#pragma once
// The read-only viewer of the information pages. Every page is converted
// before it is shown, in two passes through side files written next to it
// (page + ".html1", page + ".html"), so that its relative pictures and links
// still resolve:
//  - pass 1 collects the rectangular areas of image maps into a table and
//    wraps the image that uses the map in a link named after the map, so a
//    press on the picture can be resolved to an area; table cells get an
//    extra "pippo" tag that the style sheet styles;
//  - pass 2 turns the first measurement element "<k1>...</k1>" of a line
//    into an "Esegui Test" link.
// Presses, keys (scrolling, numbered anchors, step pages "index<N>.htm")
// and a ring of ten history entries are handled here, not by the base
// class: nothing is ever loaded from the network and no link is followed by
// the library on its own.
//
// A side file is written only under a name that is free or that this
// browser made itself: a file someone else keeps under that name (a
// technician's "index1.htm.html1") is never written over, the pass then
// works in memory. The browser removes the side files it made, and only
// those, when it goes or is told to.
//
// A side file is recorded before it is written, as the builder records its
// pages: in its folder's record (kSideFilesRecord), whose folder the
// working folder's list names (kSideFoldersList). What a browser killed
// before it could remove its side files left is so still known: the next
// view of a page of that folder removes it, and so does the start
// (removeLeftSideFiles) in every folder listed, with the hidden copy a
// kill in the middle of a write left. Only files a record shows a browser
// wrote are ever removed (filerecord: a name recorded whose file somebody
// else put there is not); a side file whose record cannot be written is
// not written (the pass works in memory).
//
// The browser's own tags ("pippo", "h9", "k1") become styled spans in
// memory just before display; the side files keep them as written.
//
// A long page is shown progressively: its first screen at once, the rest on
// later turns of the event loop (TProgressivePage). Whatever looks for an
// anchor the part on view does not hold yet, or scrolls to a remembered
// position, completes the page first.

#include <QPoint>
#include <QString>
#include <QTextBrowser>

#include <array>

#include "widgets/tmessagebox.h"

class QIODevice;
class TProgressivePage;

class TTextBrowserMap : public QTextBrowser
{
    Q_OBJECT
public:
    static constexpr int kAreaSlots = 200;
    static constexpr int kMeasureSlots = 200;
    static constexpr int kHistorySlots = 10;
    // Lines are read in pieces of at most this many bytes, line end included.
    static constexpr int kLinePiece = 499;
    // A page longer than this is not shown: in its place a page says that
    // it is too long and what to do. Its conversion on the GUI thread, and
    // each turn of the event loop while it comes in, grow with the page.
    static constexpr qint64 kMaxPageBytes = 1024 * 1024;
    static const QString kNoMap;
    // The record of the side files made in a page's folder, one name a
    // line, and the list of the folders holding one, in the working folder.
    static const QString kSideFilesRecord;
    static const QString kSideFoldersList;
    // What the start does: removes the side files that a browser of an
    // earlier run made and left, in every folder the list names.
    static void removeLeftSideFiles();

    struct AreaSlot
    {
        bool sameDocument = false;
        int x1 = 0;
        int y1 = 0;
        int x2 = -1;
        int y2 = -1;
        QString href;
        bool contains(const QPoint& p) const { return p.x() >= x1 && p.x() <= x2 && p.y() >= y1 && p.y() <= y2; }
    };

    TTextBrowserMap(QWidget* parent, const char* name);
    ~TTextBrowserMap() override;

    // mode 0 link followed, 1 backward, 2 forward, 3 new home page.
    // Answers whether the page was shown; a page over kMaxPageBytes is
    // not (its history is left as it was), a page saying why is.
    bool setSource(QString path, int mode);
    using QTextBrowser::setSource;
    // Both conversion passes for an absolute page path without anchor.
    bool parserInit(QString path);
    // Removes the side files this browser made that are still there.
    void removeSideFiles();

    // Clears the page, re-applies the tag table for the font's family and
    // sets the widget font (callers show a page afterwards).
    void setFont(const QFont& font);

    // What the page shown last left behind (read by tests and the forms).
    QString mapName() const { return m_mapName; }
    int lastAreaSlot() const { return m_lastAreaSlot; }
    const AreaSlot& area(int slot) const { return m_areas[size_t(slot)]; }
    int measureCount() const { return m_measureCount; }
    QString measure(int index) const { return m_measures[size_t(index)]; }
    QString firstPassFile() const { return m_firstPassFile; }
    QString historyPage(int slot) const { return m_historyPages[size_t(slot)]; }
    QPoint historyPosition(int slot) const { return m_historyPositions[size_t(slot)]; }
    int historyIndex() const { return m_historyIndex; }
    int historyLast() const { return m_historyLast; }
    int anchorCount() const { return m_anchorCount; }
    int anchorIndex() const { return m_anchorIndex; }
    bool shiftedRight() const { return m_shiftedRight; }
    // The converted file under which the page shown is held, with its anchor.
    QString shownName() const { return m_shownName; }
    // The page file shown (absolute, without anchor); empty when none is.
    QString shownPage() const { return m_shownPage; }
    QString styleSheetText() const { return m_styleSheet; }
    QPoint scrollPosition() const;
    // Scrolls to a position scrollPosition() gave, the page completed first
    // when the place may lie beyond what has come in.
    void scrollTo(const QPoint& p);

    // Whether the whole page shown last is in the document; completePage()
    // appends what is still to come at once.
    bool isPageComplete() const;
    void completePage();

    // The press handling of the viewport, position in viewport pixels.
    void contentsMousePressEvent(QMouseEvent* event);
    void contentsMouseMoveEvent(QMouseEvent* event);

public slots:
    void hyperLinkSource(const QString& name, const QString& link);
    void backward() override;
    void forward() override;

signals:
    void SelectedTest(QString element);
    // The whole page is in the document.
    void pageComplete();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    QVariant loadResource(int type, const QUrl& name) override;

private:
    struct KeyRow;
    static const KeyRow* keyRow(int key);

    void keyUp(QKeyEvent* event);
    void keyDown(QKeyEvent* event);
    void keyReturn(QKeyEvent* event);
    void keyLeft(QKeyEvent* event);
    void keyRight(QKeyEvent* event);
    void keyDigit(QKeyEvent* event);

    bool showPage(const QString& path, int mode, const QString& baseFolder);
    void showTooLong(const QString& page);
    void firstPass(const QByteArray& page, QByteArray* out, const QString& pageFolder);
    void secondPass(const QByteArray& in, QByteArray* out);
    void readArea(const QByteArray& line, AreaSlot* slot, const QString& pageFolder) const;
    void applyTagTable(const QString& family);
    void scrollBy(int dx, int dy);
    void scrollToNumberedAnchor(int number);
    void scrollToPageAnchor(const QString& name);
    QString shownFolder() const;
    // Step pages: the number of the page shown (-1 when its name holds no
    // "index<N>"), the page of number k, and opening one behind the wait box.
    int stepNumber() const;
    QString stepPage(int k) const;
    void openStepPage(const QString& page);
    void openStepOrFirst(int k);
    void storePosition();
    static QString mappedHtml(const QByteArray& converted);
    void setPageHtml(const QByteArray& converted);

    QString m_mapName;
    int m_lastAreaSlot = -1;
    std::array<AreaSlot, kAreaSlots> m_areas;
    int m_measureCount = 0;
    std::array<QString, kMeasureSlots> m_measures;
    std::array<QString, kHistorySlots> m_historyPages;
    std::array<QPoint, kHistorySlots> m_historyPositions;
    QString m_firstPassFile;
    // The side files this browser made (and may write again and remove),
    // by their clean absolute paths.
    QStringList m_madeSideFiles;
    // The last conversion's result, as its side file holds it.
    QByteArray m_converted;
    int m_historyIndex = 0;
    int m_historyLast = 0;
    int m_anchorCount = 0;
    int m_pendingAnchorCount = 0;   // counted by the conversion running
    int m_anchorIndex = -1;
    bool m_shiftedRight = false;
    QString m_styleSheet;     // the tag table as the document's default style sheet
    QString m_shownName;      // converted file of the page shown, "#anchor" appended
    QString m_shownPage;      // the page file itself
    QString m_shownFolder;    // its folder, where relative references resolve
    TProgressivePage* m_progress;
};

// A rich-text browser of a fixed preferred size.
class TSizedTextBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit TSizedTextBrowser(QWidget* parent) : QTextBrowser(parent) {}
    QSize sizeHint() const override { return {800, 800}; }
};

// A message box holding a rich-text browser in its text area.
class THtmlPopup : public TMessageBox
{
    Q_OBJECT
public:
    THtmlPopup(QWidget* parent, const QByteArray& imageDir, float scale, const QByteArray& caption, int buttons);
    TSizedTextBrowser* browser() const { return m_browser; }

private:
    TSizedTextBrowser* m_browser;
};
