#include "explore/explorerwalk.h"

#include "core/globals.h"
#include "explore/explorerreach.h"
#include "services/last50index.h"
#include "shell/genericpluginform.h"
#include "shell/tourwords.h"
#include "widgets/paintedtexts.h"
#include "widgets/ttextedit.h"
#include "widgets/windowkeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextStream>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <sys/prctl.h>
#include <sys/types.h>

using explore::Action;
using explore::Violation;

namespace {

// How often the screen is looked at while a step settles, how many looks in
// a row must find it unchanged, and how long a step may take to settle
// before it is looked over as it is (a screen that keeps changing: a clock,
// a running chart).
constexpr int kPollMs = 20;
constexpr int kStablePolls = 4;
constexpr int kSettleBoundMs = 4000;
// The start: the welcome box goes by itself; the start form then stays.
constexpr int kStartStableMs = 400;
constexpr int kStartBoundMs = 30000;
// How often a long wait says it still waits (the driver takes a minute's
// quiet for a hang).
constexpr qint64 kWaitSayMs = 20000;
// How long a violation seen must stay to count.
constexpr int kConfirmMs = 800;
// An emulator being stopped or started has this long to do it.
constexpr int kEmulatorBoundMs = 8000;
// Escapes and Returns a box in front may take, with the module answering,
// before it counts as a box that cannot be left.
constexpr int kLeavingKeys = 4;
// Rows of a list looked at for markers.
constexpr int kRowsLooked = 400;
// The way to a run's manual procedure looks again this often while the run
// works (a load, a unit's link) with nothing to answer.
constexpr int kProcedureWaitMs = 500;

const QString kShot = QStringLiteral("explore");

// The texts the program shows for a value it has not read: the markers of
// "no reading yet" and "not available" standing in a value's place, and
// the lowest temperature a not-available reading converts to.
const QRegularExpression& markerPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(?<![\\d.,])-1000000(?:[.,]0+)?(?![\\d.,])|(?<![\\d.,])-1000(?:[.,]0+)?(?![\\d.,])"
                       "|(?<![\\d.,])-40[.,]0\\s*°C"));
    return re;
}

// The texts a shown widget shows: a label, a button, a field, a page of
// text (a report filed or opened, the documentation, a technical page: the
// whole page, it scrolls), the rows of a list or table (every column), what
// a widget painted by itself.
QStringList shownTexts(QWidget* w)
{
    QStringList texts;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        texts << label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        texts << button->text();
    } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
        texts << field->text();
    } else if (auto* page = qobject_cast<QTextEdit*>(w)) {
        texts << page->document()->toPlainText();
    } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        const QAbstractItemModel* model = view->model();
        if (model) {
            const int rows = std::min(model->rowCount(view->rootIndex()), kRowsLooked);
            const int columns = model->columnCount(view->rootIndex());
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c)
                    texts << model->index(r, c, view->rootIndex()).data(Qt::DisplayRole).toString();
            }
        }
    } else if (const auto* painted = dynamic_cast<const TPaintedTexts*>(w)) {
        const QList<TPaintedText> list = painted->paintedTexts();
        for (const TPaintedText& t : list)
            texts << t.text;
    }
    return texts;
}

