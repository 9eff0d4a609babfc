#include "widgets/tprogressbox.h"

#include "core/sleeper.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/globals.h"
#include "widgets/style_types.h"
#include "widgets/tlabel.h"
#include "widgets/widgetlook.h"

#include <QApplication>
#include <QGridLayout>
#include <QProgressBar>

#include <algorithm>
#include <memory>

TSimpleProgressBox::TSimpleProgressBox(QWidget* parent, const QString& imageDir, int width, int height,
                                       float scale, int buttonCode, int autoCloseMs, bool modal)
    : TMessageBox(parent, imageDir, width, height, scale, buttonCode, autoCloseMs, modal)
{
    auto S = [this](int v) { return CalculateScale(static_cast<float>(v), m_scale); };
    m_layout = new QGridLayout(lblText);
    m_layout->setContentsMargins(S(10), S(10), S(10), S(10));
    m_layout->setSpacing(S(5));

    lblMessage = new TLabel(lblText, "lblMessage");
    lblMessage->setGeometry(0, S(0), S(width), S(height) - S(80));
    lblMessage->setFont(lblText->font());
    lblMessage->setAlignment(Qt::AlignCenter);
    QPalette labelPalette = lblMessage->palette();
    labelPalette.setColor(QPalette::WindowText, widgetlook::style().colorText);
    lblMessage->setPalette(labelPalette);
    m_layout->addWidget(lblMessage, 0, 0, 1, 2);

    const tStyleSettings& style = widgetlook::style();
    prbrProgressBar = new QProgressBar(lblText);
    prbrProgressBar->setObjectName(QStringLiteral("prbrProgressBar"));
    prbrProgressBar->setTextVisible(true);
    QPalette pal = prbrProgressBar->palette();
    pal.setColor(QPalette::Highlight, style.colorText);
    pal.setColor(QPalette::WindowText, style.colorText);
    pal.setColor(QPalette::Text, style.colorText);
    pal.setColor(QPalette::Window, style.colorBackground);
    pal.setColor(QPalette::Base, style.colorBackground);
    prbrProgressBar->setPalette(pal);
    m_layout->addWidget(prbrProgressBar, 1, 0, 1, 2);

    QDialog::setResult(-1);
}

TSimpleProgressBox::~TSimpleProgressBox() = default;

void TSimpleProgressBox::setText(const QString& text, bool raw)
{
    m_rawText = raw;
    if (raw) {
        lblMessage->setText(text);
        return;
    }
    const int width = lblMessage->width() - CalculateScale(20.0f, m_scale);
    lblMessage->setText(TWordWrapString::getWordWrappedString(text.simplified(), lblMessage->font(), width));
}

void TSimpleProgressBox::showProgress(bool show)
{
    prbrProgressBar->setVisible(show);
}

void TSimpleProgressBox::Button1_clicked(QString)
{
    setResult(0);
}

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
