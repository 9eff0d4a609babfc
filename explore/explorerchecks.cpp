// The walker's look at the work behind the screens: which screen a walk has
// in front (named as a mechanic names it, counted by the driver), and what
// must hold of the forms, files and runs the keys leave behind: nothing
// alive behind the start form after Inizio, a USB copy of the reports that
// holds the reports, one entry a thing filed, a service run's stop that
// stops it, a run's end that does not look like a run still working.

#include "explore/explorerwalk.h"
#include "infotecn/tmanprocform.h"

#include "services/last50index.h"
#include "shell/genericpluginform.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "widgets/paintedtexts.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextStream>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

using explore::Action;
using explore::Violation;

namespace {

// The function menu's rows (F11), in the order the main window shows them.
enum MenuRow { RowHome = 0, RowUsbCopy = 1, RowPowerOff = 8 };
constexpr int kMenuRows = 9;

// A service run's stop confirmed has this long of the module answering to
// end the run, or to say why it cannot.
constexpr qint64 kStopBoundMs = 8000;
// Two files of the same bytes written this close are one thing filed twice.
constexpr qint64 kSameFilingMs = 10000;

// The forms of a function a mechanic works in; the start form and the
// selection's are the ones a way home leaves.
const char* const kFunctionForms[] = {"TDiagnosiForm",  "TRoadTestForm",  "TManualProcForm",
                                      "TInfotecnForm",  "TConfigForm",    "TReportViewForm"};

bool isFunctionForm(const QObject* o)
{
    return std::any_of(std::begin(kFunctionForms), std::end(kFunctionForms),
                       [o](const char* name) { return o->inherits(name); });
}

frmMainForm* mainOf(QWidget* screen)
{
    return qobject_cast<frmMainForm*>(screen);
}

// The form in front: the last one shown among the main window's children
// (they are stacked in the order shown).
QGenericForm* frontForm(QWidget* screen)
{
    QGenericForm* front = nullptr;
    if (!screen)
        return nullptr;
    for (QObject* child : screen->children()) {
        auto* form = qobject_cast<QGenericForm*>(child);
        if (form && form->isVisible())
            front = form;
    }
    return front;
}

QWidget* topBox(QWidget* screen)
{
    const QList<QWidget*> boxes = TTourPlayer::boxesBottomUp(screen);
    return boxes.isEmpty() ? nullptr : boxes.last();
}

// What a widget and its shown children say: labels and painted texts.
QStringList saidBy(QWidget* w)
{
    QStringList texts;
    if (!w)
        return texts;
    QList<QWidget*> widgets{w};
    widgets += w->findChildren<QWidget*>();
    for (QWidget* child : std::as_const(widgets)) {
        if (!child->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(child)) {
            if (!label->text().trimmed().isEmpty())
                texts << label->text();
        } else if (const auto* painted = dynamic_cast<const TPaintedTexts*>(child)) {
            const QList<TPaintedText> list = painted->paintedTexts();
            for (const TPaintedText& t : list) {
                if (!t.text.trimmed().isEmpty())
                    texts << t.text;
            }
        }
    }
    return texts;
}

bool says(QWidget* w, const QStringList& words)
{
    const QString all = saidBy(w).join(QLatin1Char('\n')).simplified();
    return std::any_of(words.begin(), words.end(), [&all](const QString& word) { return all.contains(word, Qt::CaseInsensitive); });
}

QWidget* shownChild(QWidget* form, const char* objectName)
{
    auto* w = form->findChild<QWidget*>(QLatin1String(objectName));
    return w && w->isVisible() ? w : nullptr;
}

// The function menu in front, or null.
TSelectBox* functionMenu(QWidget* box)
{
    auto* menu = qobject_cast<TSelectBox*>(box);
    if (!menu || !menu->inherits("TSystemSelectBox") || menu->count() != kMenuRows)
        return nullptr;
    return menu;
}

// The screen saver's cover over the screens: its first key only wakes them.
bool screenSaverCovers()
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
        return w->objectName() == QLatin1String(startup::kScreenSaverCoverName) && w->isVisible();
    });
}

// A service run's header: "<function> N di M" (English "N of M").
const QRegularExpression& runHeader()
{
    static const QRegularExpression re(QStringLiteral("\\b(\\d+) (?:di|of) (\\d+)\\s*$"));
    return re;
}

QString headerOf(QGenericForm* selection)
{
    auto* label = selection ? selection->findChild<QLabel*>(QStringLiteral("lblSelectionInfo1")) : nullptr;
    return label && label->isVisible() ? label->text().trimmed() : QString();
}

const QStringList& switchOffWords()
{
    static const QStringList words = {QStringLiteral("Spegnere il quadro"), QStringLiteral("Switch the ignition off")};
    return words;
}

QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result();
}

// The file an index entry names, as the filing rule compares them.
QString entryPath(TLast50Index::Kind kind, const TLast50Entry& e)
{
    if (kind != TLast50Index::RoadTest)
        return e.strFile;
    const QString plain = TLast50Index::recordingFolder() + QLatin1Char('/') + e.strFile;
    return QFileInfo(plain).isFile() ? plain : plain + QStringLiteral(".zip");
}

// The report folders a copy of the reports puts on the key: the ones the
// diagnosis, service and check indexes name their reports in.
struct CopiedKind {
    const char* folder;
};
const CopiedKind kCopied[] = {{"last50ad"}, {"last50td"}, {"last50ck"}};

} // namespace