// The processor time the calling thread has used, in milliseconds: what a
// turn of the GUI thread worked, apart from the time a busy machine kept it
// waiting for a processor.
qint64 threadCpuMs()
{
    timespec t{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        return 0;
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The form in front: the last shown of the main window's forms (they are
// stacked in the order shown).
QGenericForm* formInFront(QWidget* screen)
{
    QGenericForm* front = nullptr;
    for (QObject* child : screen->children()) {
        auto* form = qobject_cast<QGenericForm*>(child);
        if (form && form->isVisible())
            front = form;
    }
    return front;
}

// The rules whose finding may come of a screen still being built (a key
// that would reach a widget of a form not yet shown, a box or a strip of
// the screen behind while the form in front comes): looked at again once
// the program has had time to finish. A text shown is read as it shows.
bool looksAgain(const Violation& v)
{
    return v.rule == QLatin1String("key") || v.rule == QLatin1String("box") || v.rule == QLatin1String("behind")
        || v.rule == QLatin1String("menu");
}

bool matches(const QString& pattern, const QString& text)
{
    QString expression = QRegularExpression::escape(pattern);
    expression.replace(QLatin1String("\\*"), QLatin1String(".*")).replace(QLatin1String("\\?"), QLatin1String("."));
    return QRegularExpression(QRegularExpression::anchoredPattern(expression)).match(text).hasMatch();
}

QString describe(const Action& a)
{
    switch (a.kind) {
    case Action::Key:
        return QStringLiteral("key ") + explore::keyName(a.key);
    case Action::Pause:
        return QStringLiteral("emulator pause");
    case Action::Resume:
        return QStringLiteral("emulator resume");
    case Action::Stop:
        return QStringLiteral("emulator stop");
    case Action::Kill:
        return QStringLiteral("emulator kill");
    case Action::Start:
        return QStringLiteral("emulator start");
    case Action::Wait:
        return QStringLiteral("wait %1").arg(a.key);
    case Action::Look:
        return QStringLiteral("look ") + explore::targetName(a.key);
    case Action::Home:
        return QStringLiteral("home");
    case Action::Answer:
        return QStringLiteral("answer %1").arg(a.key);
    case Action::Procedure:
        return QStringLiteral("procedure");
    }
    return QString();
}

} // namespace

TExplorerWalk::TExplorerWalk(const Options& options, QObject* parent)
    : QObject(parent)
    , m_options(options)
{
    m_tick.setInterval(10);
    connect(&m_tick, &QTimer::timeout, this, &TExplorerWalk::noteTurn);
    const QString waitLog = qEnvironmentVariable("TESTERUI_GUI_WAIT_LOG");
    if (!waitLog.isEmpty())
        m_waitLogSize = QFileInfo(waitLog).size();
}

bool TExplorerWalk::loadLooks(const QString& src, Options* options, QString* error)
{
    auto words = std::make_shared<TTourWords>();
    if (!words->load(src + QStringLiteral("/demo/translations/english.ts"), error))
        return false;
    options->italianWords = words;
    // The tour's allowances (the English tour's include the layout's) and
    // the walker's own: names of the vehicle database a walk meets that the
    // tour's walks do not, the demo's sample reports by their files.
    options->allowances.clear();
    for (const QString& file : {QStringLiteral("/demo/tour-english.txt"), QStringLiteral("/demo/explore-allow.txt")}) {
        TTourPlayer reader(nullptr, QString());
        if (!reader.load(src + file)) {
            *error = reader.errorString();
            return false;
        }
        options->allowances += reader.allowances();
    }
    return true;
}

QHash<QString, QHash<int, int>> TExplorerWalk::readAnswers(const QString& text)
{
    QHash<QString, QHash<int, int>> answered;
    static const int kKeys[] = {Qt::Key_Escape, Qt::Key_F11, Qt::Key_Return};
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString dialog = line.section(QLatin1Char('\t'), 1).trimmed();
        const QStringList counts = line.section(QLatin1Char('\t'), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (dialog.isEmpty() || counts.size() != 3)
            continue;
        for (int n = 0; n < 3; ++n)
            answered[dialog][kKeys[n]] = counts.at(n).toInt();
    }
    return answered;
}

TExplorerWalk::~TExplorerWalk()
{
    if (m_sim && m_sim->state() != QProcess::NotRunning) {
        const qint64 pid = m_sim->processId();
        ::kill(pid_t(pid), SIGKILL);
        m_sim->waitForFinished(3000);
    }
}

void TExplorerWalk::startEmulator()
{
    if (m_sim && m_sim->state() != QProcess::NotRunning)
        return;
    delete m_sim;
    m_sim = new QProcess(this);
    m_sim->setProcessChannelMode(QProcess::MergedChannels);
    m_simReady = false;
    connect(m_sim, &QProcess::readyRead, this, [this, sim = m_sim] {
        const QByteArray out = sim->readAll();
        if (!m_simReady && out.contains("ready")) {
            m_simReady = true;
            emit emulatorReady();
        }
    });
    // A walker that dies (a crash of the program it walks) takes its
    // emulator along, stopped or not.
    m_sim->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_simSteady.start();
    m_sim->start(m_options.simProgram,
                 {QStringLiteral("--scenario"), m_options.scenario, QStringLiteral("--link"), m_options.link});
    m_simState = Sim::Running;
}

void TExplorerWalk::play(QWidget* screen, const QList<Action>& walk)
{
    m_screen = screen;
    m_walk = walk;
    m_next = 0;
    m_stepClock.start();
    m_lastFingerprint.clear();
    m_stablePolls = 0;
    QTimer::singleShot(kPollMs, this, &TExplorerWalk::awaitStart);
}

// The welcome box closes by itself; the walk starts once the start form
// stays in front with no box over it.
void TExplorerWalk::awaitStart()
{
    if (!m_screen) {
        finish({-1, QStringLiteral("closed"), QString(), QStringLiteral("the main window went before the walk")});
        return;
    }
    const QString now = fingerprint();
    const bool boxes = !TTourPlayer::boxesBottomUp(m_screen).isEmpty();
    if (now != m_lastFingerprint || boxes) {
        m_lastFingerprint = now;
        m_stablePolls = 0;
    } else {
        ++m_stablePolls;
    }
    if (m_stablePolls * kPollMs >= kStartStableMs || m_stepClock.elapsed() > kStartBoundMs) {
        QTextStream(stdout) << "explore: start " << TTourPlayer::frontName(m_screen) << Qt::endl;
        noteReached();
        const Violation v = check();
        if (!v.isNone()) {
            finish(v);
            return;
        }
        startTurns();
        m_tick.start();
        runStep();
        return;
    }
    QTimer::singleShot(kPollMs, this, &TExplorerWalk::awaitStart);
}

void TExplorerWalk::runStep()
{
    if (m_done)
        return;
    if (m_next >= m_walk.size()) {
        finish({});
        return;
    }
    if (m_subStep != m_next) {
        m_subStep = m_next;
        m_subKeys = 0;
        m_lastHomeKey = 0;
    }
    // The walker's steps that read the screen press the key it asks for.
    Action action = m_walk.at(m_next);
    QString said = describe(action);
    m_repeat = false;
    if (action.kind == Action::Procedure) {
        const int key = procedureKey();
        m_repeat = key != 0;
        ++m_subKeys;
        if (key > 0) {
            said += QStringLiteral(": key ") + explore::keyName(key);
            action = {Action::Key, key};
        } else {
            said += key < 0 ? QStringLiteral(": waiting") : QStringLiteral(": in");
            action = {Action::Wait, key < 0 ? kProcedureWaitMs : 0};
        }
    } else if (action.kind == Action::Home || action.kind == Action::Answer) {
        const int key = action.kind == Action::Home ? homeKey() : answerKey(action.key);
        if (key != 0) {
            said += QStringLiteral(": key ") + explore::keyName(key);
            m_repeat = action.kind == Action::Home;
            ++m_subKeys;
            action = {Action::Key, key};
        } else {
            said += action.kind == Action::Home ? QStringLiteral(": in") : QStringLiteral(": nothing asked");
            action = {Action::Wait, 0};
        }
    }
    QTextStream(stdout) << "explore: step " << m_next << " " << said << Qt::endl;
    // The window the platform has active, in the log as it changes: where
    // the keyboard's moves follow the board's order (boardactivation.h).
    QWidget* active = QApplication::activeWindow();
    const QString activeName = active ? TTourPlayer::widgetPath(active) : QStringLiteral("none");
    if (activeName != m_activeName) {
        m_activeName = activeName;
        QTextStream(stdout) << "explore: active window " << activeName << Qt::endl;
    }
    // A pause or a kill waits a moment for the module to be polled: the
    // line falls silent on a live link, as it does in the workshop.
    if ((action.kind == Action::Pause || action.kind == Action::Kill) && m_simState == Sim::Running) {
        m_aimClock.start();
        aimAtLink(action);
        return;
    }
    startAction(action);
}

namespace {
// How long a pause or a kill waits for the module to be polled, and how
// recent a poll makes the link live.
constexpr qint64 kAimMs = 3000;
constexpr qint64 kLiveMs = 600;
} // namespace

void TExplorerWalk::aimAtLink(const Action& action)
{
    if (m_done)
        return;
    sampleLink();
    if (!linkLive() && m_aimClock.elapsed() < kAimMs) {
        QTimer::singleShot(50, this, [this, action] { aimAtLink(action); });
        return;
    }
    ++m_aimed;
    m_liveAimed += linkLive() ? 1 : 0;
    QTextStream(stdout) << "explore: emulator " << (action.kind == Action::Pause ? "pause" : "kill")
                        << (linkLive() ? " on a live link" : " on a quiet link") << Qt::endl;
    startAction(action);
}

void TExplorerWalk::startAction(const Action& action)
{
    m_acted = action;
    m_stepClock.start();
    m_stablePolls = 0;
    m_waitSaid = 0;
    m_lastFingerprint = fingerprint();
    startTurns();
    noteFrontBefore();
    m_work.menuTaken = false;
    act(action);
    QTimer::singleShot(kPollMs, this, &TExplorerWalk::poll);
}

void TExplorerWalk::sampleLink()
{
    if (!m_sim || m_simState != Sim::Running || m_sim->processId() <= 0) {
        m_simRead = -1;
        return;
    }
    QFile io(QStringLiteral("/proc/%1/io").arg(m_sim->processId()));
    if (!io.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QList<QByteArray> lines = io.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("rchar:"))
            continue;
        const qint64 read = line.mid(6).trimmed().toLongLong();
        if (m_simRead >= 0 && read > m_simRead)
            m_linkGrew.start();
        m_simRead = read;
        return;
    }
}

