#include "roadtest/troadtestform.h"

#include "core/globals.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "link/leggikvom1.h"
#include "roadtest/toscilloscope.h"
#include "shell/commonarea.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"
#include "widgets/tmovie.h"
#include "widgets/tparameterlist.h"

#include <QFontMetrics>
#include <QFrame>
#include <QMovie>
#include <QScrollBar>

#include <algorithm>

namespace {
int roadS(int value)
{
    return CalculateScale(float(value), scalefactory);
}

QString roadTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

QFont roadFont(QWidget* widget, int size, int weight)
{
    return arialFontFor(widget, roadS(size), weight);
}

const QColor kCursorColour(255, 140, 0);
// The measure line the form moves as its time cursor is set on sets 0..5,
// past the four used ones: the settings block ignores the sets beyond.
constexpr uint kCursorSets = 6;
}

TRoadTestForm::TRoadTestForm(QWidget* parent, const QByteArray& pluginDirectory)
    : QGenericForm(parent, "RoadTestForm", QString::fromLatin1(pluginDirectory))
    , m_pluginDir(QString::fromLatin1(pluginDirectory))
{
    setUpSession();
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    misureSetup(30, 75);
    dettaglioParametriStatiGrafico(true);
    initCommon();

    timerUpdateDati = nullptr;
    timerPlayGrafic = nullptr;
    triggerDisable();
    initOscilloscopes();

    for (TMovie* blinking : {movieBlinkStart, movieBlinkPlay}) {
        if (blinking && blinking->movie && !blinking->stopped)
            blinking->stop();
    }
    startStopAnimEcu(false);
    showPlay(false);
    startStopPlay(false);

    const QString textDir = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/");
    fileTipoAtt = new TParseStrings(textDir + QStringLiteral("tipoatt.txt"), false, 10, false);
    fileIsto = new TParseStrings(textDir + QStringLiteral("isto.txt"), false, 10, false);

    runMode = -1;
    numParametriGrafico = kMaxCharted;
    numStatiGrafico = 0;
    acquisitionPeriod = kAcquisitionPeriodMs;
    codiceSistema = 100;
    snapCode = -1;
    lastGroup = 1;
    takeFlags = true;
    multiChart = false;
    errorsShown = false;

    prlistGS_AreaErrori->setItemsDimension(0.18, 0.68);
    prlistGM_AreaErrori->setItemsDimension(0.18, 0.68);

    for (TButtonImage* b : {btnTR_PC, btnRC_PC, btnST_PC, btnPL_PC, btnVS_PF_select_param, btnVS_PF_show_errors})
        b->EnableButton(false);

    raiseEvent(QStringLiteral("onErrorUnAvailable"));
    btnTR_PC->SetType(QStringLiteral("RADIO"));

    timerUpdateDati = new TClockTimer(this);
    timerPlayGrafic = new TClockTimer(this);
    connect(timerUpdateDati, &TClockTimer::timeout, this, &TRoadTestForm::timerUpdateDati_timeout);
    connect(timerPlayGrafic, &TClockTimer::timeout, this, &TRoadTestForm::timerPlayGrafic_timeout);
    using Slot = void (TRoadTestForm::*)(QString);
    const std::pair<TButtonImage*, Slot> buttons[] = {
        {btnTR_PC, &TRoadTestForm::btnTR_PC_clicked},
        {btnRC_PC, &TRoadTestForm::btnRC_PC_clicked},
        {btnST_PC, &TRoadTestForm::btnST_PC_clicked},
        {btnPL_PC, &TRoadTestForm::btnPL_PC_clicked},
        {btnStart, &TRoadTestForm::btnStart_clicked},
        {btnPrint, &TRoadTestForm::btnPrint_clicked},
        {btnVS_PF_single_multi, &TRoadTestForm::btnVS_PF_single_multi_clicked},
        {btnVS_PF_select_param, &TRoadTestForm::btnVS_PF_select_param_clicked},
        {btnVS_PF_show_errors, &TRoadTestForm::btnVS_PF_show_errors_clicked},
        {btnVS_PF_base_tempi, &TRoadTestForm::btnVS_PF_base_tempi_clicked},
    };
    for (const auto& [button, slot] : buttons)
        connect(button, &TButtonImage::btnPressedX, this, slot);
    languageChange();
}

TRoadTestForm::~TRoadTestForm()
{
    if (timerUpdateDati)
        timerUpdateDati->stop();
    if (timerPlayGrafic)
        timerPlayGrafic->stop();
    delete fileTipoAtt;
    delete fileIsto;
    clearRecording();
    // The session frees its catalogues and boxes; a start-note reader still
    // running leaves it and ends on its own.
    m_session.reset();
}