QString TExplorerWalk::screenName() const
{
    frmMainForm* main = mainOf(m_screen);
    QGenericForm* form = frontForm(m_screen);
    QString name;
    if (!form) {
        name = QStringLiteral("main screen");
    } else if (main && form == main->diagnosiForm) {
        name = QStringLiteral("diagnosis");
    } else if (main && form == main->eobdForm) {
        name = QStringLiteral("EOBD");
    } else if (main && form == main->roadTestForm) {
        name = main->reportViewForm ? QStringLiteral("road test: replay") : QStringLiteral("road test");
    } else if (main && form == main->functionForm) {
        name = QStringLiteral("manual procedure");
    } else if (main && form == main->infotecnForm) {
        name = QStringLiteral("technical pages");
    } else if (main && form == main->configForm) {
        name = QStringLiteral("configuration editor");
    } else if (main && form == main->reportViewForm) {
        name = QStringLiteral("report history");
    } else if (main && form == main->selFendraForm) {
        name = QStringLiteral("selection");
    } else if (main && form == main->initFendraForm) {
        name = QStringLiteral("category menu");
    } else if (main && form == main->initStartForm) {
        name = QStringLiteral("start form");
    } else if (main && form == main->selProdForm) {
        name = QStringLiteral("product choice");
    } else {
        name = form->objectName().isEmpty() ? QString::fromLatin1(form->metaObject()->className()) : form->objectName();
    }
    // The page of a form with pages: the first of its page widgets on show.
    struct Page {
        const char* widget;
        const char* page;
    };
    static const Page kPages[] = {
        // The diagnosis (and EOBD).
        {"frmSimplePageFrame", "simple page"},
        {"prlistPS_AreaText", "values"},
        {"prlistER_AreaErrori", "errors"},
        {"prlistAT_AreaAttivazioni", "activations"},
        {"prlistIN_AreaInfo", "infos"},
        {"txtBswReportDocum", "report page"},
        // The selection: a service run, its results and report, the connector, the menus.
        {"lwFunctionResults", "run results"},
        {"txtedRE_AreaReport", "run report"},
        {"connDC_ImageCar3d", "connector"},
        {"lstbxSelectBoxFunction", "function menus"},
        // The road test: its charts.
        {"frmGS_GraficiSingoli", "charts"},
        {"frmGM_GraficoMultiplo", "chart"},
        // The report history: a report opened.
        {"txtedReport", "report"},
    };
    if (form) {
        if (main && form == main->selFendraForm && runHeader().match(headerOf(form)).hasMatch()) {
            name += QStringLiteral(": service run");
        } else {
            for (const Page& p : kPages) {
                if (shownChild(form, p.widget)) {
                    name += QStringLiteral(": ") + QLatin1String(p.page);
                    break;
                }
            }
        }
        if (main && form == main->infotecnForm) {
            // The technical page by the bar's button that has the keys.
            QWidget* focus = QApplication::focusWidget();
            if (auto* button = qobject_cast<QAbstractButton*>(focus); button && form->isAncestorOf(button))
                name += QStringLiteral(": ") + button->objectName();
        }
    }
    // The box over it: the freeze frame by its name, another by the start
    // of what it says (numbers left out, so that a count is one box).
    if (QWidget* box = topBox(m_screen)) {
        QString said;
        if (box->objectName() == QLatin1String("TFreezeForm")) {
            said = QStringLiteral("freeze frame");
        } else if (TSelectBox* menu = functionMenu(box)) {
            said = QStringLiteral("function menu");
            Q_UNUSED(menu)
        } else {
            const QStringList texts = saidBy(box);
            said = texts.isEmpty() ? QString::fromLatin1(box->metaObject()->className()) : texts.join(QLatin1Char(' ')).simplified();
            said.replace(QRegularExpression(QStringLiteral("\\d+")), QStringLiteral("#"));
            if (said.size() > 40)
                said = said.left(40) + QStringLiteral("...");
        }
        name += QStringLiteral(" > ") + said;
    }
    return name;
}

namespace {

// A box's words with its numbers left out: the same dialog shown again is
// the same words, whatever widget shows them.
QString boxWords(QWidget* box)
{
    QString said = saidBy(box).join(QLatin1Char(' ')).simplified();
    said.replace(QRegularExpression(QStringLiteral("\\d+")), QStringLiteral("#"));
    return said;
}

// A dialog as the boxleft rule tells one from another: its words, and the
// run's header with its count (the same dialog of the run's next unit is
// another dialog).
QString leftBoxWordsOf(QWidget* screen, QWidget* box)
{
    frmMainForm* main = mainOf(screen);
    const QString header = main ? headerOf(main->selFendraForm) : QString();
    return boxWords(box) + (header.isEmpty() ? QString() : QStringLiteral(" | ") + header);
}

bool isWaitBox(QWidget* box)
{
    static const QStringList waiting = {QStringLiteral("Attendere"), QStringLiteral("Please wait"), QStringLiteral("Wait")};
    return says(box, waiting);
}

// The leaving keys a dialog met the same may take, with the module
// answering, before it counts as one that cannot be left: a dialog that a
// key leaves goes (or turns into another); one that takes them and comes
// back the same, at once or after a wait box, does not. Escape twice on a
// dialog that offers it ("ESC per annullare"), Return three times, or both
// twice on any.
constexpr int kSameAfterEscapes = 2;
constexpr int kSameAfterReturns = 2;
constexpr int kSameAfterOfferedEscapes = 2;
constexpr int kSameAfterReturnsAlone = 3;

bool offersEscape(const QString& words)
{
    static const QRegularExpression esc(QStringLiteral("\\bESC\\b"), QRegularExpression::CaseInsensitiveOption);
    return esc.match(words).hasMatch();
}
// Inizio or the switch-off taken from a screen ends it, or asks, within
// this much time of the module answering.
constexpr qint64 kWayOutBoundMs = 10000;
// A service function's preparation with the module answering all along
// this long does not fail.
constexpr qint64 kPrepareSteadyMs = 20000;

} // namespace