bool TExplorerWalk::linkLive() const
{
    return m_simState == Sim::Running && m_linkGrew.isValid() && m_linkGrew.elapsed() < kLiveMs;
}

void TExplorerWalk::act(const Action& action)
{
    const pid_t pid = m_sim ? pid_t(m_sim->processId()) : 0;
    switch (action.kind) {
    case Action::Key:
        if (action.key == Qt::Key_Escape || action.key == Qt::Key_Return) {
            if (m_simState == Sim::Running)
                ++(action.key == Qt::Key_Escape ? m_boxEscapes : m_boxReturns);
        }
        noteLeavingKey(action.key);
        m_keyDelivered = false;
        m_keyFinding = {};
        postHalf(true, action.key);
        postHalf(false, action.key);
        break;
    case Action::Pause:
        m_simSteady.start();
        if (m_simState == Sim::Running && pid > 0) {
            ::kill(pid, SIGSTOP);
            m_simState = Sim::Paused;
        }
        break;
    case Action::Resume:
        m_simSteady.start();
        if (m_simState == Sim::Paused && pid > 0) {
            ::kill(pid, SIGCONT);
            m_simState = Sim::Running;
        }
        break;
    case Action::Stop:
    case Action::Kill:
        m_simSteady.start();
        if (m_simState != Sim::Down && pid > 0) {
            ::kill(pid, action.kind == Action::Stop ? SIGTERM : SIGKILL);
            if (m_simState == Sim::Paused)
                ::kill(pid, SIGCONT);   // a stopped process takes its SIGTERM once it goes on
            m_simState = Sim::Down;
        }
        break;
    case Action::Start:
        if (m_simState == Sim::Down && (!m_sim || m_sim->state() == QProcess::NotRunning))
            startEmulator();
        break;
    case Action::Wait:
    case Action::Look:
    case Action::Home:
    case Action::Answer:
    case Action::Procedure:
        break;   // poll() lets the time go by; afterStep() looks (runStep turned the screen's steps into keys)
    }
}

