/*
 * Builds the road test form with its charts, lists, movies and buttons, and runs the trigger
 * dialog. The constructor makes the widgets first, applies the screen description to them, then
 * sets up the charts, and creates and connects the timers and buttons last. Each movie has one
 * call that shows it and one that runs it, and callers use both. The trigger handler holds the
 * sampling while its boxes are open and resumes it at the end. The channels object supplies the
 * time base, ranges and parameter codes that charts and dialog use.
 */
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
// A picture of the shared image folder.
QString sharedPicture(const QString& file)
{
    return strImagesPath + QLatin1Char('/') + file;
}

// Design measures of the form go through here, so positions, sizes and fonts follow the one shared
// scale factor.
int roadS(int value)
{
    return CalculateScale(float(value), scalefactory);
}


// The smallest text the tester's screen shows legibly, in pixels.
constexpr int kSmallestCaptionPx = 8;

// The size is in design units and has no lower limit here; a text that must stay legible needs its
// own minimum, as the unit's caption has.
QFont roadFont(QWidget* widget, int size, int weight)
{
    return arialFontFor(widget, roadS(size), weight);
}

const QColor kCursorColour(255, 140, 0);
// The measure line the form moves as its time cursor is set on sets 0..5,
// past the four used ones: the settings block ignores the sets beyond.
constexpr uint kCursorSets = 6;
}

// The plugin directory goes to the base class and is also kept here, because formPicture builds
// its paths from it.
TRoadTestForm::TRoadTestForm(QWidget* parent, const QByteArray& pluginDirectory)
    : QGenericForm(parent, "RoadTestForm", QString::fromLatin1(pluginDirectory))
    , m_pluginDir(QString::fromLatin1(pluginDirectory))
{
    // Done ahead of the widgets and timers: the link that receives the tick timer further down
    // must exist by then.
    setUpSession();
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    misureSetup(30, 75);
    dettaglioParametriStatiGrafico(true);
    // Makes all the widgets. The chart setup, the movies and the buttons below use them without
    // further creation, so nothing of that may move above this line.
    initCommon();

    // The timers stay null while the widgets and charts are set up, and are created once both are
    // ready.
    timerUpdateDati = nullptr;
    timerPlayGrafic = nullptr;
    triggerDisable();
    initOscilloscopes();

    // A movie already stopped is left alone; the two blinking ones must not run before there is
    // something to signal.
    for (TMovie* blinking : {widgets.movieBlinkStart, widgets.movieBlinkPlay}) {
        if (blinking && blinking->movie && !blinking->stopped)
            blinking->stop();
    }
    startStopAnimEcu(false);
    showPlay(false);
    startStopPlay(false);

    // The form owns both catalogues and deletes them in its destructor. A curve test made from the
    // isto one holds its bare pointer and must not be used after that.
    const QString textDir = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/");
    fileTipoAtt = new TParseStrings(textDir + QStringLiteral("tipoatt.txt"), false, 10, false);
    fileIsto = new TParseStrings(textDir + QStringLiteral("isto.txt"), false, 10, false);

    runMode = -1;
    // Sets the counts alone, not a choice: with no choice made, a module with 10 parameters has
    // its first 4 charted and no states.
    channels.setShownCounts(kMaxCharted, 0);
    acquisitionPeriod = kAcquisitionPeriodMs;
    codiceSistema = 100;
    snapCode = -1;
    lastGroup = 1;
    takeFlags = true;
    multiChart = false;
    errorsShown = false;

    // The kind column holds "FREEZE" whole, as the diagnosis's error list
    // does; the description is cut to the column before it.
    widgets.prlistGS_AreaErrori->setItemsDimension(0.18, 0.64);
    widgets.prlistGM_AreaErrori->setItemsDimension(0.18, 0.64);

    // These six start disabled and wait for other code to enable them; the start, print, time base
    // and single or multi buttons are left as they were made.
    for (TButtonImage* b : {widgets.btnTR_PC, widgets.btnRC_PC, widgets.btnST_PC, widgets.btnPL_PC,
                            widgets.btnVS_PF_select_param, widgets.btnVS_PF_show_errors})
        b->EnableButton(false);

    // The description's actions run from here, so it must already have been read by initCommon.
    raiseEvent(QStringLiteral("onErrorUnAvailable"));
    widgets.btnTR_PC->SetType(QStringLiteral("RADIO"));

    // Both timers are children of the form, which is why the destructor stops them but does not
    // delete them.
    timerUpdateDati = new TClockTimer(this);
    timerPlayGrafic = new TClockTimer(this);
    // The link gets the very timer whose timeouts drive the form's tick, so both act on one clock
    // and not on two that could drift apart.
    m_link->setTickTimer(timerUpdateDati);
    connect(timerUpdateDati, &TClockTimer::timeout, this, &TRoadTestForm::timerUpdateDati_timeout);
    connect(timerPlayGrafic, &TClockTimer::timeout, this, &TRoadTestForm::timerPlayGrafic_timeout);
    using Slot = void (TRoadTestForm::*)(QString);
    // Each slot takes a QString, which lets one table and one signal serve all the buttons; a new
    // button needs a row here to react at all.
    const std::pair<TButtonImage*, Slot> buttons[] = {
        {widgets.btnTR_PC, &TRoadTestForm::btnTR_PC_clicked},
        {widgets.btnRC_PC, &TRoadTestForm::btnRC_PC_clicked},
        {widgets.btnST_PC, &TRoadTestForm::btnST_PC_clicked},
        {widgets.btnPL_PC, &TRoadTestForm::btnPL_PC_clicked},
        {widgets.btnStart, &TRoadTestForm::btnStart_clicked},
        {widgets.btnPrint, &TRoadTestForm::btnPrint_clicked},
        {widgets.btnVS_PF_single_multi, &TRoadTestForm::btnVS_PF_single_multi_clicked},
        {widgets.btnVS_PF_select_param, &TRoadTestForm::btnVS_PF_select_param_clicked},
        {widgets.btnVS_PF_show_errors, &TRoadTestForm::btnVS_PF_show_errors_clicked},
        {widgets.btnVS_PF_base_tempi, &TRoadTestForm::btnVS_PF_base_tempi_clicked},
    };
    for (const auto& [button, slot] : buttons)
        connect(button, &TButtonImage::btnPressedX, this, slot);
    // Comes last, when the widgets and catalogues it may need for its texts exist.
    languageChange();
}