Violation TExplorerWalk::checkMenu()
{
    if (m_work.menuAskedOn.isEmpty())
        return {};
    const QString on = m_work.menuAskedOn;
    if (topBox(m_screen) || m_simState != Sim::Running)
        m_work.menuAskedOn.clear();
    if (topBox(m_screen))
        return {};
    if (m_simState != Sim::Running)
        return {};
    // Looked at again 0.8 s later (a menu still coming passes), not held
    // as the work's rules are: checked from check() itself.
    return {-1, QStringLiteral("menu"), on,
            QStringLiteral("F11 on %1 brought neither the function menu nor any box").arg(on)};
}

// Escape or Return sent to a box in front: whether it comes back the same
// is looked at once the step has settled (checkBoxLeft).
void TExplorerWalk::noteLeavingKey(int key)
{
    // F11 on a settled screen with no box over it and no cover of the
    // screen saver (whose first key only wakes the screen).
    m_work.menuAskedOn.clear();
    if (key == Qt::Key_F11 && m_settled && m_simState == Sim::Running && m_simReady && !topBox(m_screen)
        && !screenSaverCovers()) {
        QGenericForm* form = frontForm(m_screen);
        m_work.menuAskedOn = form ? TTourPlayer::widgetPath(form) : QStringLiteral("the main screen");
    }
    m_work.pendingLeave = 0;
    if ((key != Qt::Key_Escape && key != Qt::Key_Return) || m_simState != Sim::Running)
        return;
    QWidget* box = topBox(m_screen);
    if (!box || functionMenu(box) || isWaitBox(box))
        return;
    if (boxWords(box).isEmpty())
        return;
    const QString words = leftBoxWordsOf(m_screen, box);
    if (words != m_work.leftBox) {
        m_work.leftBox = words;
        m_work.leftEscapes = 0;
        m_work.leftReturns = 0;
    }
    m_work.pendingLeave = key;
    m_work.leftBoxWidget = box;
    m_work.leftWent = false;
}

void TExplorerWalk::noteBoxWent()
{
    if (m_work.pendingLeave != 0 && m_screen && topBox(m_screen) != m_work.leftBoxWidget.data())
        m_work.leftWent = true;
}

Violation TExplorerWalk::checkBoxLeft()
{
    QWidget* box = topBox(m_screen);
    // A wait box between the key and the dialog's coming back is part of
    // its way back.
    if (box && isWaitBox(box))
        return {};
    const QString words = box && !functionMenu(box) ? leftBoxWordsOf(m_screen, box) : QString();
    if (words != m_work.leftBox) {
        // Left, or turned into another: what it was asked is answered.
        m_work.leftBox.clear();
        m_work.leftEscapes = 0;
        m_work.leftReturns = 0;
        m_work.pendingLeave = 0;
        return {};
    }
    if (m_work.pendingLeave == 0)
        return {};
    // A Return counts where the dialog went and came back; an Escape also
    // where it stayed.
    if (m_work.pendingLeave == Qt::Key_Escape)
        ++m_work.leftEscapes;
    else if (m_work.leftWent)
        ++m_work.leftReturns;
    m_work.pendingLeave = 0;
    const bool notLeft = (m_work.leftEscapes >= kSameAfterEscapes && m_work.leftReturns >= kSameAfterReturns)
                         || (m_work.leftEscapes >= kSameAfterOfferedEscapes && offersEscape(words))
                         || m_work.leftReturns >= kSameAfterReturnsAlone;
    if (notLeft)
        return {-1, QStringLiteral("boxleft"), TTourPlayer::widgetPath(box),
                QStringLiteral("the dialog \"%1\" came back the same after %2 Escapes and %3 Returns with the module answering")
                    .arg(words.section(QStringLiteral(" | "), 0, 0).left(80))
                    .arg(m_work.leftEscapes)
                    .arg(m_work.leftReturns)};
    return {};
}

Violation TExplorerWalk::checkWayOut()
{
    if (!m_work.wayOutFrom)
        return {};
    frmMainForm* main = mainOf(m_screen);
    QGenericForm* front = frontForm(m_screen);
    QWidget* box = topBox(m_screen);
    // A question asked (save? stop?) is the way out's: the answer decides.
    if ((box && !functionMenu(box)) || front != m_work.wayOutFrom.data() || (main && front == main->initStartForm)) {
        m_work.wayOutFrom = nullptr;
        return {};
    }
    const qint64 lap = m_work.wayOutClock.restart();
    if (m_simState == Sim::Running)
        m_work.wayOutRunningMs += lap;
    if (m_work.wayOutRunningMs < kWayOutBoundMs)
        return {};
    const QString from = TTourPlayer::widgetPath(front);
    m_work.wayOutFrom = nullptr;
    return {-1, QStringLiteral("wayout"), from,
            QStringLiteral("%1 taken from %2: %3 s later (the module answering) it is still in front, nothing asked and nothing ended")
                .arg(m_work.wayOutEntry, from)
                .arg(m_work.wayOutRunningMs / 1000)};
}

Violation TExplorerWalk::checkPrepare()
{
    QWidget* box = topBox(m_screen);
    static const QStringList failed = {QStringLiteral("Preparazione della funzione non riuscita"),
                                       QStringLiteral("The function could not be prepared")};
    if (!box || !says(box, failed) || m_simState != Sim::Running || !m_simReady || m_simSteady.elapsed() < kPrepareSteadyMs)
        return {};
    return {-1, QStringLiteral("prepare"), TTourPlayer::widgetPath(box),
            QStringLiteral("a service function's preparation failed with the module answering for the last %1 s")
                .arg(m_simSteady.elapsed() / 1000)};
}

