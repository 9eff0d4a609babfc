/*
 * Makes a rich-text document fit a narrow view, in place. Both entry points first collect the text
 * pieces that carry a size of their own, then change those sizes, and finally let freeColumns
 * release the table widths. fitReportToNarrowView lowers relative size steps, while
 * fitPageToNarrowView multiplies point sizes by a factor and tightens headings. Neither remembers
 * having run, so a second call on the same document shrinks it further.
 */
#include "selection/reportview.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <vector>

namespace {

// Steps of the report's sizes taken away: size 5, the report's text, shows
// at the view's own size.
constexpr int kSizeSteps = 2;

// Only what the report made bigger is taken down; smaller stays smaller.
int fittedAdjustment(int adjustment)
{
    // An adjustment of 3 becomes 1, both 2 and 1 become 0, and -1 stays.
    return adjustment > 0 ? std::max(0, adjustment - kSizeSteps) : adjustment;
}

void freeColumns(QTextFrame* frame)
{
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat format = table->format();
            // Column widths set by the document could hold a table wider than the view; without
            // them it shares out the full width.
            format.clearColumnWidthConstraints();
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            table->setFormat(format);
        }
        // Descends into tables as well, because a table nested in a cell is a child frame of the
        // outer one.
        freeColumns(child);
    }
}

} // namespace

void fitReportToNarrowView(QTextDocument* document)
{
    if (!document)
        return;
    struct Span
    {
        int start;
        int length;
        int adjustment;
    };
    // Collected before anything changes, since merging formats can split or join the fragments
    // being walked. The positions stay valid because no text is added or removed.
    std::vector<Span> spans;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (fragment.isValid() && format.hasProperty(QTextFormat::FontSizeAdjustment))
                spans.push_back({fragment.position(), fragment.length(), format.intProperty(QTextFormat::FontSizeAdjustment)});
        }
    }
    QTextCursor cursor(document);
    // One edit block groups all the changes into a single undo step.
    cursor.beginEditBlock();
    for (const Span& span : spans) {
        cursor.setPosition(span.start);
        cursor.setPosition(span.start + span.length, QTextCursor::KeepAnchor);
        // Holds just the one property, so the merge leaves bold, colour and the rest untouched.
        QTextCharFormat change;
        change.setProperty(QTextFormat::FontSizeAdjustment, fittedAdjustment(span.adjustment));
        cursor.mergeCharFormat(change);
    }
    freeColumns(document->rootFrame());
    cursor.endEditBlock();
}

void fitPageToNarrowView(QTextDocument* document, double factor)
{
    if (!document)
        return;
    struct Span
    {
        int start;
        int length;
        double points;
    };
    std::vector<Span> spans;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Text without a point size of its own is not scaled here.
            if (fragment.isValid() && format.hasProperty(QTextFormat::FontPointSize))
                spans.push_back({fragment.position(), fragment.length(), format.fontPointSize()});
        }
    }
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (const Span& span : spans) {
        cursor.setPosition(span.start);
        cursor.setPosition(span.start + span.length, QTextCursor::KeepAnchor);
        QTextCharFormat change;
        // Qt needs a size above 0. With a factor of 0.5, 12 points become 6, while 1.5 would
        // become 0.75 and is held at 1.
        change.setFontPointSize(std::max(1.0, span.points * factor));
        cursor.mergeCharFormat(change);
    }
    // A heading's margins are a page's: on the view they would leave an
    // empty box above it.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Level 0 marks a block that is not a heading; its margins stay.
        if (block.blockFormat().headingLevel() == 0)
            continue;
        // Moving without KeepAnchor drops the last selection, so only this block gets the new
        // margins.
        cursor.setPosition(block.position());
        QTextBlockFormat margins;
        margins.setTopMargin(0);
        margins.setBottomMargin(block.blockFormat().bottomMargin() * factor);
        cursor.mergeBlockFormat(margins);
    }
    freeColumns(document->rootFrame());
    cursor.endEditBlock();
}
