#pragma once
// How a report is shown on the tester's screen. Reports are written for a
// page (big relative font sizes, table columns by percentages, and a
// heading row that gives its first column the whole width), which on a
// 320 pixel view leaves a sensor code one character a line. The file keeps
// its form; only the document on view is fitted: every relative font size
// is taken two steps down (never below the view's own size) and the tables
// size their columns by what they hold.

class QTextDocument;

void fitReportToNarrowView(QTextDocument* document);

// For a page whose texts carry sizes of their own (points, from a style
// sheet) rather than steps: its tables size their columns by what they
// hold and every size in points is scaled by factor.
void fitPageToNarrowView(QTextDocument* document, double factor);
