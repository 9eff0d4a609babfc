#pragma once
// Progressive display of a long HTML page in a text view. The library's
// HTML import of a page of some megabytes takes most of a second, during
// which nothing would be on screen; instead the page is cut where its body
// is between two top-level blocks (never inside a table, a list or any
// other open element, so never inside an anchor target), the first piece is
// set at once and the others are appended on later turns of the event loop.
//
// Each later piece is imported on its own, with the page's head before it
// so that the same style applies, and its content copied to the end of the
// view's document: once all is in, the document is the one the whole page
// would have given in one import (a long table aside, below).
//
// A long top-level table of plain rows (the same number of cells in each,
// no spans, no widths set by a cell, no caption, column or footer
// elements, nothing but space between its end and the next top-level
// block) may also be cut between two of its rows: the rows after the cut
// are imported under the table's own start tag and go in as a table of
// their own. The library lays a table out whole at every change, so rows
// appended to one long table would cost the layout of all the rows before
// them at every turn; as tables of a piece each, every turn costs about
// the same, however long the table. Each of those tables sizes its columns
// by its own rows, and its border meets the next one's.
//
// A block longer than a piece (a paragraph of some tens of thousands of
// characters) would fill a turn with its import alone: it is cut between two
// letters of its text, where only paragraphs, headings and inline styles are
// open. The rest is imported under the start tags of those elements and its
// text joins the block already in, so the block's text and formats are
// those of the whole page's import.
//
// Anything else that changes the view's text (another page, clear()) ends
// the appending: what is left of the old page is dropped.
//
// A page whose HTML is costly to write out may be handed over in parts: the
// first part at once, the others asked for when the pieces get to them.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <Qt>

#include <functional>

class QTextDocument;
class QTextEdit;

class TProgressivePage : public QObject
{
    Q_OBJECT
public:
    // Pieces are at least this many characters long (the last may be
    // shorter): the first one fills a screen, the later ones keep each
    // event-loop turn to some tens of milliseconds.
    static constexpr int kFirstPieceChars = 8 * 1024;
    static constexpr int kPieceChars = 32 * 1024;
    // A later piece appended on a turn of its own is shorter when the turn
    // before cost more than kTurnSeconds of the thread's CPU time: the
    // library's work at each piece grows with the document already in (it
    // goes over all its frames), so the pieces of a long page shrink as it
    // comes in, down to kMinPieceChars. complete() appends in whole pieces.
    static constexpr double kTurnSeconds = 0.025;
    static constexpr int kMinPieceChars = 4 * 1024;

    // A place where the page may be cut: the start of a top-level block, or
    // of a row of a long top-level table (rowsEnd >= 0), or, in a block too
    // long for one piece, a place between two letters of its text.
    struct Cut
    {
        Cut(int at = 0, bool isTable = false, int rows = -1, int tag = -1, int tagEnd = -1)
            : position(at), table(isTable), rowsEnd(rows), tableTag(tag), tableTagEnd(tagEnd)
        {
        }
        int position;
        bool table;          // the block there is a table
        int rowsEnd;         // a row: where the table's end tag starts
        int tableTag;        // a row: the table's start tag, [tableTag, tableTagEnd)
        int tableTagEnd;
        // Inside a long block: the start tags of the elements open there,
        // which the piece after it is imported under, and their names.
        QStringList reopen;
        QStringList open;
        bool isRow() const { return rowsEnd >= 0; }
        bool inBlock() const { return !open.isEmpty(); }
    };

    explicit TProgressivePage(QTextEdit* view);

    // A long page given whole is read for its cuts in parts of this many
    // characters, as the pieces get to them: the first screen does not wait
    // for the whole page to be read.
    static constexpr int kScanPartChars = 64 * 1024;

    // Shows html: its first piece now, the rest later. A page that is not
    // cut (short, or without a place to cut) is complete on return. When
    // given, more() answers the text that follows the page so far, and an
    // empty string once there is no more; it is asked for as the pieces
    // need it, and dropped with the page.
    // expectedChars, when given, is about how long the whole page will be.
    void show(const QString& html, std::function<QString()> more = {}, qsizetype expectedChars = 0);
    // Asked before each later piece: false drops the rest of the page (the
    // view's screen was left, and no late piece acts on a screen not
    // shown). Kept for the pages that follow; none asks nothing.
    void setWanted(std::function<bool()> wanted) { m_wanted = std::move(wanted); }
    // The library lays out again, at every piece appended, all the document
    // before it, so that a turn grows with what is in: a page is shown up
    // to the first place it may be cut at or after `chars` characters, and
    // `note` (HTML of one block saying so) ends it there. Kept for the pages
    // that follow; 0 shows pages whole.
    void setLimit(int chars, const QString& note)
    {
        m_limit = chars;
        m_limitNote = note;
    }
    // The limit of the pages of some megabytes (documentation, technical
    // pages): every turn stays under a tenth of a second, and the note
    // says, in the screen's language, that the rest of the page is not shown.
    static constexpr int kLongPageChars = 2 * 1024 * 1024;
    void setLongPageLimit();
    // Whether the page shown last was cut at the limit.
    bool wasCut() const { return m_cut; }
    bool isComplete() const { return !m_active; }
    // Appends what is left now.
    void complete();
    // Drops what is left.
    void cancel();

