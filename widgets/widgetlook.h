#pragma once
// Small helpers shared by the widgets: the style in force and fonts from the
// font collector, with plain fallbacks while no screen (and so no shared
// record) or no collector exists yet.

#include <QFont>
#include <QString>

class QWidget;
class tStyleSettings;

namespace widgetlook {

// The style of the shared record, or the built-in defaults before it exists.
const tStyleSettings& style();

// The shell points the widgets at the shared record's style (null: defaults).
void setStyleSource(const tStyleSettings* settings);
const tStyleSettings* styleSource();

// A font from the collector; with a widget it is registered for re-fonting at
// a language change. Without a collector the font is made directly.
QFont font(QWidget* widget, const QString& family, int pointSize, int weight, bool italic);

// Sets the font of the widget as above.
void applyFont(QWidget* widget, const QString& family, int pointSize, int weight, bool italic);

// Moves a dialog to the middle of the main widget (the primary screen while
// there is none). byAncestors: the middle is taken from the main widget's
// size but placed relative to the sum of the dialog's parents' positions.
void moveToCentre(QWidget* dialog, bool byAncestors);

} // namespace widgetlook