void TRoadTestForm::initCommon()
{
    // The description is read and unscrambled in memory, as every screen's
    // is: no copy of it is left anywhere. Its characteristics are not used.
    TEnviromentList environments;
    QStringList characteristics;
    readUiDescription(QStringLiteral("/roadtest_configuration.xml"), &environments, &characteristics);

    lblAnimEcu = new TMovie(strImagesPath + QStringLiteral("/mecu.gif"), this, "lblAnimEcu");
    lblAnimEcu->setMaximumWidth(roadS(48));
    lblAnimEcu->setAttribute(Qt::WA_TranslucentBackground);
    lblAnimEcu->hide();

    lblDescrizioneCentralina = new TLabel(this, "lblDescrizioneCentralina");
    lblDescrizioneCentralina->setFont(roadFont(lblDescrizioneCentralina, 8, 75));
    lblDescrizioneCentralina->setAttribute(Qt::WA_TranslucentBackground);
    lblDescrizioneCentralina->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    ScrollBar = new QScrollBar(Qt::Horizontal, this);
    ScrollBar->setObjectName(QStringLiteral("ScrollBar"));
    ScrollBar->setGeometry(0, roadS(349), roadS(470), roadS(15));
    ScrollBar->setRange(0, timeBaseSamples);
    ScrollBar->hide();

    scrollBarConnected = false;
    initZelto();
    readEnvList(&environments, this);
    raiseEvent(QStringLiteral("onPostInstance"));
}

void TRoadTestForm::raiseEvent(const QString& event, bool oneShot)
{
    m_raised.append(event);
    executeActionForEvent(event, oneShot);
}

bool TRoadTestForm::moduleThreadRunning() const
{
    return CommonArea && CommonArea->pKvomThread && CommonArea->pKvomThread->isRunning();
}

// ---- Operations of the rest of the form: what this construction needs ----