// As a key goes: Return on the function menu takes its highlighted row;
// Return on a service run's stop question confirms the stop.
void TExplorerWalk::noteKey(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    QWidget* box = topBox(m_screen);
    if (!box)
        return;
    if (TSelectBox* menu = functionMenu(box)) {
        m_work.menuEntry = menu->lstbxItems->Selected() >= 0 ? menu->lstbxItems->Selected() : menu->highlightRow();
        m_work.menuTaken = true;
        if (m_work.menuEntry == RowHome)
            m_work.homePending = true;
        // A way out from a form: it ends the form, or asks.
        if (m_work.menuEntry == RowHome || m_work.menuEntry == RowPowerOff) {
            frmMainForm* main = mainOf(m_screen);
            QGenericForm* form = frontForm(m_screen);
            const bool start = main && form == main->initStartForm;
            QWidget* from = form && !start ? form : nullptr;
            // Taken again from the same screen: the time counts on.
            if (from != m_work.wayOutFrom.data()) {
                m_work.wayOutRunningMs = 0;
                m_work.wayOutClock.start();
            }
            m_work.wayOutFrom = from;
            m_work.wayOutEntry = m_work.menuEntry == RowHome ? QStringLiteral("Inizio") : QStringLiteral("the switch-off");
        }
        if (m_work.menuEntry == RowUsbCopy) {
            // A copy asked for from a screen that is not a page copies the reports.
            frmMainForm* main = mainOf(m_screen);
            QGenericForm* form = frontForm(m_screen);
            m_work.copyPending = !(main && form && (form == main->infotecnForm || form == main->functionForm));
            // The copy's commands as the board (the demo's stand-ins) is asked them.
            m_work.copyLogFrom = QFileInfo(QStringLiteral("board.log")).size();
        }
        return;
    }
    static const QStringList stopWords = {QStringLiteral("terminare?"), QStringLiteral("stop?")};
    frmMainForm* main = mainOf(m_screen);
    QGenericForm* form = frontForm(m_screen);
    if (main && form == main->selFendraForm && says(box, stopWords)
        && runHeader().match(headerOf(form)).hasMatch()) {
        m_work.stopPending = true;
        m_work.stopHeader = headerOf(form);
        m_work.stopRunningMs = 0;
        m_work.stopClock.start();
    }
}

Violation TExplorerWalk::checkWork()
{
    // Inizio's rule looks at the forms as they are each time; the others
    // meet a moment (a copy's answer, an index written, a stop, a run's
    // end) once, and what they found then stands for the look again of the
    // same step.
    const Violation home = checkHome();
    if (!home.isNone() && !ignored(home))
        return home;
    if (!m_work.held.isNone() && m_work.heldStep == m_next)
        return m_work.held;
    using Check = Violation (TExplorerWalk::*)();
    static const Check checks[] = {&TExplorerWalk::checkUsbCopy, &TExplorerWalk::checkFiled, &TExplorerWalk::checkStop,
                                   &TExplorerWalk::checkRunEnd,  &TExplorerWalk::checkBoxLeft, &TExplorerWalk::checkWayOut,
                                   &TExplorerWalk::checkPrepare};
    for (Check c : checks) {
        const Violation v = (this->*c)();
        if (!v.isNone() && !ignored(v)) {
            m_work.held = v;
            m_work.heldStep = m_next;
            return v;
        }
    }
    return {};
}

Violation TExplorerWalk::checkAtEnd()
{
    const Violation filed = checkFiled();
    if (!filed.isNone() && !ignored(filed))
        return filed;
    // Switched off by the function menu: the way out ends the screen of
    // every live form (each files its work or asks about it) and lets the
    // function screens go, with their module thread; their deletions are
    // served first. One still there was never ended, or outlives the day.
    if (m_work.menuEntry != RowPowerOff || !m_screen)
        return {};
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QObject* child : m_screen->children()) {
        if (!isFunctionForm(child))
            continue;
        auto* form = static_cast<QWidget*>(child);
        const Violation v{-1, QStringLiteral("home"), TTourPlayer::widgetPath(form),
                          QStringLiteral("after the switch-off %1 is alive (%2): it was never ended")
                              .arg(QString::fromLatin1(form->metaObject()->className()),
                                   form->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))};
        return ignored(v) ? Violation() : v;
    }
    return {};
}

Violation TExplorerWalk::checkHome()
{
    if (!m_work.homePending || topBox(m_screen))
        return {};   // a question of a form on its way out comes first
    frmMainForm* main = mainOf(m_screen);
    QGenericForm* front = frontForm(m_screen);
    if (!main || front != main->initStartForm) {
        // The mechanic kept the screen (a question answered No), or went on.
        m_work.homePending = false;
        return {};
    }
    for (QObject* child : m_screen->children()) {
        if (!isFunctionForm(child))
            continue;
        auto* form = static_cast<QWidget*>(child);
        return {-1, QStringLiteral("home"), TTourPlayer::widgetPath(form),
                QStringLiteral("after Inizio %1 is alive (%2) beside the start form")
                    .arg(QString::fromLatin1(form->metaObject()->className()),
                         form->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))};
    }
    m_work.homePending = false;
    return {};
}