// Each half of the stroke goes, when it comes, to the window in front,
// queued as the tour's: a press that opens a box returns when the box goes,
// and its release meanwhile reaches the box.
void TExplorerWalk::postHalf(bool press, int key)
{
    const QPointer<QWidget> screen(m_screen);
    QMetaObject::invokeMethod(
        this,
        [this, press, key, screen] {
            // Where the key goes as it is sent, from the key router's own
            // answer: a screen that changes afterwards (a page that comes to
            // the front once a key reached it behind) hides it from the
            // look after the step. Only on a screen that had settled: a
            // key sent while one still changed is looked at after its step.
            if (press && screen && m_settled && m_keyFinding.isNone()) {
                QList<TTourPlayer::Finding> findings;
                TTourPlayer::nextKeyFindings(screen, &findings);
                for (const TTourPlayer::Finding& f : std::as_const(findings)) {
                    const Violation v{-1, QStringLiteral("key"), f.widget,
                                      QStringLiteral("%1 got from there: %2").arg(explore::keyName(key), f.detail)};
                    if (f.rule == QLatin1String("key") && !ignored(v)) {
                        m_keyFinding = v;
                        break;
                    }
                }
            }
            if (press && screen) {
                noteKey(key);
                noteMoveKey(key);
            }
            // The stroke is whole once its release goes: a release that
            // opens a box returns only when the box goes, and the box is
            // the screen the step settles on.
            if (!press)
                m_keyDelivered = true;
            windowkeys::send(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier,
                             windowkeys::keyText(key), false, 0, screen.data());
        },
        Qt::QueuedConnection);
}

