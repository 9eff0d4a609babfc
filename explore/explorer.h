#pragma once
// The random key walker (testerui-explore, `make explore`): walks of keypad
// keys chosen by a seed, played on the real main window of a demo
// installation against the module emulator, with the emulator paused,
// stopped, killed and started again between keys. After every step it looks
// at what must always hold (TExplorer::check... below); the first thing that
// does not is the walk's violation, and the driver shrinks the walk to the
// shortest one it finds that still shows it.
//
// A walk is written in the tour's script format (shell/tourplayer.h), so
// `testerui-tour` replays it: one `key <name>` line a key, a wait as the
// tour's `wait <ms>`, the emulator's steps as `# emulator
// <pause|resume|stop|kill|start>` lines, which the tour skips and the
// walker plays, and the look at the end of a way in to a screen as a
// `# look <target>` line. Two steps read the screen in front and press
// what it asks for: the way home (`# home`: the function menu's Inizio, the
// questions it brings answered, until the start form is in front on its
// first row) and a run's answer (`# answer <order>`: the box or step in
// front answered by the key of Escape, F11 and Return it has had least),
// and the way to a run's manual procedure (`# procedure`: the run's boxes
// answered and waited through until the page of its manual step is in
// front with no box over it, where F11 opens the function menu).
// The tour skips them: a written walk with them replays under the walker.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace explore {

struct Action {
    // Wait: the mechanic waits (a load, a link) before the next key; the
    // tour's `wait <ms>` line.
    // Look: the walker notes whether the way in to a target screen (key:
    // its index, targetName()) led to it; a `# look <target>` line, which
    // the tour skips.
    // Home: the way home, read from the screen (keys until the start form).
    // Answer: a key for the dialog in front (key: the order in which Escape,
    // F11 and Return come when it has had them as often, 0..5).
    // Procedure: the run's boxes answered until its manual procedure's page
    // is in front, no box over it (keys and waits, bounded).
    enum Kind { Key, Pause, Resume, Stop, Kill, Start, Wait, Look, Home, Answer, Procedure };
    Kind kind = Key;
    int key = 0;   // Qt key code of a Key, milliseconds of a Wait, target of a Look, order of an Answer
    bool operator==(const Action& o) const { return kind == o.kind && key == o.key; }
};

// What a walk broke: the step after which it showed (0-based index into
// the walk's actions; -1 before the first), the rule, where on the screen
// (a widget path) and what was seen.
struct Violation {
    int step = -1;
    QString rule;     // key, gap, wait, marker, italian:<word>, stuck, index, behind, crash, hang,
                      // home, usbcopy, filed, stop, runend, boxleft, wayout, prepare, menu, stuckscreen
    QString where;
    QString detail;
    bool isNone() const { return rule.isEmpty(); }
    // Two runs show the same fault when rule and place agree.
    QString signature() const { return rule + QLatin1Char(' ') + where; }
};

// The keys the walker presses and how often, by the keypad's use: the
// arrows and Return most, Escape, the function menu's F11, the other
// function keys of the forms.
struct WeightedKey {
    int key;
    int weight;
};
const QList<WeightedKey>& keyWeights();
// The tour's name of a key ("Down", "Return", "Escape", "F11"), and back (0: none).
QString keyName(int key);
int keyOfName(const QString& name);

// The screens the walks' ways in lead to (explorer.cpp, its table of
// targets): a target's name by its index (empty: none), its index by its
// name (-1: none), and whether a screen, as the tally names it, is the one
// its way in leads to (a target with no screen of its own, the USB copy,
// the switch-off, is reached by any).
QString targetName(int target);
int targetOfName(const QString& name);
bool targetReached(int target, const QString& screen);

// A target's way in alone, its rows drawn by the seed: the steps a walk
// plays to it from wherever it stands, the look at its end (for a screen
// opened over work: the work's way in and look, then the function menu's
// entry and its look). Empty for no target.
QList<Action> wayIn(int target, std::uint64_t seed);

// The walk of a seed: `steps` keys with the emulator's steps among them.
// It depends on the seed alone (the driver turns the seed of a walk in
// English, so that each language plays keys of its own).
QList<Action> generate(std::uint64_t seed, int steps);
// The seed a walk's keys are drawn from in a language: the seed itself in
// Italian, turned by a constant in English, so that the two walks of a
// seed play keys of their own.
std::uint64_t walkSeed(std::uint64_t seed, const QString& language);
// The three keys an answer gives, in its order (0..5).
QList<int> answerOrder(int order);

// The walk as a tour script; `header` lines come first (comments,
// `words`), `tail` lines last (the shot that shows the finding).
QString toScript(const QList<Action>& walk, const QStringList& header, const QStringList& tail);
// Reads a walk back from a tour script: key lines (a count repeats the key),
// wait lines, emulator comment lines; every other tour step is skipped. A
// script toScript wrote marks its walk ("# walk begins", "# walk ends"):
// the steps between the marks are the walk, waits at its ends included. In
// a script without the marks the waits before the first key and after the
// last are the script's start and end. False with the line that is no step.
bool parseScript(const QString& text, QList<Action>* walk, QString* error);

// Whether --ignore's entries drop a finding: an entry names a rule
// exactly ("box", "italian", or one word's "italian:prova"), or "rule@part",
// the rule at widgets or screens whose path holds the part (a fault known,
// to walk past it). An entry is never the start of a rule's name: "b"
// drops neither "box" nor "behind".
bool ruleIgnored(const QStringList& entries, const QString& rule, const QString& where);

// A line of the child's report and back: "explore: violation <step> <rule> | <where> | <detail>".
QString violationLine(const Violation& v);
bool parseViolationLine(const QString& line, Violation* v);

} // namespace explore
