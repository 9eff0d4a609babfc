#pragma once
// Messages for the negative result codes the module thread reports when the
// link to the autodiagnosis module fails, and the box that shows them.

#include <QString>

class QWidget;

namespace TModuleResult {

// The untranslated message of a module result code; a code the module link
// does not produce gets the time-out message.
QString text(int code);

// Shows the message in a one-button "Attenzione" box (750 x 550 design
// units) on the images path and scale, modally; the answer is not used.
// False when the parent went while the box waited.
[[nodiscard]] bool showMessage(QWidget* parent, const QString& imagesPath, float scale, int code);

}