QString TExplorerWalk::fingerprint() const
{
    if (!m_screen)
        return QString();
    QStringList parts;
    parts << TTourPlayer::frontName(m_screen);
    if (QWidget* target = TTourPlayer::keypadTarget(m_screen))
        parts << TTourPlayer::widgetPath(target) << QString::number(target->isVisible());
    const QList<QWidget*> boxes = TTourPlayer::boxesBottomUp(m_screen);
    for (QWidget* box : boxes)
        parts << TTourPlayer::widgetPath(box);
    return parts.join(QLatin1Char(';'));
}

void TExplorerWalk::poll()
{
    if (m_done)
        return;
    const QString now = fingerprint();
    if (now == m_lastFingerprint) {
        ++m_stablePolls;
    } else {
        m_changedFrom = m_lastFingerprint;
        m_lastFingerprint = now;
        m_stablePolls = 0;
    }
    const bool emulatorBusy = m_sim && ((m_simState == Sim::Down && m_sim->state() != QProcess::NotRunning)
                                        || (m_simState == Sim::Running && !m_simReady));
    sampleLink();
    noteBoxWent();
    const Action& action = m_acted;
    const int waitMs = action.kind == Action::Wait ? action.key : 0;
    const qint64 bound = waitMs + (emulatorBusy ? kEmulatorBoundMs : kSettleBoundMs);
    const bool moveAwaited = awaitingMove();
    const bool settled = m_keyDelivered && !emulatorBusy && m_stablePolls >= kStablePolls && m_stepClock.elapsed() >= waitMs
                         && !moveAwaited;
    // A long wait says it still waits, so that the driver does not take
    // the quiet for a hang.
    if (waitMs > 0 && m_stepClock.elapsed() / kWaitSayMs > m_waitSaid) {
        m_waitSaid = int(m_stepClock.elapsed() / kWaitSayMs);
        QTextStream(stdout) << "explore: waiting " << m_stepClock.elapsed() / 1000 << " s of " << waitMs / 1000 << Qt::endl;
    }
    // A key whose move is awaited has its own time (the module answering).
    if (settled || (m_stepClock.elapsed() > bound && !moveAwaited)) {
        m_settled = settled;
        m_unsettledSteps += settled ? 0 : 1;
        if (!settled)
            QTextStream(stdout) << "explore: unsettled " << m_next << " | " << m_changedFrom << " | " << now << Qt::endl;
        afterStep();
        return;
    }
    QTimer::singleShot(kPollMs, this, &TExplorerWalk::poll);
}

void TExplorerWalk::startTurns()
{
    m_longestGap = 0;
    m_longestGapCpu = 0;
    m_sinceTick.start();
    m_tickCpu = threadCpuMs();
}