void TRoadTestForm::initZelto()
{
    // Widgets marked behind show the form's background through themselves.
    const auto behind = [](QWidget* w) {
        w->setAttribute(Qt::WA_TranslucentBackground);
        w->setAutoFillBackground(false);
    };
    frmVS_GraficiSingoli = new QFrame(this);
    frmVS_GraficiSingoli->setObjectName(QStringLiteral("frmVS_GraficiSingoli"));
    behind(frmVS_GraficiSingoli);
    frmVS_GraficiSingoli->hide();
    frmVS_GraficoMultiplo = new QFrame(this);
    frmVS_GraficoMultiplo->setObjectName(QStringLiteral("frmVS_GraficoMultiplo"));
    behind(frmVS_GraficoMultiplo);
    frmVS_GraficoMultiplo->hide();
    frmGS_GraficiSingoli = new TOscilloscope(frmVS_GraficiSingoli, "frmGS_GraficiSingoli");
    frmGM_GraficoMultiplo = new TOscilloscope(frmVS_GraficoMultiplo, "frmGM_GraficoMultiplo");

    const QColor rowBlue(0, 44, 118);
    const auto makeList = [&](const char* name) {
        auto* list = new TParameterList(this, name, 0, 0, 200, 200, 1);
        list->setFont(roadFont(list, 10, 50));
        QPalette palette = list->palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::Base, Qt::white);
        list->setPalette(palette);
        list->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        list->setLineWidth(2);
        list->setColorItems(Qt::white, rowBlue, rowBlue, Qt::white);
        list->hide();
        return list;
    };
    prlistGS_AreaStati = makeList("prlistGS_AreaStati");
    prlistGS_AreaErrori = makeList("prlistGS_AreaErrori");
    prlistGM_AreaErrori = makeList("prlistGM_AreaErrori");

    const auto makeMovie = [&](const char* name, const QString& picture, int x, int y, int w, int h) {
        auto* movie = new TMovie(picture, this, name);
        behind(movie);
        movie->setGeometry(roadS(x), roadS(y), roadS(w), roadS(h));
        movie->hide();
        return movie;
    };
    lblAnimErrori = makeMovie("lblAnimErrori", sharedPicture(QStringLiteral("ier.gif")), 0, 0, 40, 40);
    lblAnimErrori->setMaximumWidth(roadS(40));
    lblErrori = makeMovie("lblErrori", sharedPicture(QStringLiteral("err.gif")), 140, 80, 100, 20);
    lblAnimTrigger = makeMovie("lblAnimTrigger", formPicture(QStringLiteral("itrig.gif")), 310, 105, 45, 45);
    lblAnimAcq = makeMovie("lblAnimAcq", formPicture(QStringLiteral("iacq.gif")), 10, 105, 45, 45);
    lblPlay = makeMovie("lblPlay", formPicture(QStringLiteral("play.gif")), 440, 0, 35, 35);
    lblPlay->setMaximumWidth(roadS(35));

    const auto makeButton = [this](const char* name, const char* picture) {
        return new TButtonImage(this, formPicture(QLatin1String(picture)), 4, name);
    };
    btnVS_PF_single_multi = makeButton("btnVS_PF_single_multi", "multi_q.png");
    btnVS_PF_single_multi->SetType(QStringLiteral("TOGGLE"));
    btnVS_PF_single_multi->SetStatus(QStringLiteral("DOWN"));
    btnVS_PF_select_param = makeButton("btnVS_PF_select_param", "selezione_par_q.png");
    btnVS_PF_show_errors = makeButton("btnVS_PF_show_errors", "errori_q.png");
    btnVS_PF_base_tempi = makeButton("btnVS_PF_base_tempi", "base_tempi_q.png");
    btnTR_PC = makeButton("btnTR_PC", "p_c-11.png");
    if (!rotate)
        btnTR_PC->hide();
    btnRC_PC = makeButton("btnRC_PC", "open_q.png");
    btnRC_PC->hide();
    btnST_PC = makeButton("btnST_PC", "save_q.png");
    movieBlinkStart = new TMovie(sharedPicture(QStringLiteral("blkstart.gif")), this, "movieBlinkStart");
    movieBlinkPlay = new TMovie(sharedPicture(QStringLiteral("blkstart.gif")), this, "movieBlinkPlay");
    behind(movieBlinkPlay);
    btnPL_PC = makeButton("btnPL_PC", "play_q.png");
    btnStart = makeButton("btnStart", "key_q.png");
    btnStart->SetType(QStringLiteral("TOGGLE"));
    btnPrint = makeButton("btnPrint", "print_q.png");

    if (!rotate) {
        // The movie sizes its label.
        for (TMovie* blinking : {movieBlinkStart, movieBlinkPlay}) {
            blinking->move(roadS(700), roadS(5));
            blinking->adjustSize();
        }
    } else {
        const std::pair<TButtonImage*, int> row[] = {
            {btnVS_PF_single_multi, 164}, {btnVS_PF_select_param, 228},
            {btnVS_PF_show_errors, 292},  {btnVS_PF_base_tempi, 356},
        };
        for (const auto& [button, x] : row) {
            button->move(roadS(x), roadS(3));
            button->adjustSize();
        }
    }

    connect(frmGS_GraficiSingoli, &TOscilloscope::movedVerticlaMeasureLine1, this,
            &TRoadTestForm::movedVerticlaMeasureLine1);
}

QString TRoadTestForm::formPicture(const QString& file) const
{
    return strSubDirFiles + m_pluginDir + QLatin1Char('/') + strImagesPath + QLatin1Char('/') + file;
}

QString TRoadTestForm::sharedPicture(const QString& file)
{
    return strImagesPath + QLatin1Char('/') + file;
}

void TRoadTestForm::initOscilloscopes()
{
    const float seconds = float(timeBaseSeconds);
    const int columns = std::max<int>(timeBaseSamples, 2);
    QColor text = Qt::white;
    QColor background = Qt::black;
    if (CommonArea && CommonArea->styleSettings.colorText.isValid())
        text = CommonArea->styleSettings.colorText;
    if (CommonArea && CommonArea->styleSettings.colorBackground.isValid())
        background = CommonArea->styleSettings.colorBackground;
    for (TOscilloscope* chart : {frmGM_GraficoMultiplo, frmGS_GraficiSingoli}) {
        const bool bands = chart == frmGS_GraficiSingoli;
        chart->setDataSets(kMaxCharted);
        chart->setSize(kChartRows, columns);
        chart->setShowSeparateDataSets(bands);
        chart->setJoinVerticalMeasureLine1(bands);
        for (uint s = 0; s <= uint(kMaxCharted); ++s)
            chart->setAxisValues(1, 0.0f, float(highRange[s] > lowRange[s] ? highRange[s] : 100.0), s);
        for (uint s = 0; s < (bands ? kCursorSets : 1u); ++s)
            chart->setAxisValues(0, 0.0f, seconds, s);
        for (uint s = 0; s < kCursorSets; ++s) {
            chart->setDataSetColor(s, text);
            chart->setVerticalMeasureLine1(0.0f, s, Qt::white);
        }
    }
    // The curves are drawn in the text colour: both charts take the screen's
    // background behind them and the text colour for axes, grid and labels,
    // so a curve never lies on a background of its own colour.
    for (TOscilloscope* chart : {frmGM_GraficoMultiplo, frmGS_GraficiSingoli})
        chart->setColors(background, text);
}