TRoadTestForm::~TRoadTestForm()
{
    // The timers stop before anything is freed, so no tick can reach a deleted catalogue or an
    // emptied chain.
    if (timerUpdateDati)
        timerUpdateDati->stop();
    if (timerPlayGrafic)
        timerPlayGrafic->stop();
    delete fileTipoAtt;
    delete fileIsto;
    chain.clear();
    // The session frees its catalogues and boxes; a start-note reader still
    // running leaves it and ends on its own.
    m_session = nullptr;
    m_link.reset();
}

// The order matters: the description is read, the widgets are made, and then readEnvList applies
// it to them. The event at the end is raised on a form that is already laid out.
void TRoadTestForm::initCommon()
{
    // The description is read and unscrambled in memory, as every screen's
    // is: no copy of it is left anywhere. Its characteristics are not used.
    TEnviromentList environments;
    QStringList characteristics;
    readUiDescription(QStringLiteral("/roadtest_configuration.xml"), &environments, &characteristics);

    widgets.lblAnimEcu = new TMovie(strImagesPath + QStringLiteral("/mecu.gif"), this, "lblAnimEcu");
    widgets.lblAnimEcu->setMaximumWidth(roadS(48));
    widgets.lblAnimEcu->setAttribute(Qt::WA_TranslucentBackground);
    widgets.lblAnimEcu->hide();

    // The unit's caption: 8 design units come to 3 pixels on the tester's
    // screen, where nobody reads which unit the charts belong to. It keeps
    // the smallest size the screen shows legibly and wraps to the room its
    // description gives it, as the unit's name and version may be long.
    widgets.lblDescrizioneCentralina = new TLabel(this, "lblDescrizioneCentralina");
    // The larger of the two sizes wins: where 8 design units come to 3 pixels the text gets 8, and
    // on a screen where they come to 12 it gets 12.
    widgets.lblDescrizioneCentralina->setFont(
        arialFontFor(widgets.lblDescrizioneCentralina, std::max(roadS(8), kSmallestCaptionPx), 75));
    widgets.lblDescrizioneCentralina->setAttribute(Qt::WA_TranslucentBackground);
    widgets.lblDescrizioneCentralina->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    widgets.lblDescrizioneCentralina->setWordWrap(true);

    widgets.ScrollBar = new QScrollBar(Qt::Horizontal, this);
    widgets.ScrollBar->setObjectName(QStringLiteral("ScrollBar"));
    widgets.ScrollBar->setGeometry(0, roadS(349), roadS(470), roadS(15));
    // The range comes from the time base held at this moment; a later change of the time base does
    // not reach the bar by itself.
    widgets.ScrollBar->setRange(0, channels.timeBaseSamples());
    widgets.ScrollBar->hide();

    // No slot is attached to the bar in this method, and the flag records that.
    scrollBarConnected = false;
    initZelto();
    // Runs after initZelto because the widgets it is to set up must exist by then.
    readEnvList(&environments, this);
    raiseEvent(QStringLiteral("onPostInstance"));
}