// A tick of the 10 ms timer ends the turn before it: its wall time and the
// processor time the GUI thread used in it.
void TExplorerWalk::noteTurn()
{
    const qint64 wall = m_sinceTick.restart();
    const qint64 cpu = threadCpuMs();
    const qint64 worked = cpu - m_tickCpu;
    m_tickCpu = cpu;
    if (worked > m_longestGapCpu) {
        m_longestGapCpu = worked;
        m_longestGap = wall;
    }
}

QString TExplorerWalk::reachedName() const
{
    return TExplorerReach::tallyName(screenName(), m_screen ? formInFront(m_screen) : nullptr);
}

// The tally's line for the screen in front, once each time it changes.
void TExplorerWalk::noteReached()
{
    if (!m_screen)
        return;
    const QString now = reachedName();
    if (now == m_reached)
        return;
    m_reached = now;
    QTextStream(stdout) << "explore: screen " << now << Qt::endl;
}

void TExplorerWalk::afterStep()
{
    noteTurn();
    const qint64 gap = m_longestGap;
    const qint64 worked = m_longestGapCpu;
    noteReached();
    const Action& done = m_walk.at(m_next);
    noteWayOut(m_acted);
    if (done.kind == Action::Look) {
        // Whether a way in's keys led to its screen, for the tally.
        const bool reached = explore::targetReached(done.key, m_reached);
        m_waysIn.append({explore::targetName(done.key), reached});
        QTextStream(stdout) << "explore: way in " << explore::targetName(done.key) << (reached ? " reached" : " missed")
                            << " | " << m_reached << Qt::endl;
    }
    if (!m_keyFinding.isNone()) {
        // The key has gone where it went: nothing to look at again.
        Violation v = m_keyFinding;
        v.step = m_next;
        finish(v);
        return;
    }
    Violation v = check();
    // A turn counts by the processor time the GUI thread worked in it, not
    // by the clock: a machine under load stretches a short turn, and a turn
    // the thread spent waiting is the wait rule's.
    if (v.isNone() && m_options.gapMs > 0 && worked > m_options.gapMs && !ignored({-1, QStringLiteral("gap"), QString(), QString()})) {
        v = {-1, QStringLiteral("gap"), m_screen ? TTourPlayer::frontName(m_screen) : QString(),
             QStringLiteral("a turn of the GUI thread worked %1 ms (%2 ms by the clock)").arg(worked).arg(gap)};
    }
    if (!v.isNone() && looksAgain(v)) {
        // What the screen shows for a moment while it changes (a form being
        // built, a box going) is looked at again once the program has had
        // time to finish: a walk reports what stays.
        QTimer::singleShot(kConfirmMs, this, [this, v] {
            if (m_done)
                return;
            Violation again = check();
            if (again.signature() == v.signature()) {
                again.step = m_next;
                finish(again);
                return;
            }
            QTextStream(stdout) << "explore: passing " << v.rule << " " << v.where << Qt::endl;
            if (!m_repeat)
                ++m_next;
            runStep();
        });
        return;
    }
    if (!v.isNone()) {
        v.step = m_next;
        finish(v);
        return;
    }
    if (!m_repeat)
        ++m_next;
    QTimer::singleShot(0, this, &TExplorerWalk::runStep);
}

void TExplorerWalk::finish(const Violation& violation)
{
    if (m_done)
        return;
    m_done = true;
    m_tick.stop();
    emit finished(violation);
}

Violation TExplorerWalk::check()
{
    if (!m_screen)
        return {-1, QStringLiteral("closed"), QString(), QStringLiteral("the main window is gone")};
    using Check = Violation (TExplorerWalk::*)();
    static const Check checks[] = {&TExplorerWalk::checkKey,     &TExplorerWalk::checkStuck,
                                   &TExplorerWalk::checkMarkers, &TExplorerWalk::checkItalian,
                                   &TExplorerWalk::checkIndexes, &TExplorerWalk::checkBehind,
                                   &TExplorerWalk::checkWaits,   &TExplorerWalk::checkMenu,
                                   &TExplorerWalk::checkMoved,   &TExplorerWalk::checkWork};
    for (Check c : checks) {
        const Violation v = (this->*c)();
        if (!v.isNone() && !ignored(v))
            return v;
    }
    return {};
}