Violation TExplorerWalk::checkUsbCopy()
{
    if (!m_work.copyPending)
        return {};
    QWidget* box = topBox(m_screen);
    static const QStringList copied = {QStringLiteral("completata con successo"), QStringLiteral("The files were copied")};
    if (!box || !says(box, copied))
        return {};
    m_work.copyPending = false;
    // What the copy asked the board to copy, from the commands it ran (on
    // the demo the board's cp is a stand-in that notes its call).
    QFile log(QStringLiteral("board.log"));
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    log.seek(std::min(m_work.copyLogFrom, log.size()));
    QStringList copies;
    const QStringList lines = QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("cp ")))
            copies << line;
    }
    QStringList missing;
    for (const CopiedKind& c : kCopied) {
        const QString folder = QLatin1String(c.folder);
        if (!std::any_of(copies.begin(), copies.end(), [&folder](const QString& line) { return line.contains(folder); }))
            missing << folder;
    }
    if (missing.isEmpty())
        return {};
    return {-1, QStringLiteral("usbcopy"), TTourPlayer::widgetPath(box),
            QStringLiteral("a copy of the reports said it copied, and copied no %1 (it copied: %2)")
                .arg(missing.join(QStringLiteral(", ")),
                     copies.isEmpty() ? QStringLiteral("nothing") : copies.mid(0, 3).join(QStringLiteral("; ")).left(300))};
}

Violation TExplorerWalk::checkFiled()
{
    // A road test whose recording was filed while it was in front (F5) is
    // not offered for filing again: its question would file it twice. One
    // that recorded on past the save is offered what it recorded since.
    frmMainForm* main = mainOf(m_screen);
    QGenericForm* front = frontForm(m_screen);
    const bool roadTestInFront = main && front && front == main->roadTestForm;
    const QFileInfo roads(TLast50Index::fileName(TLast50Index::RoadTest));
    const int roadEntries = roads.exists() ? int(TLast50Index(TLast50Index::RoadTest).listedEntries().size()) : 0;
    if (m_work.roadEntries >= 0 && roadEntries > m_work.roadEntries && roadTestInFront)
        m_work.savedRoadTest = front;
    m_work.roadEntries = roadEntries;
    static const QStringList saveWords = {QStringLiteral("Vuoi salvare la prova?"), QStringLiteral("Save the road test?")};
    QWidget* box = topBox(m_screen);
    const bool recordedOn = front && front->property("recordedSinceSave").toBool();
    if (box && roadTestInFront && m_work.savedRoadTest == front && !recordedOn && says(box, saveWords)) {
        m_work.savedRoadTest = nullptr;
        return {-1, QStringLiteral("filed"), TTourPlayer::widgetPath(box),
                QStringLiteral("the road test whose recording was filed (F5) asks to file it again: a yes files it twice")};
    }
    static const TLast50Index::Kind kinds[] = {TLast50Index::Diagnosis, TLast50Index::Service, TLast50Index::Check,
                                               TLast50Index::RoadTest};
    for (TLast50Index::Kind kind : kinds) {
        const QFileInfo info(TLast50Index::fileName(kind));
        if (!info.exists() || QFileInfo::exists(TLast50Index::pendingPath(kind)))
            continue;
        const QPair<QDateTime, qint64> seen(info.lastModified(), info.size());
        if (m_work.indexes.value(info.fileName()) == seen)
            continue;
        m_work.indexes.insert(info.fileName(), seen);
        const QList<TLast50Entry> entries = TLast50Index(kind).listedEntries();
        QHash<QString, QString> byFile;
        // The same bytes filed at once (within a few seconds: the filing
        // and its repeat on the same way out) are one thing filed twice;
        // two runs of one function a minute apart may read the same.
        QHash<QByteArray, QList<QPair<QString, QDateTime>>> byBytes;
        for (const TLast50Entry& e : entries) {
            const QString path = entryPath(kind, e);
            if (byFile.contains(path))
                return {-1, QStringLiteral("filed"), info.fileName(),
                        QStringLiteral("two entries name %1").arg(e.strFile)};
            byFile.insert(path, e.strFile);
            const QByteArray digest = digestOf(path);
            if (digest.isEmpty())
                continue;
            const QDateTime written = QFileInfo(path).lastModified();
            for (const auto& same : byBytes.value(digest)) {
                if (std::abs(same.second.msecsTo(written)) <= kSameFilingMs)
                    return {-1, QStringLiteral("filed"), info.fileName(),
                            QStringLiteral("%1 and %2 are the same bytes, filed %3 s apart: one thing filed twice")
                                .arg(same.first, e.strFile)
                                .arg(std::abs(same.second.msecsTo(written)) / 1000)};
            }
            byBytes[digest].append({e.strFile, written});
        }
    }
    return {};
}

Violation TExplorerWalk::checkStop()
{
    if (!m_work.stopPending)
        return {};
    frmMainForm* main = mainOf(m_screen);
    QGenericForm* form = frontForm(m_screen);
    const qint64 lap = m_work.stopClock.restart();
    if (m_simState == Sim::Running)
        m_work.stopRunningMs += lap;
    const QString header = main && form == main->selFendraForm ? headerOf(form) : QString();
    QWidget* box = topBox(m_screen);
    const bool ended = !runHeader().match(header).hasMatch() || (box && says(box, switchOffWords()));
    if (ended) {
        m_work.stopPending = false;
        return {};
    }
    if (header != m_work.stopHeader) {
        m_work.stopPending = false;
        return {-1, QStringLiteral("stop"), TTourPlayer::widgetPath(form),
                QStringLiteral("the run went on after its stop was confirmed: \"%1\" then \"%2\"")
                    .arg(m_work.stopHeader.simplified(), header.simplified())};
    }
    static const QStringList waiting = {QStringLiteral("Attendere prego"), QStringLiteral("Please wait")};
    if (m_work.stopRunningMs > kStopBoundMs && box && says(box, waiting)) {
        m_work.stopPending = false;
        return {-1, QStringLiteral("stop"), TTourPlayer::widgetPath(box),
                QStringLiteral("%1 s after the stop was confirmed (the module answering) the run still works, "
                               "and the box in front says only to wait")
                    .arg(m_work.stopRunningMs / 1000)};
    }
    return {};
}

