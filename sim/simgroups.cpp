// Groups of the group choice: the module polls its parameters and states in
// groups, one active at a time. A group-choice activation asks the tester
// for a group number digit by digit (the goals group and nogroup of a
// step); a group the module offers replaces the lists it reports.

#include "sim/modulesim.h"

#include <QMutexLocker>

namespace {

// Reads decimal and 0x codes: "0x1F, 12" gives 31 and 12. Empty parts are skipped, so an empty
// text is a valid empty list. On failure `out` keeps the codes read so far and must not be used.
bool codeList(const QString& text, QList<int>& out)
{
    out.clear();
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const QString t = part.trimmed();
        const int code = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toInt(&ok, 16)
                                                                                 : t.toInt(&ok, 10);
        if (!ok || code < 0)
            return false;
        out.append(code);
    }
    return true;
}

// The result follows the order of `codes`, not of the pool: codes 3,1,3 give items 3, 1, 3. A code
// the pool lacks is dropped silently, and of pool items with equal codes the first is taken.
template <typename T>
QList<T> pick(const QList<T>& pool, const QList<int>& codes)
{
    QList<T> out;
    for (int code : codes) {
        for (const T& item : pool) {
            if (item.code == code) {
                out.append(item);
                break;
            }
        }
    }
    return out;
}

} // namespace

bool TSimScenario::parseGroupKey(const QString& key, const QString& value, TSimScenario& s, QString* why)
{
    if (key == QLatin1String("count")) {
        bool ok = false;
        const int n = value.trimmed().toInt(&ok, 10);
        // The upper limit is the largest number of seven digits, the most that askedGroup reads.
        if (!ok || n < 0 || n > 9999999) {
            *why = QStringLiteral("count is the number of groups offered");
            return false;
        }
        s.groupCount = n;
        return true;
    }
    if (key != QLatin1String("group")) {
        *why = QStringLiteral("unknown key %1 ([groups] has count= and group= lines)").arg(key);
        return false;
    }
    TSimGroup g;
    for (const QString& field : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = field.indexOf(QLatin1Char('='));
        const QString name = field.left(eq).trimmed().toLower();
        QList<int> codes;
        // A field without '=' gives -1 and one without a name gives 0; both are refused before the
        // codes are read.
        if (eq <= 0 || !codeList(field.mid(eq + 1), codes)) {
            *why = QStringLiteral("a group is parameters=codes; states=codes");
            return false;
        }
        if (name == QLatin1String("parameters")) {
            g.parameterCodes = codes;
        } else if (name == QLatin1String("states")) {
            g.stateCodes = codes;
        } else {
            *why = QStringLiteral("a group is parameters=codes; states=codes");
            return false;
        }
    }
    s.groups.append(g);
    // Group lines raise the count but never lower it: count=5 and then two group lines leave 5, so
    // groups 3 to 5 are offered without lists of their own.
    s.groupCount = qMax(s.groupCount, static_cast<int>(s.groups.size()));
    return true;
}

QString TSimScenario::groupsFormatHelp()
{
    return QStringLiteral(
        "  [groups]      count=N   groups offered by a group choice (default: the group lines)\n"
        "                group=parameters=codes; states=codes   one line per group from 1, its\n"
        "                lists taken in that order from [parameters] and [states]; a group chosen\n"
        "                with the goal group of an [activation N] step replaces the lists reported\n");
}

// Gives -1 while no step is active or too few digits have come. Only the last digits count: with
// an entry length of 3, the answers 9, 0, 1, 2 give group 12.
int TModuleSimulator::askedGroup() const
{
    const TSimActivationStep* step = currentActivationStep();
    if (!step)
        return -1;
    const int digits = qBound(1, static_cast<int>(step->message.entryLength), 7);
    if (stepAnswers.size() < digits)
        return -1;
    int group = 0;
    // Answers outside 0 to 9 are clamped, which with at most seven digits keeps the sum well
    // inside an int.
    for (int i = stepAnswers.size() - digits; i < stepAnswers.size(); ++i)
        group = group * 10 + qBound(0, stepAnswers.at(i), 9);
    return group;
}

bool TModuleSimulator::groupOffered(int group) const
{
    return group >= 1 && group <= sc.groupCount;
}

void TModuleSimulator::switchGroup(int group)
{
    if (!groupOffered(group))
        return;
    // The full lists are saved once, before the first switch replaces them. Without this, a second
    // group could pick only from what the first had left.
    if (!groupPoolKept) {
        groupPoolParameters = sc.parameters;
        groupPoolStates = sc.states;
        groupPoolKept = true;
    }
    // Groups count from 1, the list from 0. A group offered without a line leaves the lists as the
    // previous switch set them and changes only the active number.
    if (group <= sc.groups.size()) {
        const TSimGroup& g = sc.groups.at(group - 1);
        sc.parameters = pick(groupPoolParameters, g.parameterCodes);
        sc.states = pick(groupPoolStates, g.stateCodes);
    }
    polledGroup = group;
}

int TModuleSimulator::activeGroup() const
{
    QMutexLocker lock(&mutex);
    return polledGroup;
}
