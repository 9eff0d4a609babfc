#include "services/reportview.h"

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
    return adjustment > 0 ? std::max(0, adjustment - kSizeSteps) : adjustment;
}

void freeColumns(QTextFrame* frame)
{
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat format = table->format();
            format.clearColumnWidthConstraints();
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            table->setFormat(format);
        }
        freeColumns(child);
    }
}

// A block with nothing to read: empty, or only breaks and spaces.
bool blankLine(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isSpace() || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

// Two blocks in one table cell, or both outside any table in one frame.
bool sameCell(const QTextBlock& a, const QTextBlock& b)
{
    const QTextCursor atA(a);
    const QTextCursor atB(b);
    QTextTable* table = atA.currentTable();
    if (table != atB.currentTable())
        return false;
    if (!table)
        return atA.currentFrame() == atB.currentFrame();
    return table->cellAt(a.position()) == table->cellAt(b.position());
}

// Every stretch of text whose format carries the size property gets the
// change made from its format. The stretches are listed first: merging a
// format can split and join fragments under the walk.
template <typename Change>
void changeSized(QTextDocument* document, QTextCursor* cursor, QTextFormat::Property property, Change change)
{
    struct Span
    {
        int start;
        int length;
        QTextCharFormat format;
    };
    std::vector<Span> spans;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().hasProperty(property))
                spans.push_back({fragment.position(), fragment.length(), fragment.charFormat()});
        }
    }
    for (const Span& span : spans) {
        cursor->setPosition(span.start);
        cursor->setPosition(span.start + span.length, QTextCursor::KeepAnchor);
        cursor->mergeCharFormat(change(span.format));
    }
}

} // namespace

void fitReportToNarrowView(QTextDocument* document)
{
    if (!document)
        return;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    changeSized(document, &cursor, QTextFormat::FontSizeAdjustment, [](const QTextCharFormat& format) {
        QTextCharFormat change;
        change.setProperty(QTextFormat::FontSizeAdjustment,
                           fittedAdjustment(format.intProperty(QTextFormat::FontSizeAdjustment)));
        return change;
    });
    freeColumns(document->rootFrame());
    cursor.endEditBlock();
}

void fitPageToNarrowView(QTextDocument* document, double factor)
{
    if (!document)
        return;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    changeSized(document, &cursor, QTextFormat::FontPointSize, [factor](const QTextCharFormat& format) {
        QTextCharFormat change;
        change.setFontPointSize(std::max(1.0, format.fontPointSize() * factor));
        return change;
    });
    // A heading's margins are a page's: on the view they would leave an
    // empty box above it.
    std::vector<int> headings;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0)
            continue;
        headings.push_back(block.position());
        cursor.setPosition(block.position());
        QTextBlockFormat margins;
        margins.setTopMargin(0);
        margins.setBottomMargin(block.blockFormat().bottomMargin() * factor);
        cursor.mergeBlockFormat(margins);
    }
    // So would the line break a page puts before a heading at the top of its
    // cell: from the last heading back, so earlier positions hold.
    for (auto it = headings.rbegin(); it != headings.rend(); ++it) {
        const QTextBlock heading = document->findBlock(*it);
        const QTextBlock before = heading.previous();
        if (!before.isValid() || !blankLine(before.text()) || !sameCell(before, heading))
            continue;
        const QTextBlockFormat format = heading.blockFormat();
        cursor.setPosition(before.position());
        cursor.setPosition(heading.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setBlockFormat(format);
    }
    freeColumns(document->rootFrame());
    cursor.endEditBlock();
}
