#pragma once
// The progress of the module's start-up, shown in a progress box while the
// module thread of the shared record initialises the module and uploads
// the system image.

class QWidget;

// Steps of the bar and where its last text begins.
namespace loadingprogress {
constexpr int kTotalSteps = 17000;
constexpr int kDataStep = 15300;
constexpr int kPollMs = 100;
}

// Shows the box for as long as the module thread runs: the bar follows the
// time while the module is being reached, then the blocks of the system
// image as they go out. Always true.
bool showLoadingSystemMessage(QWidget* parent);