Violation TExplorerWalk::checkRunEnd()
{
    frmMainForm* main = mainOf(m_screen);
    QGenericForm* form = frontForm(m_screen);
    // No form in front (the main screen alone) is no selection either.
    if (!main || !form || form != main->selFendraForm) {
        m_work.endSeen = false;
        return {};
    }
    QWidget* box = topBox(m_screen);
    // The end: the ignition's box, or the results' word on the report.
    static const QStringList reportWords = {QStringLiteral("Premere F1 per visualizzare il report"),
                                            QStringLiteral("Press F1 to show the report")};
    const bool end = (box && says(box, switchOffWords())) || (!box && says(form, reportWords));
    if (!end) {
        m_work.endSeen = false;
        return {};
    }
    if (m_work.endSeen)
        return {};
    m_work.endSeen = true;
    const QString header = headerOf(form);
    if (runHeader().match(header).hasMatch())
        return {-1, QStringLiteral("runend"), QStringLiteral("lblSelectionInfo1"),
                QStringLiteral("the run ended and its header still counts a unit being worked on: \"%1\"").arg(header.simplified())};
    // A status that counts a unit past the last.
    static const QRegularExpression count(QStringLiteral("\\((\\d+)/(\\d+)\\)"));
    for (const QString& text : saidBy(form)) {
        const QRegularExpressionMatch m = count.match(text);
        if (m.hasMatch() && m.captured(1).toInt() > m.captured(2).toInt())
            return {-1, QStringLiteral("runend"), QStringLiteral("status"),
                    QStringLiteral("the run ended and the status counts a unit past the last: \"%1\"").arg(text.simplified())};
    }
    return {};
}

namespace {

// A Down or Up sent this long after a way out is looked at by the
// stuckscreen rule; the screen it reaches has this much time of the module
// answering to move.
constexpr qint64 kAfterWayOutMs = 20000;
constexpr qint64 kMoveBoundMs = 3000;

// What a key may move: a list or tree (its current row), the program's
// table of rows (its highlight, moved by its owner), a page that scrolls.
bool isMover(const QWidget* w)
{
    return qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const TParameterList*>(w)
        || qobject_cast<const QAbstractScrollArea*>(w);
}

// Where the lists and pages a key reaching `target` could move stand (the
// target itself when it is one, else, for a box, the ones shown inside it:
// a box's table, the help's page), and whether one of them could move the way the
// key goes (Down: a row below, or page left below; Up: above).
QString positionsOf(QWidget* target, int key, bool* could)
{
    *could = false;
    if (!target)
        return QString();
    // A box drives the table or page inside it; a form that takes the key
    // itself gives Down a meaning of its own (a chart's channel), and its
    // tables are not looked at.
    QList<QWidget*> widgets{target};
    if (!isMover(target) && target->isWindow())
        widgets += target->findChildren<QWidget*>();
    const bool down = key == Qt::Key_Down;
    QStringList at;
    for (QWidget* w : std::as_const(widgets)) {
        if (!w->isVisible() || !isMover(w))
            continue;
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            const QAbstractItemModel* model = view->model();
            if (!model || model->rowCount(view->rootIndex()) == 0)
                continue;
            const QModelIndex current = view->currentIndex();
            const QModelIndex parent = current.isValid() ? current.parent() : view->rootIndex();
            const int rows = model->rowCount(parent);
            const int row = current.isValid() ? current.row() : -1;
            *could |= down ? row < rows - 1 : row > 0;
            at << QStringLiteral("%1:%2@%3").arg(w->objectName()).arg(row).arg(quintptr(current.internalId()));
        } else if (auto* table = qobject_cast<TParameterList*>(w)) {
            int row = -1;
            for (int r = 0; r < table->Count() && row < 0; ++r) {
                if (table->isHighlighted(r))
                    row = r;
            }
            if (row < 0)
                row = table->Selected();
            // No row highlighted: the key scrolls it, where it has rows
            // out of sight that way.
            if (row >= 0)
                *could |= down ? row < table->Count() - 1 : row > 0;
            else
                *could |= down ? table->topRow() + table->visibleRows() < table->Count() : table->topRow() > 0;
            at << QStringLiteral("%1:%2/%3").arg(w->objectName()).arg(row).arg(table->topRow());
        } else if (auto* page = qobject_cast<QAbstractScrollArea*>(w)) {
            const QScrollBar* bar = page->verticalScrollBar();
            if (!bar || bar->maximum() <= bar->minimum())
                continue;
            *could |= down ? bar->value() < bar->maximum() : bar->value() > bar->minimum();
            at << QStringLiteral("%1:%2").arg(w->objectName()).arg(bar->value());
        }
    }
    return at.join(QLatin1Char(' '));
}

// The thing in front a way out leaves: the box on top (not the function
// menu), else the form in front.
QWidget* leftInFront(QWidget* screen, bool* box)
{
    QWidget* top = topBox(screen);
    *box = top && !functionMenu(top);
    if (*box)
        return top;
    return frontForm(screen);
}

} // namespace

