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
// would have given in one import.
//
// Anything else that changes the view's text (another page, clear()) ends
// the appending: what is left of the old page is dropped.

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <Qt>

class QTextDocument;
class QTextEdit;

class TProgressivePage : public QObject
{
    Q_OBJECT
public:
    // Pieces are at least this many characters long (the last may be
    // shorter): the first one fills a screen, the later ones keep each
    // event-loop turn to some milliseconds.
    static constexpr int kFirstPieceChars = 8 * 1024;
    static constexpr int kPieceChars = 48 * 1024;

    // A place where the page may be cut: the start of a top-level block.
    struct Cut
    {
        int position;
        bool table;   // the block there is a table
    };

    explicit TProgressivePage(QTextEdit* view);

    // Shows html: its first piece now, the rest later. A page that is not
    // cut (short, or without a place to cut) is complete on return.
    void show(const QString& html);
    bool isComplete() const { return m_next >= m_pieces.size(); }
    // Appends what is left now.
    void complete();
    // Drops what is left.
    void cancel();

    // True when the part of the page already in the document holds an
    // anchor of that name.
    bool documentHasAnchor(const QString& name) const;

    // The places where the page may be cut, and the text every later piece
    // is imported after (the page up to its body).
    static QList<Cut> cuts(const QString& html, int* bodyStart);

signals:
    void pageComplete();

private:
    struct Piece
    {
        int start;
        int end;
        bool table;
    };

    void appendNext();
    void appendPiece(const Piece& piece);
    void finish();
    void textChanged();

    QTextEdit* m_view;
    QTimer m_timer;
    QString m_html;
    QString m_head;
    QList<Piece> m_pieces;
    qsizetype m_next = 0;
    bool m_appending = false;
    bool m_holdsBar = false;
    Qt::ScrollBarPolicy m_barPolicy = Qt::ScrollBarAsNeeded;
};