namespace {
void showMovie(TMovie* movie, bool show)
{
    if (movie)
        movie->setVisible(show);
}

// A movie stops back on its first frame and starts from there.
void runMovie(TMovie* movie, bool start)
{
    if (!movie || !movie->movie || movie->stopped == !start)
        return;
    if (start)
        movie->start();
    else
        movie->stop();
    movie->repaint();
}
}

void TRoadTestForm::showAnimEcu(bool show)
{
    showMovie(lblAnimEcu, show);
}

void TRoadTestForm::startStopAnimEcu(bool start)
{
    runMovie(lblAnimEcu, start);
}

void TRoadTestForm::showAnimError(bool show)
{
    showMovie(lblAnimErrori, show);
    if (!show)
        showMovie(lblErrori, false);
}

void TRoadTestForm::startStopAnimError(bool start)
{
    runMovie(lblAnimErrori, start);
    runMovie(lblErrori, start);
}

void TRoadTestForm::showPlay(bool show)
{
    showMovie(lblPlay, show);
}

void TRoadTestForm::startStopPlay(bool start)
{
    runMovie(lblPlay, start);
}

void TRoadTestForm::showAnimTrigger(bool show)
{
    showMovie(lblAnimTrigger, show);
}

void TRoadTestForm::startStopAnimTrigger(bool start)
{
    runMovie(lblAnimTrigger, start);
}

void TRoadTestForm::showAnimAcq(bool show)
{
    showMovie(lblAnimAcq, show);
}

void TRoadTestForm::startStopAnimAcq(bool start)
{
    runMovie(lblAnimAcq, start);
}

void TRoadTestForm::clearRecording()
{
    while (samples) {
        SampleNode* next = samples->next;
        while (samples->values) {
            ValueNode* v = samples->values->next;
            delete samples->values;
            samples->values = v;
        }
        delete samples;
        samples = next;
    }
    lastSample = nullptr;
    currentSample = nullptr;
    viewOffset = 0;
    numSamples = 0;
    sampleCounter = 0;
    replayCounter = 0;
}

void TRoadTestForm::btnTR_PC_clicked(QString)
{
    const bool running = moduleThreadRunning();
    if (running)
        timerUpdateDati->stop();

    TTriggerForm dialog(this, strImagesPath, scalefactory, roadTr(QStringLiteral("Impostazione Trigger")));
    dialog.init();
    dialog.moveCenterParentWidget(false);
    for (int p = 0; p < std::clamp(numParametriGrafico, 0, kMaxCharted); ++p) {
        const std::uint16_t code = parametriGrafico[size_t(p)].code;
        // Without the catalogue the code itself names the parameter.
        const QString name = cat().fileParametri ? cat().fileParametri->getShortDescription(code) : QString();
        dialog.parameterNames.append(name.isEmpty() ? QString::number(code) : name);
    }
    dialog.lowerRange = lowRange;
    dialog.upperRange = highRange;

    if (dialog.exec() == 1) {
        trigger = dialog.trigger;
        showAnimTrigger(true);
        startStopAnimTrigger(true);
        clearChartsForNewRecording(false);
        if (running)
            btnST_PC->EnableButton(false);
        if (trigger.condition == TTriggerRecord::Touch) {
            TTouchTrigger touch(this, "touchTrigger");
            if (rotate)
                touch.setGeometry(0, 0, roadS(600), roadS(800));
            else
                touch.setGeometry(0, 0, roadS(800), roadS(600));
            touch.exec();
            trigger.condition = TTriggerRecord::AtOnce;
            trigger.phase = TTriggerRecord::Acquisition;
        }
        btnVS_PF_select_param->EnableButton(false);
    } else {
        triggerDisable();
    }
    showAnimAcq(false);
    startStopAnimAcq(false);
    btnTR_PC->SetStatus(QStringLiteral("UP"));
    if (running) {
        timerUpdateDati->setSingleShot(false);
        timerUpdateDati->start(acquisitionPeriod);
    }
}