void TExplorerWalk::noteFrontBefore()
{
    m_work.frontBefore = m_screen ? leftInFront(m_screen, &m_work.frontBeforeBox) : nullptr;
}

// A way out: Escape or Return that takes the box in front away, Escape
// that takes the form in front away, Return on the function menu's Inizio
// or switch-off.
void TExplorerWalk::noteWayOut(const Action& done)
{
    if (done.kind != Action::Key || (done.key != Qt::Key_Escape && done.key != Qt::Key_Return) || !m_screen)
        return;
    bool box = false;
    QWidget* now = leftInFront(m_screen, &box);
    const bool byMenu = done.key == Qt::Key_Return && m_work.menuTaken
                        && (m_work.menuEntry == RowHome || m_work.menuEntry == RowPowerOff);
    m_work.menuTaken = false;
    const bool left = m_work.frontBefore.isNull() || now != m_work.frontBefore.data();
    if ((left && (m_work.frontBeforeBox || done.key == Qt::Key_Escape)) || byMenu)
        m_work.sinceWayOut.start();
}

void TExplorerWalk::noteMoveKey(int key)
{
    m_work.move = {};
    if ((key != Qt::Key_Down && key != Qt::Key_Up) || !m_screen || !m_settled || m_simState != Sim::Running || !m_simReady
        || screenSaverCovers())
        return;
    frmMainForm* main = mainOf(m_screen);
    QWidget* box = topBox(m_screen);
    QGenericForm* form = frontForm(m_screen);
    const bool afterWayOut = m_work.sinceWayOut.isValid() && m_work.sinceWayOut.elapsed() < kAfterWayOutMs;
    // A box that says to wait takes no keys until it has done.
    if (box && isWaitBox(box))
        return;
    const bool editor = !box && main && form && form == main->configForm;
    const bool help = box && box->inherits("THelpBox");
    if (!afterWayOut && !editor && !help)
        return;
    QWidget* front = box ? box : form ? static_cast<QWidget*>(form) : m_screen.data();
    QWidget* target = TTourPlayer::keypadTarget(m_screen);
    Work::Move& move = m_work.move;
    move.pending = true;
    move.key = key;
    move.target = target;
    move.where = target ? TTourPlayer::widgetPath(target) : TTourPlayer::widgetPath(front);
    move.screen = screenName();
    if (!target || !target->isVisible() || (target != front && !front->isAncestorOf(target))
        || (target == m_screen.data() && front != m_screen.data())) {
        move.lost = !target ? QStringLiteral("no widget")
                  : !target->isVisible() ? QStringLiteral("a hidden widget")
                                         : QStringLiteral("a widget outside %1").arg(TTourPlayer::widgetPath(front));
        return;
    }
    bool could = false;
    move.positions = positionsOf(target, key, &could);
    if (!could) {
        move.pending = false;   // nothing it reaches could move that way: nothing to look at
        return;
    }
    move.clock.start();
}

bool TExplorerWalk::awaitingMove()
{
    Work::Move& move = m_work.move;
    if (!move.pending || !move.lost.isEmpty())
        return false;
    if (m_simState != Sim::Running || !move.target) {
        move.pending = false;   // the module fell silent, the widget went: nothing to judge
        return false;
    }
    const qint64 lap = move.clock.restart();
    move.runningMs += lap;
    bool could = false;
    if (positionsOf(move.target, move.key, &could) != move.positions || screenName() != move.screen) {
        move.pending = false;   // it moved, or the screen changed
        return false;
    }
    return move.runningMs < kMoveBoundMs;
}

Violation TExplorerWalk::checkMoved()
{
    if (!m_work.move.pending)
        return {};
    if (m_work.move.lost.isEmpty() && awaitingMove())
        return {};   // still within its time (a look before the step settled)
    Work::Move move = m_work.move;
    m_work.move = {};
    if (!move.pending)
        return {};
    const QString key = explore::keyName(move.key);
    if (!move.lost.isEmpty())
        return {-1, QStringLiteral("stuckscreen"), move.where,
                QStringLiteral("%1 on %2 reached %3 of the screen in front").arg(key, move.screen, move.lost)};
    return {-1, QStringLiteral("stuckscreen"), move.where,
            QStringLiteral("%1 on %2 reached %3, which did not move in %4 s of the module answering (%5)")
                .arg(key, move.screen, move.where)
                .arg(move.runningMs / 1000.0, 0, 'f', 1)
                .arg(move.positions)};
}

namespace {
// The way home's keys at most: a screen that lets it go nowhere in so many
// is left as it is, and the walk goes on from there.
constexpr int kHomeKeys = 30;
} // namespace

// The way home read from the screen: the function menu (F11) and its
// Inizio, each question or box that follows answered by Return (Escape for
// one that comes back the same after two), the start form's list taken to
// its first row; a screen whose F11 brought nothing left by Escape.
int TExplorerWalk::homeKey()
{
    if (!m_screen || m_subKeys >= kHomeKeys) {
        if (m_screen && m_subKeys >= kHomeKeys)
            QTextStream(stdout) << "explore: home not reached in " << kHomeKeys << " keys" << Qt::endl;
        return 0;
    }
    int key = 0;
    frmMainForm* main = mainOf(m_screen);
    QWidget* box = topBox(m_screen);
    QGenericForm* form = frontForm(m_screen);
    if (TSelectBox* menu = functionMenu(box)) {
        const int row = menu->lstbxItems->Selected() >= 0 ? menu->lstbxItems->Selected() : menu->highlightRow();
        key = row == RowHome ? Qt::Key_Return : Qt::Key_Up;
    } else if (box) {
        const QString words = boxWords(box);
        if (words != m_homeBox) {
            m_homeBox = words;
            m_homeBoxKeys = 0;
        }
        key = m_homeBoxKeys >= 2 && m_homeBoxKeys % 2 == 0 ? Qt::Key_Escape : Qt::Key_Return;
        ++m_homeBoxKeys;
    } else if (main && form == main->initStartForm) {
        m_homeBox.clear();
        auto* list = qobject_cast<QAbstractItemView*>(TTourPlayer::keypadTarget(m_screen));
        if (list && list->currentIndex().isValid() && list->currentIndex().row() > 0)
            key = m_lastHomeKey == Qt::Key_PageUp ? Qt::Key_Up : Qt::Key_PageUp;
    } else {
        m_homeBox.clear();
        key = m_lastHomeKey == Qt::Key_F11 ? Qt::Key_Escape : Qt::Key_F11;
    }
    m_lastHomeKey = key;
    return key;
}

