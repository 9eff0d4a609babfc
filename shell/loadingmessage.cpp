#include "shell/loadingmessage.h"

#include "core/sleeper.h"
#include "core/ttranslator.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "core/globals.h"
#include "widgets/tprogressbox.h"

#include <QApplication>
#include <QProgressBar>

#include <algorithm>
#include <memory>

bool showLoadingSystemMessage(QWidget* parent)
{
    using namespace loadingprogress;
    TTimeCounter stopwatch;
    stopwatch.resetTimer(true);
    TTranslator* tr = TTranslator::getInstance();
    std::unique_ptr<TSimpleProgressBox> box;
    double rate = 1.0;
    int elapsed = 0;
    bool uploading = false;
    bool dataText = false;

    auto moduleRuns = []() {
        kvomThread* module = CommonArea ? CommonArea->pKvomThread : nullptr;
        return module && module->isRunning();
    };
    while (moduleRuns()) {
        kvomThread* module = CommonArea->pKvomThread;
        if (!box) {
            box = std::make_unique<TSimpleProgressBox>(parent, strImagesPath, 750, 550, scalefactory, -1, 0, true);
            box->setCaption(tr->getTranslation(QStringLiteral("Startup")));
            box->moveCenterParentWidget(false);
            box->init(true, true, true, true);
            box->setText(tr->getTranslation(QStringLiteral(
                             "Inizializzazione della comunicazione con il modulo autodiagnosi in corso...")),
                         false);
            box->prbrProgressBar->setRange(0, kTotalSteps);
            box->show();
        }
        const int total = module->iUploadBlocks.load();
        const int current = module->iUploadBlock.load();
        if (current == 0)
            elapsed = stopwatch.getPassedTime();
        if (current != 0 && !uploading) {
            uploading = true;
            box->setText(tr->getTranslation(QStringLiteral(
                             "Caricamento software specifico per la centralina selezionata...")),
                         false);
            // The rest of the bar is shared out among the blocks of the image.
            rate = total > 0 ? double(kTotalSteps - elapsed) / total : 0.0;
        }
        const double value = elapsed + current * rate;
        if (value >= kDataStep && !dataText) {
            dataText = true;
            box->setText(tr->getTranslation(QStringLiteral("Caricamento dati disponibili dalla centralina...")),
                         false);
        }
        box->showProgress(true);
        box->prbrProgressBar->setValue(std::clamp(int(value), 0, kTotalSteps));
        QApplication::processEvents();
        kvomThread::ritardo(kPollMs);
    }
    if (box)
        box->hide();
    return true;
}