bool TExplorerWalk::ignored(const Violation& v) const
{
    return explore::ruleIgnored(m_options.ignored, v.rule, v.where);
}

bool TExplorerWalk::allowed(const QString& widget, const QString& rule) const
{
    for (const TTourPlayer::Allowance& a : m_options.allowances) {
        if ((a.rule == QLatin1String("*") || a.rule == rule) && matches(a.shot, kShot) && matches(a.widget, widget))
            return true;
    }
    return false;
}

Violation TExplorerWalk::checkKey()
{
    QList<TTourPlayer::Finding> findings;
    TTourPlayer::nextKeyFindings(m_screen, &findings);
    for (const TTourPlayer::Finding& f : std::as_const(findings)) {
        if (f.rule == QLatin1String("key"))
            return {-1, f.rule, f.widget, f.detail};
    }
    return {};
}

Violation TExplorerWalk::checkStuck()
{
    const QList<QWidget*> boxes = TTourPlayer::boxesBottomUp(m_screen);
    QWidget* top = boxes.isEmpty() ? nullptr : boxes.last();
    if (top != m_box.data()) {
        m_box = top;
        m_boxEscapes = 0;
        m_boxReturns = 0;
        m_boxShown.start();
    }
    // A screen behind takes no box: a box of the main window's forms
    // belongs to the one in front (a page left alive behind, re-run by an
    // event that reached it, opens none).
    if (top) {
        QWidget* owner = top->parentWidget();
        while (owner && owner->parentWidget() != m_screen)
            owner = owner->parentWidget();
        if (!qobject_cast<QGenericForm*>(owner))
            owner = nullptr;   // the main window's own, or its backdrop's
        QWidget* front = formInFront(m_screen);
        if (owner && front && owner != front)
            return {-1, QStringLiteral("box"), TTourPlayer::widgetPath(owner),
                    QStringLiteral("%1, %2, opened the box %3 over %4 in front")
                        .arg(TTourPlayer::widgetPath(owner), owner->isVisible() ? QStringLiteral("covered") : QStringLiteral("hidden"),
                             TTourPlayer::widgetPath(top), TTourPlayer::widgetPath(front))};
    }
    if (top && m_boxEscapes >= kLeavingKeys && m_boxReturns >= kLeavingKeys && m_boxShown.elapsed() > m_options.stuckMs
        && m_simState == Sim::Running)
        return {-1, QStringLiteral("stuck"), TTourPlayer::widgetPath(top),
                QStringLiteral("the box stayed in front for %1 s through %2 Escapes and %3 Returns")
                    .arg(m_boxShown.elapsed() / 1000)
                    .arg(m_boxEscapes)
                    .arg(m_boxReturns)};
    return {};
}

Violation TExplorerWalk::checkMarkers()
{
    for (QWidget* w : TTourPlayer::shownWidgets()) {
        const QStringList texts = shownTexts(w);
        for (const QString& text : texts) {
            if (text.isEmpty())
                continue;
            const QRegularExpressionMatch m = markerPattern().match(text);
            if (m.hasMatch())
                return {-1, QStringLiteral("marker"), TTourPlayer::widgetPath(w),
                        QStringLiteral("shows \"%1\" as a value: %2").arg(m.captured(0), text.simplified().left(100))};
        }
    }
    return {};
}

