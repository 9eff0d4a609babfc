#include "shell/loadingmessage.h"

#include "core/sleeper.h"
#include "core/tclock.h"
#include "core/ttranslator.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "core/globals.h"
#include "widgets/tprogressbox.h"

#include <QProgressBar>

#include <algorithm>
#include <memory>

namespace {

bool moduleRuns()
{
    kvomThread* module = CommonArea ? CommonArea->pKvomThread : nullptr;
    return module && module->isRunning();
}

}

// The box runs modally for as long as the module thread runs; a timer step
// of kPollMs updates it and ends it, so the GUI never sleeps meanwhile.
bool showLoadingSystemMessage(QWidget* parent)
{
    using namespace loadingprogress;
    if (!moduleRuns())
        return true;

    TTimeCounter stopwatch;
    stopwatch.resetTimer(true);
    TTranslator* tr = TTranslator::getInstance();
    auto box = std::make_unique<TSimpleProgressBox>(parent, strImagesPath, 750, 550, scalefactory, -1, 0, true);
    box->setCaption(tr->getTranslation(QStringLiteral("Startup")));
    box->moveCenterParentWidget(false);
    box->init(true, true, true, true);
    box->setText(tr->getTranslation(QStringLiteral(
                     "Inizializzazione della comunicazione con il modulo autodiagnosi in corso...")),
                 false);
    box->prbrProgressBar->setRange(0, kTotalSteps);

    double rate = 1.0;
    int elapsed = 0;
    bool uploading = false;
    bool dataText = false;
    TSimpleProgressBox* shown = box.get();
    auto step = [&, shown]() {
        if (!moduleRuns()) {
            shown->QDialog::done(0);
            return;
        }
        kvomThread* module = CommonArea->pKvomThread;
        const int total = module->iUploadBlocks.load();
        const int current = module->iUploadBlock.load();
        if (current == 0)
            elapsed = stopwatch.getPassedTime();
        if (current != 0 && !uploading) {
            uploading = true;
            shown->setText(tr->getTranslation(QStringLiteral(
                               "Caricamento software specifico per la centralina selezionata...")),
                           false);
            // The rest of the bar is shared out among the blocks of the image.
            rate = total > 0 ? double(kTotalSteps - elapsed) / total : 0.0;
        }
        const double value = elapsed + current * rate;
        if (value >= kDataStep && !dataText) {
            dataText = true;
            shown->setText(tr->getTranslation(QStringLiteral("Caricamento dati disponibili dalla centralina...")),
                           false);
        }
        shown->showProgress(true);
        shown->prbrProgressBar->setValue(std::clamp(int(value), 0, kTotalSteps));
    };
    step();

    TClockTimer poll(box.get());
    QObject::connect(&poll, &TClockTimer::timeout, box.get(), step);
    poll.start(kPollMs);
    // Only the module thread ends the box: its own run, not the modal
    // answerer of tests, which would end it at once.
    if (moduleRuns())
        box->QDialog::exec();
    poll.stop();
    box->hide();
    return true;
}