void TRoadTestForm::raiseEvent(const QString& event, bool oneShot)
{
    // The name is noted before its actions run, so an event raised by one of those actions stands
    // after it in the list.
    m_raised.append(event);
    executeActionForEvent(event, oneShot);
}

bool TRoadTestForm::moduleThreadRunning() const
{
    // Each pointer is tested before the next is followed, so a missing shared area or thread
    // counts as not running. The answer holds for this moment; a caller that needs it twice should
    // keep it.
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
    widgets.frmVS_GraficiSingoli = new QFrame(this);
    widgets.frmVS_GraficiSingoli->setObjectName(QStringLiteral("frmVS_GraficiSingoli"));
    behind(widgets.frmVS_GraficiSingoli);
    widgets.frmVS_GraficiSingoli->hide();
    widgets.frmVS_GraficoMultiplo = new QFrame(this);
    widgets.frmVS_GraficoMultiplo->setObjectName(QStringLiteral("frmVS_GraficoMultiplo"));
    behind(widgets.frmVS_GraficoMultiplo);
    widgets.frmVS_GraficoMultiplo->hide();
    // Each chart is a child of its frame, so showing or hiding the frame does the same for the
    // chart.
    widgets.frmGS_GraficiSingoli = new TOscilloscope(widgets.frmVS_GraficiSingoli, "frmGS_GraficiSingoli");
    widgets.frmGM_GraficoMultiplo = new TOscilloscope(widgets.frmVS_GraficoMultiplo, "frmGM_GraficoMultiplo");

    const QColor rowBlue(0, 44, 118);
    // The lists start hidden at a provisional place and size.
    const auto makeList = [&](const char* name) {
        auto* list = new TParameterList(this, name, 0, 0, 200, 200, 1);
        // A mechanic reads these rows beside the charts: 8 px, not the
        // 4 px a design size of 10 would give on this screen.
        list->setFont(roadFont(list, 16, 50));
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
    widgets.prlistGS_AreaStati = makeList("prlistGS_AreaStati");
    widgets.prlistGS_AreaErrori = makeList("prlistGS_AreaErrori");
    widgets.prlistGM_AreaErrori = makeList("prlistGM_AreaErrori");

    // Place and size are given in design units and scaled here, so callers must not scale them
    // first.
    const auto makeMovie = [&](const char* name, const QString& picture, int x, int y, int w, int h) {
        auto* movie = new TMovie(picture, this, name);
        behind(movie);
        movie->setGeometry(roadS(x), roadS(y), roadS(w), roadS(h));
        movie->hide();
        return movie;
    };
    widgets.lblAnimErrori = makeMovie("lblAnimErrori", sharedPicture(QStringLiteral("ier.gif")), 0, 0, 40, 40);
    widgets.lblAnimErrori->setMaximumWidth(roadS(40));
    widgets.lblErrori = makeMovie("lblErrori", sharedPicture(QStringLiteral("err.gif")), 140, 80, 100, 20);
    // This picture comes from the form's own folder, while the error movies use the shared one.
    widgets.lblAnimTrigger = makeMovie("lblAnimTrigger", formPicture(QStringLiteral("itrig.gif")), 310, 105, 45, 45);
    widgets.lblAnimAcq = makeMovie("lblAnimAcq", formPicture(QStringLiteral("iacq.gif")), 10, 105, 45, 45);
    widgets.lblPlay = makeMovie("lblPlay", formPicture(QStringLiteral("play.gif")), 440, 0, 35, 35);
    widgets.lblPlay->setMaximumWidth(roadS(35));

    const auto makeButton = [this](const char* name, const char* picture) {
        return new TButtonImage(this, formPicture(QLatin1String(picture)), 4, name);
    };
    widgets.btnVS_PF_single_multi = makeButton("btnVS_PF_single_multi", "multi_q.png");
    widgets.btnVS_PF_single_multi->SetType(QStringLiteral("TOGGLE"));
    widgets.btnVS_PF_single_multi->SetStatus(QStringLiteral("DOWN"));
    widgets.btnVS_PF_select_param = makeButton("btnVS_PF_select_param", "selezione_par_q.png");
    widgets.btnVS_PF_show_errors = makeButton("btnVS_PF_show_errors", "errori_q.png");
    widgets.btnVS_PF_base_tempi = makeButton("btnVS_PF_base_tempi", "base_tempi_q.png");
    widgets.btnTR_PC = makeButton("btnTR_PC", "p_c-11.png");
    // Without rotation the trigger button starts hidden, though its click is connected either way.
    if (!rotate)
        widgets.btnTR_PC->hide();
    widgets.btnRC_PC = makeButton("btnRC_PC", "open_q.png");
    // Hidden whatever the screen's orientation, unlike the trigger button above.
    widgets.btnRC_PC->hide();
    widgets.btnST_PC = makeButton("btnST_PC", "save_q.png");
    widgets.movieBlinkStart = new TMovie(sharedPicture(QStringLiteral("blkstart.gif")), this, "movieBlinkStart");
    widgets.movieBlinkPlay = new TMovie(sharedPicture(QStringLiteral("blkstart.gif")), this, "movieBlinkPlay");
    behind(widgets.movieBlinkPlay);
    widgets.btnPL_PC = makeButton("btnPL_PC", "play_q.png");
    widgets.btnStart = makeButton("btnStart", "key_q.png");
    widgets.btnStart->SetType(QStringLiteral("TOGGLE"));
    widgets.btnPrint = makeButton("btnPrint", "print_q.png");

    // Without rotation both blinking movies sit on the same spot, at 700, 5 in design units, so
    // showing both puts one over the other.
    if (!rotate) {
        // The movie sizes its label.
        for (TMovie* blinking : {widgets.movieBlinkStart, widgets.movieBlinkPlay}) {
            blinking->move(roadS(700), roadS(5));
            blinking->adjustSize();
        }
    } else {
        // The four buttons stand in one row, 64 design units apart from 164 to 356.
        const std::pair<TButtonImage*, int> row[] = {
            {widgets.btnVS_PF_single_multi, 164}, {widgets.btnVS_PF_select_param, 228},
            {widgets.btnVS_PF_show_errors, 292},  {widgets.btnVS_PF_base_tempi, 356},
        };
        for (const auto& [button, x] : row) {
            button->move(roadS(x), roadS(3));
            button->adjustSize();
        }
    }

    // Only the chart with separate bands reports its moved measure line; the one on the multiple
    // chart has no handler connected here.
    connect(widgets.frmGS_GraficiSingoli, &TOscilloscope::movedVerticlaMeasureLine1, this,
            &TRoadTestForm::movedVerticlaMeasureLine1);
}

QString TRoadTestForm::formPicture(const QString& file) const
{
    // The plugin directory is joined to strSubDirFiles without a separator, so that path has to
    // end with one, as the constructor's text path also needs.
    return strSubDirFiles + m_pluginDir + QLatin1Char('/') + strImagesPath + QLatin1Char('/') + file;
}

void TRoadTestForm::initOscilloscopes()
{
    const float seconds = float(channels.timeBaseSeconds());
    // A time base not yet set would give 0 columns; at least 2 keeps a curve with a start and an
    // end.
    const int columns = std::max<int>(channels.timeBaseSamples(), 2);
    QColor text = Qt::white;
    QColor background = Qt::black;
    // The style's colours replace white on black one by one, and only where they are valid, so a
    // style may set just one of them.
    if (CommonArea && CommonArea->styleSettings.colorText.isValid())
        text = CommonArea->styleSettings.colorText;
    if (CommonArea && CommonArea->styleSettings.colorBackground.isValid())
        background = CommonArea->styleSettings.colorBackground;
    for (TOscilloscope* chart : {widgets.frmGM_GraficoMultiplo, widgets.frmGS_GraficiSingoli}) {
        // The chart for single graphs separates its data sets into bands and joins their measure
        // lines; the multiple chart does neither.
        const bool bands = chart == widgets.frmGS_GraficiSingoli;
        chart->setDataSets(kMaxCharted);
        chart->setSize(kChartRows, columns);
        chart->setShowSeparateDataSets(bands);
        chart->setJoinVerticalMeasureLine1(bands);
        // The loop includes kMaxCharted itself, which is the overall scale entry. A range of 0 to
        // 250 gives a top of 250; an unset one of 0 to 0 gives 100, so the axis has a height.
        for (uint s = 0; s <= uint(kMaxCharted); ++s)
            chart->setAxisValues(
                1, 0.0f, float(channels.highRange(s) > channels.lowRange(s) ? channels.highRange(s) : 100.0), s);
        // With separate bands each set needs its own time axis; the multiple chart shares the one
        // of set 0.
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
    for (TOscilloscope* chart : {widgets.frmGM_GraficoMultiplo, widgets.frmGS_GraficiSingoli})
        chart->setColors(background, text);
}

namespace {
void showMovie(TMovie* movie, bool show)
{
    // Accepts a null movie, so the show calls below need no test of their own.
    if (movie)
        movie->setVisible(show);
}

// A movie stops back on its first frame and starts from there.
void runMovie(TMovie* movie, bool start)
{
    // Returns when the movie is already in the state asked for: start with stopped false, or stop
    // with stopped true. Repeated calls therefore do not restart a running movie.
    if (!movie || !movie->movie || movie->stopped == !start)
        return;
    if (start)
        movie->start();
    else
        movie->stop();
    // Draws at once without waiting for the event loop, so the change is seen even if the caller
    // goes on working.
    movie->repaint();
}
}

void TRoadTestForm::showAnimEcu(bool show)
{
    showMovie(widgets.lblAnimEcu, show);
}

// Running is separate from showing: hiding a movie does not stop it, so callers that hide it also
// stop it.
void TRoadTestForm::startStopAnimEcu(bool start)
{
    runMovie(widgets.lblAnimEcu, start);
}

void TRoadTestForm::showAnimError(bool show)
{
    showMovie(widgets.lblAnimErrori, show);
    // Hiding takes the error text movie along, but showing does not bring it back; that one has to
    // be shown separately.
    if (!show)
        showMovie(widgets.lblErrori, false);
}

void TRoadTestForm::startStopAnimError(bool start)
{
    // Both error movies start and stop together, whichever of them is visible.
    runMovie(widgets.lblAnimErrori, start);
    runMovie(widgets.lblErrori, start);
}

void TRoadTestForm::showPlay(bool show)
{
    showMovie(widgets.lblPlay, show);
}

void TRoadTestForm::startStopPlay(bool start)
{
    runMovie(widgets.lblPlay, start);
}

void TRoadTestForm::showAnimTrigger(bool show)
{
    showMovie(widgets.lblAnimTrigger, show);
}

void TRoadTestForm::startStopAnimTrigger(bool start)
{
    runMovie(widgets.lblAnimTrigger, start);
}

void TRoadTestForm::showAnimAcq(bool show)
{
    showMovie(widgets.lblAnimAcq, show);
}

void TRoadTestForm::startStopAnimAcq(bool start)
{
    runMovie(widgets.lblAnimAcq, start);
}

void TRoadTestForm::btnTR_PC_clicked(QString)
{
    // Asked once and kept, so the hold here and the resume at the end stay paired even if the
    // module thread stops while a box is open.
    const bool running = moduleThreadRunning();
    if (running)
        holdSampling();

    TTriggerForm dialog(this, strImagesPath, scalefactory, translated(QStringLiteral("Impostazione Trigger")));
    dialog.init();
    dialog.moveCenterParentWidget(false);
    // The clamp keeps the position within the four charted parameters, as parametriGrafico must
    // not be asked for one beyond them.
    for (int p = 0; p < std::clamp(channels.numParametriGrafico(), 0, kMaxCharted); ++p) {
        const std::uint16_t code = channels.parametriGrafico(p).code;
        // Without the catalogue the code itself names the parameter.
        const QString name = m_session->catalogues().fileParametri ? m_session->catalogues().fileParametri->getShortDescription(code) : QString();
        // A code the catalogue does not know also shows as its number, so 57 appears as "57" and
        // the list keeps one name per position.
        dialog.parameterNames.append(name.isEmpty() ? QString::number(code) : name);
    }
    // The dialog gets pointers into the channels' own arrays, indexed by band, so they must stay
    // in place while it is open.
    dialog.lowerRange = channels.lowRanges();
    dialog.upperRange = channels.highRanges();

    if (dialog.exec() == 1) {
        // The settings are copied out, since the dialog is gone when this method returns.
        trigger = dialog.trigger;
        showAnimTrigger(true);
        startStopAnimTrigger(true);
        clearChartsForNewRecording(false);
        // The charts have just been cleared for a new recording, so saving is switched off while
        // the module runs.
        if (running)
            widgets.btnST_PC->EnableButton(false);
        // The touch box covers the whole form, 600 by 800 design units when rotated and 800 by 600
        // otherwise, and blocks until it closes. The condition is then rewritten as at once with
        // the acquisition phase, so later code no longer sees Touch. Sampling is still held during
        // the wait.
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
        // The parameters may not be chosen anew now, because the trigger was set up for the ones
        // charted at this moment.
        widgets.btnVS_PF_select_param->EnableButton(false);
    } else {
        // Leaving the dialog any other way also ends a trigger set earlier; the old one is not
        // kept.
        triggerDisable();
    }
    // Done on both paths, so an acquisition movie left from before does not go on beside the new
    // trigger state.
    showAnimAcq(false);
    startStopAnimAcq(false);
    // The button is of the radio type and is put back up by hand, whether the dialog was accepted
    // or not.
    widgets.btnTR_PC->SetStatus(QStringLiteral("UP"));
    // Uses the answer taken at the start, after all boxes have closed and the trigger is final, so
    // the first new sample meets the finished settings.
    if (running)
        resumeSampling();
}