Violation TExplorerWalk::checkItalian()
{
    // English walks only while English is shown: a walk that picks another
    // language in the language box rightly sees that language's texts.
    if (!m_options.italianWords || subDirLanguage != QLatin1String("eng"))
        return {};
    const QList<TTourPlayer::Finding> findings = m_options.italianWords->findings(m_screen);
    if (findings.isEmpty())
        return {};
    const QHash<QString, QString> files = pageFiles();
    for (const TTourPlayer::Finding& f : findings) {
        // A page opened from a file is also allowed by its file:
        // "<widget>[<file>]" (a sample report the demo ships, not one the
        // walk filed).
        const auto file = files.constFind(f.widget);
        if (allowed(f.widget, f.rule) || (file != files.cend() && allowed(f.widget + QLatin1Char('[') + file.value() + QLatin1Char(']'), f.rule)))
            continue;
        return {-1, f.rule, f.widget, f.detail};
    }
    return {};
}

QHash<QString, QString> TExplorerWalk::pageFiles()
{
    // The shown pages of text read from a file, by widget path: the file
    // relative to the installation's folder (the walk's working folder).
    QHash<QString, QString> files;
    for (QWidget* w : TTourPlayer::shownWidgets()) {
        const auto* page = qobject_cast<QTextBrowser*>(w);
        if (!page)
            continue;
        const auto* ours = qobject_cast<const TTextEdit*>(page);
        const QString file = ours && !ours->pageFile().isEmpty() ? ours->pageFile()
                             : page->source().isLocalFile()        ? page->source().toLocalFile()
                                                                   : QString();
        if (!file.isEmpty())
            files.insert(TTourPlayer::widgetPath(w), QDir::cleanPath(QDir::current().relativeFilePath(file)));
    }
    return files;
}

Violation TExplorerWalk::checkIndexes()
{
    static const TLast50Index::Kind kinds[] = {TLast50Index::Diagnosis, TLast50Index::Service, TLast50Index::Check,
                                               TLast50Index::RoadTest};
    for (TLast50Index::Kind kind : kinds) {
        const QFileInfo info(TLast50Index::fileName(kind));
        if (!info.exists())
            continue;
        const QPair<QDateTime, qint64> seen(info.lastModified(), info.size());
        if (m_indexSeen.value(info.fileName()) == seen)
            continue;
        // A filing under way finishes first: its note says what it does.
        if (QFileInfo::exists(TLast50Index::pendingPath(kind)))
            continue;
        m_indexSeen.insert(info.fileName(), seen);
        const TLast50Index index(kind);
        const QList<TLast50Entry> entries = index.listedEntries();
        for (const TLast50Entry& e : entries) {
            bool there = false;
            if (kind != TLast50Index::RoadTest) {
                there = QFileInfo(e.strFile).isFile();
            } else {
                const QString plain = TLast50Index::recordingFolder() + QLatin1Char('/') + e.strFile;
                there = QFileInfo(plain).isFile() || QFileInfo(plain + QStringLiteral(".zip")).isFile();
            }
            if (!there)
                return {-1, QStringLiteral("index"), info.fileName(),
                        QStringLiteral("an entry names %1, which is not on the disk").arg(e.strFile)};
        }
    }
    return {};
}

Violation TExplorerWalk::checkBehind()
{
    if (!m_options.behind)
        return {};
    const QList<TTourPlayer::Finding> findings = TTourPlayer::layoutFindings(m_screen);
    for (const TTourPlayer::Finding& f : findings) {
        static const QRegularExpression frontForm(QStringLiteral("beside (\\S+/\\S+) in front"));
        if (f.rule == QLatin1String("behind") && frontForm.match(f.detail).hasMatch() && !allowed(f.widget, f.rule))
            return {-1, f.rule, f.widget, f.detail};
    }
    return {};
}

Violation TExplorerWalk::checkWaits()
{
    const QString log = qEnvironmentVariable("TESTERUI_GUI_WAIT_LOG");
    if (log.isEmpty())
        return {};
    const qint64 size = QFileInfo(log).size();
    if (size <= m_waitLogSize)
        return {};
    QFile file(log);
    QString last;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        file.seek(m_waitLogSize);
        last = QString::fromUtf8(file.readAll()).trimmed().section(QLatin1Char('\n'), -1);
    }
    m_waitLogSize = size;
    return {-1, QStringLiteral("wait"), m_screen ? TTourPlayer::frontName(m_screen) : QString(),
            QStringLiteral("the GUI thread waited: %1").arg(last)};
}