// A run's answer: the dialog in front (a box by its words, a step of the
// run on a screen of its own by its name) gets the first key of its order
// (Escape, F11, Return) it has not had yet, in this walk or the walks
// before it (Options::answered), and Return once it has had them all, so
// that runs go on to their end; one that came back the same after an
// Escape gets Escape once more (a box that cannot be left shows by it).
// The terms are accepted (Right, Return), the connector's page goes on
// (Return); a wait box, and the run's own screen with nothing asked, get
// nothing.
int TExplorerWalk::answerKey(int order)
{
    if (!m_screen)
        return 0;
    frmMainForm* main = mainOf(m_screen);
    QWidget* box = topBox(m_screen);
    QGenericForm* form = frontForm(m_screen);
    if (functionMenu(box))
        return Qt::Key_Escape;   // a menu left open is not the run's
    QString dialog;
    if (box) {
        if (isWaitBox(box))
            return 0;
        if (box->inherits("TLicenseAgreement")) {
            const int key = m_lastAnswerKey == Qt::Key_Right ? Qt::Key_Return : Qt::Key_Right;
            m_lastAnswerKey = key;
            return key;
        }
        dialog = boxWords(box);
    } else if (main && form && form == main->selFendraForm) {
        if (shownChild(form, "connDC_ImageCar3d")) {
            m_lastAnswerKey = Qt::Key_Return;
            return Qt::Key_Return;
        }
    } else if (main && form && form != main->initStartForm) {
        dialog = screenName();
    }
    dialog = dialog.left(60).trimmed();
    if (dialog.isEmpty())
        return 0;
    int key = 0;
    if (dialog == m_lastAnswered && m_lastAnswerKey == Qt::Key_Escape && !m_escapedAgain) {
        key = Qt::Key_Escape;
        m_escapedAgain = true;
    } else {
        m_escapedAgain = false;
        const QHash<int, int> had = m_answered.value(dialog);
        const QHash<int, int> before = m_options.answered.value(dialog);
        key = Qt::Key_Return;
        const QList<int> keys = explore::answerOrder(order);
        for (int k : keys) {
            if (had.value(k) + before.value(k) == 0) {
                key = k;
                break;
            }
        }
    }
    ++m_answered[dialog][key];
    m_lastAnswered = dialog;
    m_lastAnswerKey = key;
    QTextStream(stdout) << "explore: answer " << explore::keyName(key) << " | " << dialog << Qt::endl;
    return key;
}

// The way to a run's manual procedure: the run's own screen gives F11 to
// its stop question, so the function menu opens over a run only where the
// run hands the screen to its manual procedure. The run's boxes answered as
// a mechanic goes on (Return; the terms by Right and Return; the stop
// question kept running by Escape; a menu left open closed), a procedure
// with no page left by Escape (the run goes on to its next), the run's own
// screen and its loads waited through, until the procedure's page is in
// front with no box over it. Bounded: a run that never gets there (another
// function, a module gone) ends the step where it stands.
namespace {
constexpr int kProcedureSteps = 160;
} // namespace

int TExplorerWalk::procedureKey()
{
    if (!m_screen)
        return 0;
    if (m_subKeys >= kProcedureSteps) {
        QTextStream(stdout) << "explore: procedure not reached in " << kProcedureSteps << " steps" << Qt::endl;
        return 0;
    }
    frmMainForm* main = mainOf(m_screen);
    QWidget* box = topBox(m_screen);
    QGenericForm* form = frontForm(m_screen);
    if (!main)
        return 0;
    int key = -1;
    if (functionMenu(box)) {
        key = Qt::Key_Escape;
    } else if (box) {
        static const QStringList stopWords = {QStringLiteral("terminare?"), QStringLiteral("stop?")};
        if (isWaitBox(box))
            key = -1;
        else if (box->inherits("TLicenseAgreement"))
            key = m_lastAnswerKey == Qt::Key_Right ? Qt::Key_Return : Qt::Key_Right;
        else if (says(box, stopWords))
            key = Qt::Key_Escape;
        else
            key = Qt::Key_Return;
    } else if (auto* procedure = qobject_cast<TManualProcForm*>(form); procedure && form == main->functionForm) {
        if (procedure->portReopening() || procedure->pageLoading())
            key = -1;
        else
            key = procedure->pageOnScreen().isEmpty() ? Qt::Key_Escape : 0;
    } else if (form == main->selFendraForm) {
        // The connector's page goes on by Return; the run's own screen and
        // its loads are waited through.
        key = shownChild(form, "connDC_ImageCar3d") ? Qt::Key_Return : -1;
    } else {
        key = 0;   // no run here to take to its procedure
    }
    if (key > 0)
        m_lastAnswerKey = key;
    return key;
}
