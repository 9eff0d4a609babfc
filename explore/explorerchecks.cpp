// The walker's look at the work behind the screens: which screen a walk has
// in front (named as a mechanic names it, counted by the driver), and what
// must hold of the forms, files and runs the keys leave behind: nothing
// alive behind the start form after Inizio, a USB copy of the reports that
// holds the reports, one entry a thing filed, a service run's stop that
// stops it, a run's end that does not look like a run still working.

#include "explore/explorerwalk.h"

#include "services/last50index.h"
#include "shell/genericpluginform.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "widgets/paintedtexts.h"
#include "widgets/tselectbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTextStream>
#include <QWidget>

#include <algorithm>

using explore::Violation;

namespace {

// The function menu's rows (F11), in the order the main window shows them.
enum MenuRow { RowHome = 0, RowUsbCopy = 1, RowPowerOff = 8 };
constexpr int kMenuRows = 9;

// A service run's stop confirmed has this long of the module answering to
// end the run, or to say why it cannot.
constexpr qint64 kStopBoundMs = 8000;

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

bool isWaitBox(QWidget* box)
{
    static const QStringList waiting = {QStringLiteral("Attendere"), QStringLiteral("Please wait"), QStringLiteral("Wait")};
    return says(box, waiting);
}

// The leaving keys a dialog met the same may take, with the module
// answering, before it counts as one that cannot be left: a dialog that a
// key leaves goes (or turns into another); one that takes them and comes
// back the same, at once or after a wait box, does not.
constexpr int kSameAfterEscapes = 2;
constexpr int kSameAfterReturns = 2;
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
    if (key == Qt::Key_F11 && m_settled && m_simState == Sim::Running && m_simReady && !topBox(m_screen)) {
        const QWidget* cover = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String(startup::kScreenSaverCoverName) && w->isVisible())
                cover = w;
        }
        if (!cover) {
            QGenericForm* form = frontForm(m_screen);
            m_work.menuAskedOn = form ? TTourPlayer::widgetPath(form) : QStringLiteral("the main screen");
        }
    }
    m_work.pendingLeave = 0;
    if ((key != Qt::Key_Escape && key != Qt::Key_Return) || m_simState != Sim::Running)
        return;
    QWidget* box = topBox(m_screen);
    if (!box || functionMenu(box) || isWaitBox(box))
        return;
    const QString words = boxWords(box);
    if (words.isEmpty())
        return;
    if (words != m_work.leftBox) {
        m_work.leftBox = words;
        m_work.leftEscapes = 0;
        m_work.leftReturns = 0;
    }
    m_work.pendingLeave = key;
}

Violation TExplorerWalk::checkBoxLeft()
{
    QWidget* box = topBox(m_screen);
    // A wait box between the key and the dialog's coming back is part of
    // its way back.
    if (box && isWaitBox(box))
        return {};
    const QString words = box && !functionMenu(box) ? boxWords(box) : QString();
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
    ++(m_work.pendingLeave == Qt::Key_Escape ? m_work.leftEscapes : m_work.leftReturns);
    m_work.pendingLeave = 0;
    if (m_work.leftEscapes >= kSameAfterEscapes && m_work.leftReturns >= kSameAfterReturns)
        return {-1, QStringLiteral("boxleft"), TTourPlayer::widgetPath(box),
                QStringLiteral("the dialog \"%1\" came back the same after %2 Escapes and %3 Returns with the module answering")
                    .arg(words.left(80))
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
        QHash<QByteArray, QString> byBytes;
        for (const TLast50Entry& e : entries) {
            const QString path = entryPath(kind, e);
            if (byFile.contains(path))
                return {-1, QStringLiteral("filed"), info.fileName(),
                        QStringLiteral("two entries name %1").arg(e.strFile)};
            byFile.insert(path, e.strFile);
            const QByteArray digest = digestOf(path);
            if (digest.isEmpty())
                continue;
            if (byBytes.contains(digest))
                return {-1, QStringLiteral("filed"), info.fileName(),
                        QStringLiteral("%1 and %2 are the same bytes: one thing filed twice").arg(byBytes.value(digest), e.strFile)};
            byBytes.insert(digest, e.strFile);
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