    // Where the view starts a table of its own inside a long table of the
    // page shown last: the positions of those rows in the page's text.
    QList<int> tableSplits() const { return m_tableSplits; }

    // True when the part of the page already in the document holds an
    // anchor of that name.
    bool documentHasAnchor(const QString& name) const;

    // The places where the page may be cut, and the text every later piece
    // is imported after (the page up to its body).
    static QList<Cut> cuts(const QString& html, int* bodyStart);

    // Reads a page's tags as the library nests them, from where it stopped
    // to the end of the text so far: a page given in parts is read as its
    // parts arrive. A construct the text so far leaves open (a comment, a
    // quote, a tag) is read again once more text is there.
    class Scanner
    {
    public:
        void scan(const QString& html, QList<Cut>* found);
        // The text is all there: settles the cuts of a table it ends with.
        void finish(const QString& html, QList<Cut>* found);
        int bodyStart() const { return m_body; }
        // A body tag after content: the page is not to be cut at all.
        bool refused() const { return m_refused; }

    private:
        // The top-level table being read, whose rows may be cut between.
        struct Table
        {
            bool open = false;       // its end tag not read yet
            bool pending = false;    // ended; its row cuts wait for what follows
            bool plain = true;       // rows that may be cut between
            int tag = 0;
            int tagEnd = 0;
            int end = 0;             // its end tag
            int after = 0;           // the text after it that was blank so far
            int rows = 0;
            int cells = -1;          // cells of each row, -1 before a row ended
            int cellsInRow = 0;
            bool inRow = false;
            QList<int> rowStarts;    // of the rows after the first
        };
        void startTableTag(const QString& html, const QString& name, int tagStart, int nameEnd, int tagEnd);
        void endRow();
        void settleTable(QList<Cut>* found, bool keep);

        Table m_table;
        int m_position = 0;
        QStringList m_open;
        int m_body = 0;
        bool m_inHead = false;
        bool m_headSeen = false;
        bool m_cutSeen = false;
        bool m_refused = false;
    };

signals:
    void pageComplete();

private:
    // Where the piece starting at `start` ends: at the first cut at least
    // `chars` characters on (asking for more text as needed), or at the end
    // of the page (a cut at the page's length).
    Cut pieceEnd(const Cut& start, int chars);
    // A piece that joins a block already in (the library lays all of it out
    // again) ends where that block ends, rather than going on into the next
    // long block: `block` is the last block start it passed.
    static bool endsJoinedBlock(const Cut& start, const Cut& block)
    {
        return start.inBlock() && block.position > start.position;
    }
    // A place inside the block that starts at `block` (or goes on at an
    // in-block cut), at least at `from` and before `to`, where the text may
    // be cut: between two letters or digits of text that only paragraphs,
    // headings and inline styles hold. `to` when there is none.
    Cut blockCut(const Cut& block, int from, int to) const;
    void appendNext();
    // Past the limit: the page ends with the note from where it is.
    void applyLimit();
    void appendPiece(const Cut& start, const Cut& next);
    bool startsPlainBlock(const Cut& next) const;
    void finish();
    void textChanged();

    QTextEdit* m_view;
    QTimer m_timer;
    QString m_html;
    QString m_head;
    std::function<QString()> m_more;
    std::function<bool()> m_wanted;
    int m_limit = 0;
    QString m_limitNote;
    bool m_cut = false;
    Scanner m_scanner;
    QList<Cut> m_cuts;
    QList<int> m_tableSplits;
    qsizetype m_nextCut = 0;
    int m_pieceChars = kPieceChars;   // of the next piece appended on a turn
    Cut m_next{0, false};       // where the next piece starts: the text before is in the document
    bool m_active = false;      // pieces are still to come
    bool m_appending = false;
    bool m_blockReady = false;  // the document ends in the empty block the next piece fills
    bool m_holdsBar = false;
    Qt::ScrollBarPolicy m_barPolicy = Qt::ScrollBarAsNeeded;
};
