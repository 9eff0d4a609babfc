#pragma once
// The texts a widget paints by itself, where no label, button or item view
// holds them for anyone to ask: where each one lies, how tall its font is
// and what it says. The widget fills the list as it paints; whoever looks a
// screen over for texts that cannot be read (one lying over another, or too
// small) reads it.

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QString>

struct TPaintedText
{
    QRect rect;          // the text's box, in the widget's coordinates
    int pixelSize = 0;   // the font's height in pixels
    QString text;
    bool cut = false;    // its box or the widget's frame cut it (no mark shows where)
};

class TPaintedTexts
{
public:
    virtual ~TPaintedTexts() = default;
    // What the picture the widget shows holds, as its last painting left it.
    virtual QList<TPaintedText> paintedTexts() const = 0;

    // Draws a text as QPainter::drawText does and appends what shows of it
    // to `into`: its box without the blanks at its ends, cut to `box` unless
    // the flags let it out, mapped by the painter's transform (a widget that
    // paints into a picture of its own size gets widget coordinates).
    // Nothing is appended for a text that shows nothing.
    static QRect drawText(QPainter& painter, const QRectF& box, int flags, const QString& text,
                          QList<TPaintedText>* into)
    {
        QRectF drawn;
        painter.drawText(box, flags, text, &drawn);
        if (!text.contains(QLatin1Char('\n'))) {
            const QFontMetricsF fm(painter.font());
            const QString trimmed = text.trimmed();
            const qsizetype lead = trimmed.isEmpty() ? 0 : text.indexOf(trimmed.at(0));
            const qsizetype trail = text.size() - lead - trimmed.size();
            drawn.setLeft(drawn.left() + fm.horizontalAdvance(text.left(lead)));
            drawn.setRight(drawn.right() - fm.horizontalAdvance(text.right(trail)));
        }
        bool cut = false;
        if (!(flags & Qt::TextDontClip)) {
            // Half a pixel of antialiasing either side is not a cut.
            cut = drawn.left() < box.left() - 1 || drawn.right() > box.right() + 1
                  || drawn.height() > box.height() + 2;
            drawn &= box;
        }
        const QRect placed = painter.transform().mapRect(drawn).toAlignedRect();
        if (into && !text.trimmed().isEmpty() && drawn.width() > 0 && drawn.height() > 0)
            into->append({placed, QFontInfo(painter.font()).pixelSize(), text, cut});
        return placed;
    }
};
