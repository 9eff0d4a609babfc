#include "explore/explorer.h"

#include <QHash>
#include <QKeySequence>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace explore {
namespace {

// splitmix64: the same numbers from a seed on every machine and library.
class TSeededRandom
{
public:
    explicit TSeededRandom(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int below(int n) { return n <= 1 ? 0 : int(next() % std::uint64_t(n)); }

private:
    std::uint64_t m_state;
};

struct KeyNames {
    int key;
    const char* name;
};

const KeyNames kNames[] = {
    {Qt::Key_Up, "Up"},         {Qt::Key_Down, "Down"},       {Qt::Key_Left, "Left"},     {Qt::Key_Right, "Right"},
    {Qt::Key_Return, "Return"}, {Qt::Key_Escape, "Escape"},   {Qt::Key_PageUp, "PgUp"},   {Qt::Key_PageDown, "PgDown"},
    {Qt::Key_F1, "F1"},         {Qt::Key_F2, "F2"},           {Qt::Key_F3, "F3"},         {Qt::Key_F4, "F4"},
    {Qt::Key_F5, "F5"},         {Qt::Key_F6, "F6"},           {Qt::Key_F7, "F7"},         {Qt::Key_F8, "F8"},
    {Qt::Key_F9, "F9"},         {Qt::Key_F10, "F10"},         {Qt::Key_F11, "F11"},       {Qt::Key_F12, "F12"},
    // Other names the tour reads for the same keys.
    {Qt::Key_Escape, "Esc"},    {Qt::Key_Enter, "Enter"},     {Qt::Key_PageUp, "PageUp"}, {Qt::Key_PageDown, "PageDown"},
};

// Emulator steps by name, as the script's comment lines give them.
const QHash<QString, Action::Kind>& emulatorSteps()
{
    static const QHash<QString, Action::Kind> steps = {
        {QStringLiteral("pause"), Action::Pause}, {QStringLiteral("resume"), Action::Resume},
        {QStringLiteral("stop"), Action::Stop},   {QStringLiteral("kill"), Action::Kill},
        {QStringLiteral("start"), Action::Start},
    };
    return steps;
}

QString emulatorStepName(Action::Kind kind)
{
    const auto& steps = emulatorSteps();
    for (auto it = steps.cbegin(); it != steps.cend(); ++it) {
        if (it.value() == kind)
            return it.key();
    }
    return QString();
}

} // namespace

const QList<WeightedKey>& keyWeights()
{
    // The arrows and Return walk the lists and menus; Escape and Left leave
    // them; F11 opens the function menu (start, language, settings) from
    // every screen; the other function keys are the forms' own commands.
    static const QList<WeightedKey> weights = {
        {Qt::Key_Up, 12},    {Qt::Key_Down, 15},     {Qt::Key_Left, 7},  {Qt::Key_Right, 8},  {Qt::Key_Return, 17},
        {Qt::Key_Escape, 7}, {Qt::Key_F11, 3},       {Qt::Key_F1, 2},    {Qt::Key_F2, 2},     {Qt::Key_F3, 2},
        {Qt::Key_F4, 2},     {Qt::Key_F5, 2},        {Qt::Key_F6, 1},    {Qt::Key_F7, 1},     {Qt::Key_F8, 1},
        {Qt::Key_F9, 1},     {Qt::Key_F10, 1},       {Qt::Key_F12, 2},   {Qt::Key_PageUp, 1}, {Qt::Key_PageDown, 1},
    };
    return weights;
}

QString keyName(int key)
{
    for (const KeyNames& k : kNames) {
        if (k.key == key)
            return QString::fromLatin1(k.name);
    }
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

// Only the keypad's keys: a walk is the walker's, any other name is a
// mistake in it.
int keyOfName(const QString& name)
{
    for (const KeyNames& k : kNames) {
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.key;
    }
    return 0;
}

namespace {

// A wait in a gesture: a negative entry of its keys, in these steps.
constexpr int kWaitStepMs = 2000;
constexpr int kWaitSteps = 5;
// The function menu's entries (F11) a gesture goes to: start, USB copy,
// help, language, date, informations, ..., settings; not the last,
// switching off, which would end most walks early (a key run still gets
// there).
constexpr int kFunctionMenuRows = 8;
// A vehicle's function menu: its rows, the diagnosis's and the road test's.
constexpr int kVehicleFunctions = 6;
constexpr int kDiagnosisRow = 3;
constexpr int kRoadTestRow = 4;
// Returns from a function's entry to its connector screen: the system, the
// engine, the unit's note, the connector.
constexpr int kLevelsToConnector = 5;

// A walk's habits, drawn from its seed: the rows of the lists its mechanic
// goes to again and again (a workshop works on the same few vehicles and
// entries), so that a walk comes back to the screens it went through; and
// whether the day starts at work, by the way in to a vehicle's function
// (the selection then starts at its first level, as the keys of the way in
// expect: later ways in meet the selection where it was left).
struct Habits {
    int rows[2] = {0, 0};
    bool startsAtWork = false;
};

// The ways in to the screens a mechanic works on, each the keys he presses
// from wherever he is: home by the function menu's first entry (F11,
// Return), the start form's rows, the vehicle picked maker by maker, its
// function menu's row, the system and its unit down to the connector
// screen, and the function's start (the terms accepted the first time, the
// load, the ignition's question). A target is chosen by its weight; its
// keys are written as the tour writes them, a count after a star and a
// wait as `w<ms>`. What follows is drawn afterwards (a page, a box, a way
// out), so each way in ends on its screen and the walk goes on from there.
struct Target {
    const char* name;
    int weight;
    const char* keys;
    // The screen the keys lead to as the tally names it, the start of it
    // (alternatives split by '|'); empty: any.
    const char* screen;
};

// Home from wherever the walk is: the walker reads the screen in front and
// answers it (`@home`: the function menu's Inizio, each question it brings
// answered, the start form's list taken to its first row). The cars: the
// start form's diagnosis and the selection where it was left, Left up all
// its levels past the start form (the main screen lets further Lefts by),
// home again and in to the makers; the vehicles by the rows of the demo's
// database (AURELIA CIVETTA 1.2 8V, VALTORO MISTRAL 1.9 JTD, ZENIT BANCO
// PROVA DEMO 1.6), each to its function menus.
#define EXPLORE_HOME "@home w300 "
#define EXPLORE_CARS EXPLORE_HOME "Return w300 Return w500 Left*12 w300 " EXPLORE_HOME "Return w300 Return w500 "
#define EXPLORE_AURELIA EXPLORE_CARS "Return w200 Return w200 Return w300 "
#define EXPLORE_VALTORO EXPLORE_CARS "Down Return w200 Down Return w200 Return w200 Return w300 "
#define EXPLORE_ZENIT EXPLORE_CARS "Down*3 Return w200 Return w200 Return w300 "
// From the connector screen: the start, the system's box, the terms (Right,
// Return: the first time only, else the load box lets them by), the load,
// the ignition.
#define EXPLORE_LAUNCH "Return w500 Return w800 Right Return w5000 Return w3000 "
// A diagnosis of the AURELIA's injection, on the page it opens on.
#define EXPLORE_AURELIA_DIAGNOSIS EXPLORE_AURELIA "Down*3 Return w300 Return w300 Return w300 Return w400 " EXPLORE_LAUNCH

const Target kTargets[] = {
    {"diagnosis", 5, EXPLORE_AURELIA_DIAGNOSIS, "diagnosis"},
    {"diagnosis values", 3, EXPLORE_AURELIA_DIAGNOSIS "Down*2", "diagnosis: values"},
    {"activations", 4, EXPLORE_AURELIA_DIAGNOSIS "Right*2 w800 Down Return w2000", "diagnosis: activations"},
    {"freeze frame", 4, EXPLORE_AURELIA_DIAGNOSIS "Right*2 w800 Down*2 Return w2500", "diagnosis: activations > freeze frame"},
    // The generic EOBD system: its two notes, the connector, the terms (no
    // system box), and the unit the module answers for.
    {"EOBD", 4, EXPLORE_ZENIT "Down*3 Return w300 Down*6 Return w300 Return w300 Return w400 Return w800 Right Return w5000 Return w3000 Return w3000", "EOBD"},
    {"manual procedure", 5, EXPLORE_ZENIT "Down*3 Return w300 Down*4 Return w300 Down Return w300 Return w1500", "manual procedure"},
    {"service function", 10, EXPLORE_VALTORO "Return w300 @service Return w500 Right Return w6000 Return w1500 Return w3000", "selection: service run|selection: run results"},
    {"road test saved", 4, EXPLORE_AURELIA "Down*4 Return w300 Return w500 Return w500 Return w500 Return w800 Right Return w8000 Return w20000 F5 w1000 Return w1500", "road test"},
    // A service function run to its end, every box and dialog met on the
    // way answered by the walker (appendWork: each by the key of Escape,
    // F11 and Return it has had least), on the VALTORO and on the test
    // bench's ZENIT (its check-up visits the bench's units).
    {"service run to its end", 8, EXPLORE_VALTORO "Return w300 @service Return w1500", "selection"},
    {"service run on the bench", 5, EXPLORE_ZENIT "Return w300 @service Return w1500", "selection"},
    // The bench's check-up (the third service function), its answers
    // starting at its first box (the maintenance booklet's).
    {"check-up on the bench", 6, EXPLORE_ZENIT "Return w300 Down*2 Return w1500", "selection"},
    // A service run switched off under way. On the run's own screen F11 is
    // the run's stop question, so the switch-off is taken where the run
    // hands the screen to its manual procedure (the bench's check-up, the
    // heater's page): its boxes answered until that page is in front, then
    // the function menu's last row.
    {"switch-off during a run", 4, EXPLORE_ZENIT "Return w300 Down*2 Return w1500 @procedure", "manual procedure"},
    // A page of technical data of the AURELIA (general data, maintenance,
    // TPMS: the pages it has data for), its engine code chosen; its step
    // pages by Right past the index's anchors.
    {"technical pages", 10, EXPLORE_AURELIA "Down Return w300 @page Return w1500 Return w1000", "technical pages"},
    {"technical step page", 5, EXPLORE_AURELIA "Down Return w300 @page Return w1500 Return w1000 Right w500 Right w500 Right w800",
     "technical pages: general data: step page|technical pages: maintenance: step page|technical pages: TPMS: step page"},
    // A page copied to the USB key: a technical page's, the manual
    // procedure's.
    {"USB copy from a page", 5, EXPLORE_AURELIA "Down Return w300 @page Return w1500 Return w1000 F11 Down Return w3000", "technical pages: "},
    {"USB copy from a procedure", 3, EXPLORE_ZENIT "Down*3 Return w300 Down*4 Return w300 Down Return w300 Return w1500 F11 Down Return w3000", "manual procedure"},
    {"report history", 4, EXPLORE_HOME "Down*3 Return w300 Down Return w800 Return w800", "report history: report"},
    // The road tests' row (the PC relay's), a recording, the terms the
    // first time.
    {"replay", 4, EXPLORE_HOME "Down*3 Return w300 Down*4 Return w800 Down Return w1500 Right Return w3000", "road test: replay"},
    {"USB copy", 4, "F11 Down Return w3000", ""},
    {"configuration editor", 7, "F11 Down*7 Return w800", "configuration editor"},
    {"home", 4, EXPLORE_HOME, "start form"},
    {"switch-off", 1, "F11 Down*8 Return w1000", ""},
};

// Work that goes on behind a screen opened over it: a road test recording,
// EOBD's values, a diagnosis's values, a service run, a manual procedure
// still loading. Each way in ends as the work runs (no wait for its end).
struct Work {
    const char* name;
    int weight;
    const char* keys;
    const char* screen;   // the screen the work shows, as the tally names it
};
const Work kWorks[] = {
    {"road test recording", 3, EXPLORE_AURELIA "Down*4 Return w300 Return w500 Return w500 Return w500 Return w800 Right Return w8000 Return w12000", "road test"},
    {"EOBD", 3, EXPLORE_ZENIT "Down*3 Return w300 Down*6 Return w300 Return w300 Return w400 Return w800 Right Return w5000 Return w3000 Return w6000", "EOBD"},
    {"diagnosis", 1, EXPLORE_AURELIA_DIAGNOSIS "w3000", "diagnosis"},
    // The run's F11 is its stop question: the function menu opens over a
    // run only on its manual procedure's page (the bench's check-up).
    {"service run", 2, EXPLORE_ZENIT "Return w300 Down*2 Return w1500 @procedure", "manual procedure"},
    {"manual procedure loading", 1, EXPLORE_ZENIT "Down*3 Return w300 Down*4 Return w300 Down Return w300 Return w200", ""},
};
// What the function menu opens over it: its row, and the screen it shows
// (a box in front: " > ").
// The settings editor and the help (screens with keys of their own) most.
struct Entry {
    const char* name;
    int weight;
    int row;
    const char* screen;
};
const Entry kOverEntries[] = {
    {"USB copy", 1, 1, " > "}, {"help", 2, 2, " > "}, {"language", 1, 3, " > "},
    {"date", 1, 4, " > "},     {"Info", 1, 5, " > "}, {"settings", 4, 7, "configuration editor"},
};
constexpr int kWorkTargets = int(std::size(kWorks));
constexpr int kOverTargets = kWorkTargets * int(std::size(kOverEntries));
#undef EXPLORE_HOME
#undef EXPLORE_CARS
#undef EXPLORE_AURELIA
#undef EXPLORE_VALTORO
#undef EXPLORE_ZENIT
#undef EXPLORE_LAUNCH
#undef EXPLORE_AURELIA_DIAGNOSIS

} // namespace

// The targets' indices: the table's, then the works (the look at the work
// before a screen is opened over it), then each entry over each work.
namespace {
constexpr int kWorkBase = int(std::size(kTargets));
constexpr int kOverBase = kWorkBase + kWorkTargets;
constexpr int kAllTargets = kOverBase + kOverTargets;
} // namespace

QString targetName(int target)
{
    if (target >= 0 && target < kWorkBase)
        return QString::fromLatin1(kTargets[target].name);
    if (target >= kWorkBase && target < kOverBase)
        return QStringLiteral("work: ") + QLatin1String(kWorks[target - kWorkBase].name);
    if (target >= kOverBase && target < kAllTargets) {
        const int n = target - kOverBase;
        return QStringLiteral("%1 over %2")
            .arg(QLatin1String(kOverEntries[n % int(std::size(kOverEntries))].name),
                 QLatin1String(kWorks[n / int(std::size(kOverEntries))].name));
    }
    return QString();
}

int targetOfName(const QString& name)
{
    for (int n = 0; n < kAllTargets; ++n) {
        if (name == targetName(n))
            return n;
    }
    return -1;
}

bool targetReached(int target, const QString& screen)
{
    if (target < 0 || target >= kAllTargets)
        return false;
    if (target >= kOverBase) {
        const Entry& e = kOverEntries[(target - kOverBase) % int(std::size(kOverEntries))];
        const QString wanted = QString::fromLatin1(e.screen);
        // A box: any but the function menu still open.
        if (wanted == QLatin1String(" > "))
            return screen.contains(wanted) && !screen.endsWith(QStringLiteral("> function menu"));
        return screen.startsWith(wanted);
    }
    const char* pattern = target >= kWorkBase ? kWorks[target - kWorkBase].screen : kTargets[target].screen;
    const QStringList starts = QString::fromLatin1(pattern).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    return starts.isEmpty() || std::any_of(starts.begin(), starts.end(), [&screen](const QString& s) { return screen.startsWith(s); });
}

namespace {

// The service functions the demo offers (Tagliando, Ricarica clima,
// Check-up veicolo, Cancellazione errori, Azzeramento service, Sostituzione
// pastiglie) and the technical pages of a vehicle (general data,
// maintenance, TPMS).
constexpr int kServiceFunctions = 6;
// The function menu's last row: switching off.
constexpr int kSwitchOffRow = 8;
constexpr int kTechnicalPages = 3;

// A gesture's entry that is the look at the end of a target's way in: the
// mark less the target's index (a wait is a negative entry above it).
constexpr int kLookMark = -1000000;
// A gesture's entries that put the emulator's step right there, on a live
// link: paused (the module silent a few keys), killed (started again a
// few keys later). Below every look.
constexpr int kPauseHere = -2000001;
constexpr int kKillHere = -2000002;
// The walker's steps that read the screen: the way home, and a run's
// answer (the mark less its order, 0..5).
constexpr int kHomeHere = -3000001;
constexpr int kProcedureHere = -3000002;
constexpr int kAnswerHere = -3000010;
constexpr int kAnswerOrders = 6;

// The keys of a target, with its rows drawn: `@service` and `@page` stand
// for the arrows down to a service function or a technical page; the look
// whether they led to its screen last.
void appendKeys(TSeededRandom& random, const char* written, QList<int>* keys)
{
    const QStringList words = QString::fromLatin1(written).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        if (word.startsWith(QLatin1Char('w'))) {
            keys->append(-word.mid(1).toInt());
            continue;
        }
        if (word == QLatin1String("@home")) {
            keys->append(kHomeHere);
            continue;
        }
        if (word == QLatin1String("@procedure")) {
            keys->append(kProcedureHere);
            continue;
        }
        if (word == QLatin1String("@answer")) {
            keys->append(kAnswerHere - random.below(kAnswerOrders));
            continue;
        }
        if (word.startsWith(QLatin1Char('@'))) {
            const int rows = word == QLatin1String("@service") ? kServiceFunctions : kTechnicalPages;
            for (int n = random.below(rows); n > 0; --n)
                keys->append(Qt::Key_Down);
            continue;
        }
        const int star = int(word.indexOf(QLatin1Char('*')));
        const int key = keyOfName(star < 0 ? word : word.left(star));
        for (int n = star < 0 ? 1 : word.mid(star + 1).toInt(); n > 0; --n)
            keys->append(key);
    }
}

void appendTarget(TSeededRandom& random, const Target& target, QList<int>* keys)
{
    appendKeys(random, target.keys, keys);
    keys->append(kLookMark - int(&target - kTargets));
}

// A box or question left open as a mechanic leaves it to read the booklet
// it names or to fetch a part: one to five minutes, by the clock (the
// program's time limits see the real wait).
int longWaitMs(TSeededRandom& random)
{
    return 60000 + 30000 * random.below(9);
}
// How rarely a box of the keys alone is left open so long: the walks keep
// most of their time for keys.
constexpr int kLongWaitOdds = 60;

// A screen opened by the function menu over work that goes on (a road
// test recording, EOBD, a diagnosis, a service run, a manual procedure
// still loading): the work's way in, a look whether it runs, the entry
// (settings, help, language, date, Info, USB copy) and a look whether it
// opened, keys on it a second apart, then one of the ways out (Escape,
// Return, Inizio, the switch-off) and its question answered, and a key
// down and up on what is then in front a few seconds later.
void appendOver(TSeededRandom& random, QList<int>* keys)
{
    const auto weighted = [&random](const auto& table) {
        int total = 0;
        for (const auto& row : table)
            total += row.weight;
        int pick = random.below(total);
        int n = 0;
        for (const auto& row : table) {
            if (pick < row.weight)
                return n;
            pick -= row.weight;
            ++n;
        }
        return 0;
    };
    const int work = weighted(kWorks);
    const int entry = weighted(kOverEntries);
    appendKeys(random, kWorks[work].keys, keys);
    keys->append(kLookMark - (kWorkBase + work));
    // Now and then the module falls silent under the screen opened over
    // its work, or dies there.
    if (random.below(4) == 0)
        keys->append(random.below(3) == 0 ? kKillHere : kPauseHere);
    keys->append(Qt::Key_F11);
    for (int n = kOverEntries[entry].row; n > 0; --n)
        keys->append(Qt::Key_Down);
    keys->append({Qt::Key_Return, -1500});
    keys->append(kLookMark - (kOverBase + work * int(std::size(kOverEntries)) + entry));
    for (int n = 1 + random.below(3); n > 0; --n)
        keys->append({random.below(3) == 0 ? Qt::Key_Up : Qt::Key_Down, -1000});
    switch (random.below(5)) {
    case 0:
        keys->append({Qt::Key_Escape, -1500});
        break;
    case 1:
        keys->append({Qt::Key_Return, -1500});
        break;
    case 2:
    case 3:
        // Inizio, its questions answered as they come (the road test's
        // link, its save, EOBD's comment): the way home read from the screen.
        keys->append({kHomeHere, -1500});
        break;
    default:
        keys->append(Qt::Key_F11);
        for (int n = kSwitchOffRow; n > 0; --n)
            keys->append(Qt::Key_Down);
        keys->append({Qt::Key_Return, -2000, Qt::Key_Return, -1500, Qt::Key_Return, -1500});
        break;
    }
    keys->append({-6000, Qt::Key_Down, -500, Qt::Key_Up, -500});
}

// What a mechanic does on the screen a way in led to: a service run
// stopped (F11, its question answered yes or no), waited through or left by
// Escape; the road test's recording saved by F5; a page turned, a row
// chosen; and then, often, a way out by the function menu (home, the USB
// copy, switching off) and its question answered.
void appendWork(TSeededRandom& random, const Target& target, QList<int>* keys)
{
    const QByteArray name(target.name);
    if (name == "service run to its end" || name == "service run on the bench" || name == "check-up on the bench") {
        // Every box, dialog and step of the run answered as it comes, by
        // the walker (the key of Escape, F11 and Return the dialog has had
        // least; the terms by Right and Return); now and then one of its
        // first boxes left open for minutes first.
        const int longAt = random.below(2) == 0 ? random.below(3) : -1;
        // Now and then the module goes silent or dies at one of the answers.
        // The bench's runs visit several units (the check-up's activations
        // come late): more answers.
        const int answers = name == "service run to its end" ? 24 : 40;
        const int cutAt = random.below(5) == 0 ? random.below(answers) : -1;
        for (int n = 0; n < answers; ++n) {
            if (n == longAt)
                keys->append(-longWaitMs(random));
            if (n == cutAt)
                keys->append(random.below(2) == 0 ? kKillHere : kPauseHere);
            keys->append(kAnswerHere - random.below(kAnswerOrders));
            keys->append(-(1500 + 500 * random.below(4)));
        }
        return;
    }
    if (name == "switch-off during a run") {
        // The day's end under the run: the switch-off, and each question
        // it brings answered.
        keys->append(Qt::Key_F11);
        for (int n = kSwitchOffRow; n > 0; --n)
            keys->append(Qt::Key_Down);
        keys->append({Qt::Key_Return, -2000});
        for (int n = 0; n < 4; ++n)
            keys->append({kAnswerHere - random.below(kAnswerOrders), -1500});
        return;
    }
    if (name == "service function") {
        switch (random.below(5)) {
        case 0:
            keys->append({Qt::Key_F11, Qt::Key_Return, -3000});
            break;
        case 1:
            keys->append({Qt::Key_F11, Qt::Key_Escape, -4000});
            break;
        case 2:
            keys->append({-10000, -10000, Qt::Key_Return, -2000});
            break;
        case 3:
            keys->append({Qt::Key_Escape, -1000, Qt::Key_Return, -2000});
            break;
        default:
            keys->append(-(kWaitStepMs * (1 + random.below(kWaitSteps))));
            break;
        }
    } else if (name == "technical pages" || name == "replay" || name == "report history") {
        // Right goes on to the index's anchors, then to its step pages.
        for (int n = name == "technical pages" ? 1 + random.below(4) : random.below(4); n > 0; --n)
            keys->append(random.below(3) == 0 ? Qt::Key_Left : Qt::Key_Right);
        if (name == "replay" && random.below(2) == 0)
            keys->append({Qt::Key_F3, -500, Qt::Key_F7, -2000});
    } else if (name == "diagnosis" || name == "diagnosis values" || name == "activations" || name == "freeze frame"
               || name == "EOBD") {
        // Now and then the module falls silent, or dies, while its values
        // are polled.
        if (random.below(3) == 0)
            keys->append({random.below(3) == 0 ? kKillHere : kPauseHere, Qt::Key_Down, -3000});
        // Left as a mechanic leaves it, most times: Escape, the ignition
        // off once the link is closed, the km, the operator and the plate.
        if (random.below(3) != 0)
            keys->append({Qt::Key_Escape, -1000, Qt::Key_Return, -9000, Qt::Key_Return, -500, Qt::Key_Return, -500,
                          Qt::Key_Return, -1000});
    } else if (name == "configuration editor") {
        for (int n = random.below(5); n > 0; --n)
            keys->append(Qt::Key_Down);
        keys->append({Qt::Key_Return, -500});
    } else if (name == "road test saved") {
        // The day's end or home after the recording was saved, the link's
        // warning, the save question answered, the comment confirmed.
        keys->append(Qt::Key_F11);
        for (int n = random.below(2) == 0 ? 0 : kSwitchOffRow; n > 0; --n)
            keys->append(Qt::Key_Down);
        keys->append({Qt::Key_Return, -1500, Qt::Key_Return, -1500, random.below(3) == 0 ? Qt::Key_Escape : Qt::Key_Return,
                      -1500, Qt::Key_Return, -2000});
        return;
    } else if (name == "manual procedure") {
        // A page read (Down, Right), and the procedure left as it stands:
        // home, or its page copied to the key.
        for (int n = random.below(3); n > 0; --n)
            keys->append(random.below(2) == 0 ? Qt::Key_Down : Qt::Key_Right);
        keys->append({Qt::Key_F11, random.below(3) == 0 ? Qt::Key_Down : Qt::Key_Return});
        if (keys->last() == Qt::Key_Down)
            keys->append(Qt::Key_Return);
        keys->append(-1500);
        return;
    }
    if (name == "home" || name == "USB copy" || name == "switch-off" || name == "USB copy from a page"
        || name == "USB copy from a procedure" || random.below(3) != 0)
        return;
    // A way out by the function menu, and its question (save? stop the
    // link?) answered yes or no.
    static const int kWaysOut[] = {0, 0, 0, 1, 1, kSwitchOffRow};
    const int row = kWaysOut[random.below(int(std::size(kWaysOut)))];
    if (row == 0) {
        // Inizio and what it asks, read from the screen.
        keys->append({kHomeHere, -1500});
        return;
    }
    keys->append(Qt::Key_F11);
    for (int n = row; n > 0; --n)
        keys->append(Qt::Key_Down);
    keys->append({Qt::Key_Return, -1500, random.below(3) == 0 ? Qt::Key_Escape : Qt::Key_Return, -1500});
}

// The gestures by a roll of 0..99; the way in to a vehicle's function
// (the road test's, by the vehicle's rows) and the ways in to a screen.
constexpr int kWayInRoll = 55;
constexpr int kTargetRoll = 66;

// A mechanic's gestures, each a short run of keys: one key alone by the
// keypad's weights, or a row picked (the arrows down a list, then Return),
// a way in (Return after Return, down a menu's levels), the function menu's
// entry and the choice in the box it opens (F11, the arrows, Return, and
// again), a form's box opened by its function key and left (Escape, or
// Return), the way in to a vehicle's function from the start (and its
// form's work), a run along a screen's pages (Right or Left). After a way in or
// a box the mechanic now and then waits (a load, the module's link, the
// values that follow a choice). The gestures put the screens a few levels
// in, and the function menu's entries (start, language) after them, within
// reach of a walk of a few hundred keys; the keys alone still reach every
// key on every screen.
void appendGesture(TSeededRandom& random, const Habits& habits, int total, bool wayIn, QList<int>* keys)
{
    auto maybeWait = [&random, keys] {
        if (random.below(3) == 0)
            keys->append(-(kWaitStepMs * (1 + random.below(kWaitSteps))));
    };
    // A form's own box by its function key (F2 and F5 are the ones the
    // forms use most), then its way out or a choice in it.
    auto formBox = [&random, keys] {
        static const int kBoxKeys[] = {Qt::Key_F1, Qt::Key_F2, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F5};
        keys->append(kBoxKeys[random.below(int(std::size(kBoxKeys)))]);
        if (random.below(kLongWaitOdds) == 0)
            keys->append(-longWaitMs(random));
        const int leave = random.below(4);
        if (leave == 3) {
            for (int n = random.below(4); n > 0; --n)
                keys->append(Qt::Key_Down);
            keys->append(Qt::Key_Return);
        }
        for (int n = leave == 3 ? random.below(2) : 1 + random.below(2); n > 0; --n)
            keys->append(Qt::Key_Escape);
    };
    const int roll = wayIn ? (random.below(3) == 0 ? kWayInRoll : kTargetRoll) : random.below(100);
    if (roll < 25) {
        int pick = random.below(total);
        for (const WeightedKey& w : keyWeights()) {
            if (pick < w.weight) {
                keys->append(w.key);
                // A mechanic runs down a list to the row he wants: the
                // entries further down a menu come within reach of a walk.
                if ((w.key == Qt::Key_Down || w.key == Qt::Key_Up) && random.below(100) < 40) {
                    for (int n = 1 + random.below(5); n > 0; --n)
                        keys->append(w.key);
                }
                return;
            }
            pick -= w.weight;
        }
        return;
    }
    if (roll < 35) {
        const bool usual = random.below(2) == 0;
        const int arrow = !usual && random.below(4) == 0 ? Qt::Key_Up : Qt::Key_Down;
        for (int n = usual ? habits.rows[random.below(2)] : random.below(6); n > 0; --n)
            keys->append(arrow);
        keys->append(Qt::Key_Return);
        return;
    }
    if (roll < 40) {
        for (int n = 2 + random.below(4); n > 0; --n)
            keys->append(Qt::Key_Return);
        maybeWait();
        return;
    }
    if (roll < 47) {
        // The function menu: its entry, then a row of the box or list the
        // entry opens (the languages, the settings' pages).
        keys->append(Qt::Key_F11);
        for (int n = random.below(kFunctionMenuRows); n > 0; --n)
            keys->append(Qt::Key_Down);
        keys->append(Qt::Key_Return);
        if (random.below(kLongWaitOdds) == 0)
            keys->append(-longWaitMs(random));
        if (random.below(2) == 0) {
            for (int n = random.below(4); n > 0; --n)
                keys->append(Qt::Key_Down);
            keys->append(Qt::Key_Return);
        }
        return;
    }
    if (roll < 55) {
        formBox();
        maybeWait();
        return;
    }
    if (roll >= kWayInRoll && roll < kWayInRoll + 7) {
        // The way in to a vehicle's function, as a mechanic goes to work:
        // home by the function menu's first entry, the start form's
        // diagnosis, a vehicle picked a row a level (maker, model, version:
        // the first rows most, as the workshop's usual cars), one of its
        // functions (the road test and the diagnosis most), down its levels
        // by Return (the system, the engine, the unit's note, the
        // connector), the terms accepted on the way (Right, Return), the
        // load and the ignition's question, the module's link waited for.
        // Then the form's work: a box by its function key left by a choice
        // or Escapes while it records, and the values that follow waited
        // for. Every level's row is still drawn, so the gesture also ends
        // on the other functions and vehicles.
        keys->append(Qt::Key_F11);
        keys->append(Qt::Key_Return);
        // The start form's list and the vehicle kinds' each take a first
        // Return as they come to the front.
        for (int n = 4; n > 0; --n)
            keys->append(Qt::Key_Return);
        for (int level = 0; level < 3; ++level) {
            for (int n = random.below(6) == 0 ? 1 + random.below(3) : 0; n > 0; --n)
                keys->append(Qt::Key_Down);
            keys->append(Qt::Key_Return);
        }
        const int function = random.below(4);
        for (int n = function < 2 ? kRoadTestRow : function == 2 ? kDiagnosisRow : random.below(kVehicleFunctions); n > 0; --n)
            keys->append(Qt::Key_Down);
        for (int n = kLevelsToConnector; n > 0; --n)
            keys->append(Qt::Key_Return);
        keys->append(Qt::Key_Right);
        keys->append(Qt::Key_Return);
        keys->append(-(kWaitStepMs * (1 + random.below(2))));
        keys->append(Qt::Key_Return);
        keys->append(-(kWaitStepMs * (1 + random.below(2))));
        // The road test's channels (F2: the group, then the channels) most.
        if (random.below(3) == 0) {
            formBox();
        } else {
            keys->append(Qt::Key_F2);
            if (random.below(4) == 0) {
                for (int n = random.below(4); n > 0; --n)
                    keys->append(Qt::Key_Down);
                keys->append(Qt::Key_Return);
            } else {
                keys->append(Qt::Key_Escape);
                keys->append(Qt::Key_Escape);
            }
        }
        keys->append(-(kWaitStepMs * (1 + random.below(kWaitSteps))));
        // The recording saved (F5, its comment confirmed) now and then,
        // and then the day's end or home, and the question that follows
        // answered.
        if (random.below(3) == 0) {
            keys->append({Qt::Key_F5, -1000, Qt::Key_Return, -1500, Qt::Key_F11});
            for (int n = random.below(2) == 0 ? 0 : kSwitchOffRow; n > 0; --n)
                keys->append(Qt::Key_Down);
            // The link's warning first, then the save question, and the
            // comment asked for a recording saved.
            keys->append({Qt::Key_Return, -1500, Qt::Key_Return, -1500, random.below(3) == 0 ? Qt::Key_Escape : Qt::Key_Return,
                          -1500, Qt::Key_Return, -2000});
            return;
        }
        static const Target kRoadTest = {"road test", 0, "", ""};
        appendWork(random, kRoadTest, keys);
        return;
    }
    if (roll >= kTargetRoll) {
        int total = 0;
        for (const Target& t : kTargets)
            total += t.weight;
        // The screens opened over running work, as often as a few targets.
        constexpr int kOverWeight = 36;
        int pick = random.below(total + kOverWeight);
        if (pick >= total) {
            appendOver(random, keys);
            return;
        }
        for (const Target& t : kTargets) {
            if (pick < t.weight) {
                appendTarget(random, t, keys);
                appendWork(random, t, keys);
                return;
            }
            pick -= t.weight;
        }
        return;
    }
    const int side = random.below(3) == 0 ? Qt::Key_Left : Qt::Key_Right;
    for (int n = 1 + random.below(4); n > 0; --n)
        keys->append(side);
}


// A gesture's entry that is a step of the walk of its own: a key, a step
// that reads the screen, a look, a wait (the emulator's marks are not).
Action actionOf(int entry)
{
    if (entry >= 0)
        return {Action::Key, entry};
    if (entry == kHomeHere)
        return {Action::Home, 0};
    if (entry == kProcedureHere)
        return {Action::Procedure, 0};
    if (entry <= kAnswerHere && entry > kAnswerHere - kAnswerOrders)
        return {Action::Answer, kAnswerHere - entry};
    return entry <= kLookMark ? Action{Action::Look, kLookMark - entry} : Action{Action::Wait, -entry};
}

} // namespace

QList<Action> wayIn(int target, std::uint64_t seed)
{
    TSeededRandom random(seed);
    QList<int> keys;
    if (target >= 0 && target < kWorkBase) {
        appendTarget(random, kTargets[target], &keys);
    } else if (target >= kWorkBase && target < kAllTargets) {
        const int work = target < kOverBase ? target - kWorkBase : (target - kOverBase) / int(std::size(kOverEntries));
        appendKeys(random, kWorks[work].keys, &keys);
        keys.append(kLookMark - (kWorkBase + work));
        if (target >= kOverBase) {
            keys.append(Qt::Key_F11);
            for (int n = kOverEntries[(target - kOverBase) % int(std::size(kOverEntries))].row; n > 0; --n)
                keys.append(Qt::Key_Down);
            keys.append({Qt::Key_Return, -1500, kLookMark - target});
        }
    }
    QList<Action> walk;
    for (int entry : std::as_const(keys)) {
        if (entry != kPauseHere && entry != kKillHere)
            walk.append(actionOf(entry));
    }
    return walk;
}

QList<Action> generate(std::uint64_t seed, int steps)
{
    TSeededRandom random(seed);
    int total = 0;
    for (const WeightedKey& w : keyWeights())
        total += w.weight;
    Habits habits;
    for (int& rows : habits.rows)
        rows = random.below(7);
    habits.startsAtWork = random.below(2) == 0;
    QList<Action> walk;
    // The emulator's state as the walk leaves it, so that its steps come in
    // an order a workshop sees: a stopped line goes on, a dead module is
    // started again after a while. Its steps come between gestures.
    enum { Running, Paused, Down } state = Running;
    int due = 0;   // keys until the paused or stopped emulator goes on
    QList<int> gesture;   // keys left of the gesture under way
    // Whether an entry of a gesture presses keys: between gestures are the
    // entries after its last one.
    const auto pressesKeys = [](int entry) {
        return entry >= 0 || entry == kHomeHere || entry == kProcedureHere || (entry <= kAnswerHere && entry > kAnswerHere - kAnswerOrders);
    };
    for (int n = 0; n < steps; ++n) {
        if (state != Running && --due <= 0) {
            walk.append({state == Paused ? Action::Resume : Action::Start, 0});
            state = Running;
        } else if (state == Running && std::none_of(gesture.begin(), gesture.end(), pressesKeys)) {
            const int roll = random.below(1000);
            if (roll < 30) {
                walk.append({Action::Pause, 0});
                state = Paused;
                due = 1 + random.below(6);
            } else if (roll < 45) {
                walk.append({Action::Stop, 0});
                state = Down;
                due = 2 + random.below(12);
            } else if (roll < 60) {
                walk.append({Action::Kill, 0});
                state = Down;
                due = 2 + random.below(12);
            }
        }
        // A gesture's entries up to its next key, or the walker's step
        // that presses keys of its own (the way home, an answer): a wait
        // comes after its keys, so before the next key, and a walk neither
        // starts nor ends with one.
        for (;;) {
            if (gesture.isEmpty())
                appendGesture(random, habits, total, n == 0 && habits.startsAtWork, &gesture);
            const int entry = gesture.takeFirst();
            if (pressesKeys(entry)) {
                walk.append(actionOf(entry));
                break;
            }
            if (entry == kPauseHere || entry == kKillHere) {
                // Only on a module that runs: one step at a time.
                if (state == Running) {
                    walk.append({entry == kPauseHere ? Action::Pause : Action::Kill, 0});
                    state = entry == kPauseHere ? Paused : Down;
                    due = entry == kPauseHere ? 2 + random.below(5) : 3 + random.below(10);
                }
                continue;
            }
            walk.append(actionOf(entry));
        }
    }
    return walk;
}

std::uint64_t walkSeed(std::uint64_t seed, const QString& language)
{
    constexpr std::uint64_t kEnglishTurn = 0x5eed0e9e5eed0e9eULL;
    return language == QLatin1String("eng") ? seed ^ kEnglishTurn : seed;
}

QList<int> answerOrder(int order)
{
    static const int kOrders[kAnswerOrders][3] = {
        {Qt::Key_Escape, Qt::Key_F11, Qt::Key_Return}, {Qt::Key_Escape, Qt::Key_Return, Qt::Key_F11},
        {Qt::Key_F11, Qt::Key_Escape, Qt::Key_Return}, {Qt::Key_F11, Qt::Key_Return, Qt::Key_Escape},
        {Qt::Key_Return, Qt::Key_Escape, Qt::Key_F11}, {Qt::Key_Return, Qt::Key_F11, Qt::Key_Escape},
    };
    const int* keys = kOrders[std::clamp(order, 0, kAnswerOrders - 1)];
    return {keys[0], keys[1], keys[2]};
}

namespace {
// Where a written walk begins and ends: a walk may begin or end with a wait
// of its own (a shrunk walk cut after a wait that let a value show), which
// the script's waits round it must not swallow.
const QString kWalkBegins = QStringLiteral("# walk begins");
const QString kWalkEnds = QStringLiteral("# walk ends");
} // namespace

QString toScript(const QList<Action>& walk, const QStringList& header, const QStringList& tail)
{
    QStringList lines = header;
    lines << kWalkBegins;
    for (int n = 0; n < walk.size();) {
        const Action& a = walk.at(n);
        if (a.kind == Action::Wait) {
            lines << QStringLiteral("wait %1").arg(a.key);
            ++n;
            continue;
        }
        if (a.kind == Action::Look) {
            lines << QStringLiteral("# look %1").arg(targetName(a.key));
            ++n;
            continue;
        }
        if (a.kind == Action::Home || a.kind == Action::Answer || a.kind == Action::Procedure) {
            lines << (a.kind == Action::Home        ? QStringLiteral("# home")
                      : a.kind == Action::Procedure ? QStringLiteral("# procedure")
                                                    : QStringLiteral("# answer %1").arg(a.key));
            ++n;
            continue;
        }
        if (a.kind != Action::Key) {
            lines << QStringLiteral("# emulator %1").arg(emulatorStepName(a.kind));
            ++n;
            continue;
        }
        int count = 1;
        while (n + count < walk.size() && walk.at(n + count) == a)
            ++count;
        lines << (count == 1 ? QStringLiteral("key %1").arg(keyName(a.key))
                             : QStringLiteral("key %1 %2").arg(keyName(a.key)).arg(count));
        n += count;
    }
    lines << kWalkEnds;
    lines += tail;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool parseScript(const QString& text, QList<Action>* walk, QString* error)
{
    walk->clear();
    static const QRegularExpression emulator(QStringLiteral("^#\\s*emulator\\s+(\\w+)\\s*$"));
    static const QRegularExpression look(QStringLiteral("^#\\s*look\\s+(.+?)\\s*$"));
    static const QRegularExpression reading(QStringLiteral("^#\\s*(home|procedure|answer\\s+([0-5]))\\s*$"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // A script that marks its walk: the steps between the marks, as they are.
    int from = 0;
    int to = int(lines.size());
    bool marked = false;
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines.at(n).trimmed();
        if (line == kWalkBegins && !marked) {
            from = n + 1;
            marked = true;
        } else if (line == kWalkEnds && marked) {
            to = n;
            break;
        }
    }
    for (int n = from; n < to; ++n) {
        const QString line = lines.at(n).trimmed();
        const QRegularExpressionMatch read = reading.match(line);
        if (read.hasMatch()) {
            walk->append(read.captured(1) == QLatin1String("home")        ? Action{Action::Home, 0}
                         : read.captured(1) == QLatin1String("procedure") ? Action{Action::Procedure, 0}
                                                                          : Action{Action::Answer, read.captured(2).toInt()});
            continue;
        }
        const QRegularExpressionMatch seen = look.match(line);
        if (seen.hasMatch()) {
            const int target = targetOfName(seen.captured(1));
            if (target < 0) {
                *error = QStringLiteral("line %1: no target: %2").arg(n + 1).arg(line);
                return false;
            }
            walk->append({Action::Look, target});
            continue;
        }
        const QRegularExpressionMatch m = emulator.match(line);
        if (m.hasMatch()) {
            const auto it = emulatorSteps().constFind(m.captured(1).toLower());
            if (it == emulatorSteps().cend()) {
                *error = QStringLiteral("line %1: no emulator step: %2").arg(n + 1).arg(line);
                return false;
            }
            walk->append({it.value(), 0});
            continue;
        }
        const QStringList words = line.section(QLatin1Char('#'), 0, 0).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() == 2 && words.first() == QLatin1String("wait")) {
            bool ok = false;
            const int ms = words.at(1).toInt(&ok);
            if (ok && ms > 0)
                walk->append({Action::Wait, ms});
            continue;
        }
        if (words.isEmpty() || words.first() != QLatin1String("key"))
            continue;   // the tour's other steps: the walker has its own checks
        bool ok = words.size() == 2 || words.size() == 3;
        const int key = ok ? keyOfName(words.at(1)) : 0;
        const int count = words.size() == 3 ? words.at(2).toInt(&ok) : 1;
        if (!ok || key == 0 || count < 1) {
            *error = QStringLiteral("line %1: not a key step: %2").arg(n + 1).arg(line);
            return false;
        }
        for (int i = 0; i < count; ++i)
            walk->append({Action::Key, key});
    }
    if (marked)
        return true;
    // Otherwise the script's own waits, for the start and for its last shot.
    const auto isKey = [](const Action& a) { return a.kind == Action::Key; };
    const auto first = std::find_if(walk->begin(), walk->end(), isKey);
    const qsizetype head = first - walk->begin();
    const auto last = std::find_if(walk->rbegin(), walk->rend(), isKey);
    const qsizetype tail = last - walk->rbegin();
    QList<Action> kept;
    for (qsizetype n = 0; n < walk->size(); ++n) {
        const Action& a = walk->at(n);
        if (a.kind != Action::Wait || (n >= head && n < walk->size() - tail))
            kept.append(a);
    }
    *walk = kept;
    return true;
}

bool ruleIgnored(const QStringList& entries, const QString& rule, const QString& where)
{
    // A word's rule ("italian:prova") is also dropped by its rule's name.
    const QString name = rule.section(QLatin1Char(':'), 0, 0);
    return std::any_of(entries.begin(), entries.end(), [&](const QString& entry) {
        const QString named = entry.section(QLatin1Char('@'), 0, 0);
        const QString part = entry.section(QLatin1Char('@'), 1);
        return (named == rule || named == name) && (part.isEmpty() || where.contains(part));
    });
}

QString violationLine(const Violation& v)
{
    auto flat = [](QString s) { return s.replace(QLatin1Char('|'), QLatin1Char('/')).simplified(); };
    return QStringLiteral("explore: violation %1 %2 | %3 | %4").arg(v.step).arg(v.rule, flat(v.where), flat(v.detail));
}

bool parseViolationLine(const QString& line, Violation* v)
{
    static const QRegularExpression re(QStringLiteral("^explore: violation (-?\\d+) (\\S+) \\| (.*) \\| (.*)$"));
    const QRegularExpressionMatch m = re.match(line.trimmed());
    if (!m.hasMatch())
        return false;
    v->step = m.captured(1).toInt();
    v->rule = m.captured(2);
    v->where = m.captured(3).trimmed();
    v->detail = m.captured(4).trimmed();
    return true;
}

} // namespace explore
