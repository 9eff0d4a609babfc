/*
 * Names the screens a walk shows and tallies what the walks' logs say of them. While a walk runs,
 * TExplorerWalk passes its screen name and front form through tallyName() and prints the result.
 * addWalk() later reads such lines back by their prefixes and adds them to totals kept over all
 * walks added. Only the screen counts behind walkLine() start afresh with each walk, so walkLine()
 * has to be called before the next addWalk(). print() and answers() turn the totals into text and
 * change nothing.
 */
#include "explore/explorerreach.h"

#include "services/ttextbrowsermap.h"

#include <QFileInfo>
#include <QLabel>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

// These prefixes have to match, to the space, what TExplorerWalk prints: a line that matches none
// of them is passed over without a word.
const QString kScreenLine = QStringLiteral("explore: screen ");
const QString kBoxMark = QStringLiteral(" > ");
// "explore: way in <target> reached | <screen>" (or "missed").
const QString kWayInLine = QStringLiteral("explore: way in ");
// "explore: answer <key> | <dialog>", "explore: emulator <pause|kill> on a
// live link" (or "quiet"), "explore: unsettled <step> ...", "explore: step ".
const QString kAnswerLine = QStringLiteral("explore: answer ");
const QString kAimLine = QStringLiteral("explore: emulator ");
const QString kUnsettledLine = QStringLiteral("explore: unsettled ");
const QString kStepLine = QStringLiteral("explore: step ");

// The technical information's page browsers by the kind of page each shows.
struct TechnicalPage {
    const char* browser;
    const char* kind;
};
const TechnicalPage kTechnicalPages[] = {
    {"textBrowserDatiGen", "general data"}, {"textBrowserManut", "maintenance"}, {"textBrowserCinghie", "belts"},
    {"textBrowserSchemi", "wiring"},        {"textBrowserPelvamo", "repair"},    {"textBrowserDatiTpm", "TPMS"},
};

// The kind of technical page a form shows ("general data", "maintenance:
// step page": a page after the index, index1.htm on), empty when none of
// its page browsers shows.
QString technicalPageOf(QWidget* form)
{
    // Only the start is anchored: index1.htm and index10.htm are step pages, index.htm and
    // index0.htm are not.
    static const QRegularExpression stepPage(QStringLiteral("^index[1-9]\\d*\\.htm"));
    for (const TechnicalPage& p : kTechnicalPages) {
        // The first visible browser in the table's order decides; a hidden one is passed over even
        // if it still holds a page.
        auto* browser = form->findChild<TTextBrowserMap*>(QLatin1String(p.browser));
        if (!browser || !browser->isVisible())
            continue;
        // The anchor after # and the folder go first, so that a page's name is matched alone:
        // "x/index2.htm#a" gives "index2.htm".
        const QString shown = QFileInfo(browser->shownName().section(QLatin1Char('#'), 0, 0)).fileName();
        return QLatin1String(p.kind) + (stepPage.match(shown).hasMatch() ? QStringLiteral(": step page") : QString());
    }
    return QString();
}

// Most reached first; the same count by name.
QList<QPair<QString, int>> byCount(const QMap<QString, int>& counts)
{
    QList<QPair<QString, int>> list;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        list.append({it.key(), it.value()});
    // The map hands its entries over by name and the stable sort leaves ties in that order: A 2, B
    // 5, C 2 comes out as B, A, C.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return list;
}

} // namespace

QString TExplorerReach::tallyName(const QString& screenName, QWidget* form)
{
    if (!form)
        return screenName;
    // The box part is kept with its mark, since the technical name below replaces all that stands
    // before it.
    const int mark = int(screenName.indexOf(kBoxMark));
    const QString box = mark < 0 ? QString() : screenName.mid(mark);
    const QString page = technicalPageOf(form);
    if (!page.isEmpty())
        return QStringLiteral("technical pages: ") + page + box;
    static const QString roadTest = QStringLiteral("road test");
    if (screenName.startsWith(roadTest)) {
        // The road test's form runs the EOBD system's diagnosis too; its
        // heading names the system.
        const QList<QLabel*> labels = form->findChildren<QLabel*>();
        // Only a visible label counts: a hidden EOBD heading must not rename a plain road test.
        const bool eobd = std::any_of(labels.begin(), labels.end(), [](const QLabel* l) {
            return l->isVisible() && l->text().startsWith(QStringLiteral("EOBD"));
        });
        // Only the leading words are swapped: "road test: charts > Box" becomes "EOBD: charts >
        // Box".
        if (eobd)
            return QStringLiteral("EOBD") + screenName.mid(roadTest.size());
    }
    return screenName;
}

void TExplorerReach::addWalk(const QString& log)
{
    ++m_walks;
    m_lastWalk.clear();
    QSet<QString> screens;
    QSet<QString> boxes;
    QString lastScreen;
    const QStringList lines = log.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(kWayInLine)) {
            // "T reached | S" is cut to "T reached"; the last word is the outcome and what
            // precedes it, spaces included, is the target's name and the map's key.
            const QString said = line.mid(kWayInLine.size()).section(QStringLiteral(" | "), 0, 0).trimmed();
            const bool reached = said.endsWith(QStringLiteral(" reached"));
            WayIn& way = m_waysIn[said.left(said.lastIndexOf(QLatin1Char(' ')))];
            ++way.taken;
            way.reached += reached ? 1 : 0;
            continue;
        }
        if (line.startsWith(kAnswerLine)) {
            const QString said = line.mid(kAnswerLine.size());
            // Everything after the first " | " is the dialog, so a dialog whose own text holds
            // that mark stays whole.
            ++m_answers[said.section(QStringLiteral(" | "), 1).trimmed()][said.section(QStringLiteral(" | "), 0, 0).trimmed()];
            continue;
        }
        if (line.startsWith(kAimLine)) {
            ++m_aimed;
            // A pause or kill on a quiet link still counts in m_aimed, which is the total print()
            // sets this against.
            m_aimedLive += line.endsWith(QStringLiteral("on a live link")) ? 1 : 0;
            continue;
        }
        // A step that presses several keys logs a line for each, and each counts here. An
        // unsettled step has both lines, so it is counted in both totals.
        m_steps += line.startsWith(kStepLine) ? 1 : 0;
        m_unsettled += line.startsWith(kUnsettledLine) ? 1 : 0;
        if (!line.startsWith(kScreenLine))
            continue;
        const QString name = line.mid(kScreenLine.size()).trimmed();
        const int mark = int(name.indexOf(kBoxMark));
        const QString screen = mark < 0 ? name : name.left(mark);
        // A screen counts each time it comes to the front, not each time a
        // box over it comes and goes.
        if (screen != lastScreen) {
            ++m_screens[screen].times;
            ++m_lastWalk[screen];
            screens.insert(screen);
            lastScreen = screen;
        }
        if (mark >= 0) {
            // All that follows the first mark is one name: "A > B > C" counts the box "B > C", not
            // B and C apart.
            const QString box = name.mid(mark + kBoxMark.size());
            ++m_boxes[box].times;
            boxes.insert(box);
        }
    }
    // The sets hold each name once, so a screen met five times in this walk adds five to times but
    // one to walks.
    for (const QString& s : std::as_const(screens))
        ++m_screens[s].walks;
    for (const QString& b : std::as_const(boxes))
        ++m_boxes[b].walks;
}

QString TExplorerReach::answers() const
{
    QString text;
    for (auto it = m_answers.cbegin(); it != m_answers.cend(); ++it) {
        const QMap<QString, int>& keys = it.value();
        // TExplorerWalk::readAnswers() reads this back: it needs exactly three counts, in this
        // order, before the tab. A key never pressed gives 0, which keeps the count at three. The
        // dialog is filled in last, so that a percent sign and digit in its text are not taken for
        // a place to fill.
        text += QStringLiteral("%1 %2 %3\t%4\n")
                    .arg(keys.value(QStringLiteral("Escape")))
                    .arg(keys.value(QStringLiteral("F11")))
                    .arg(keys.value(QStringLiteral("Return")))
                    .arg(it.key());
    }
    return text;
}

QString TExplorerReach::walkLine() const
{
    QStringList parts;
    for (const auto& p : byCount(m_lastWalk))
        parts << QStringLiteral("%1 %2").arg(p.first).arg(p.second);
    return parts.join(QStringLiteral(", "));
}

void TExplorerReach::print(QTextStream& out) const
{
    const auto section = [&out, this](const char* title, const QMap<QString, Count>& counts) {
        // byCount() sorts plain numbers, so the times are copied out and the walks looked up again
        // by name.
        QMap<QString, int> times;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            times.insert(it.key(), it.value().times);
        out << "== explore: " << title << " in " << m_walks << " walks (times in front, walks)" << Qt::endl;
        for (const auto& p : byCount(times))
            out << QStringLiteral("   %1  %2").arg(p.second, 5).arg(counts.value(p.first).walks, 4) << "  " << p.first << Qt::endl;
    };
    section("screens reached", m_screens);
    section("boxes met", m_boxes);
    out << "== explore: ways in to a screen in " << m_walks << " walks (reached, taken)" << Qt::endl;
    for (auto it = m_waysIn.cbegin(); it != m_waysIn.cend(); ++it)
        out << QStringLiteral("   %1  %2").arg(it.value().reached, 5).arg(it.value().taken, 4) << "  " << it.key() << Qt::endl;
    out << "== explore: dialogs of runs answered in " << m_walks << " walks (Escape, F11, Return)" << Qt::endl;
    for (auto it = m_answers.cbegin(); it != m_answers.cend(); ++it) {
        const QMap<QString, int>& keys = it.value();
        out << QStringLiteral("   %1 %2 %3")
                   .arg(keys.value(QStringLiteral("Escape")), 4)
                   .arg(keys.value(QStringLiteral("F11")), 4)
                   .arg(keys.value(QStringLiteral("Return")), 4)
            << "  " << it.key() << Qt::endl;
    }
    // Read as a share: 3 of 4 means one pause or kill fell on a quiet link.
    out << "== explore: emulator pauses and kills on a live link: " << m_aimedLive << " of " << m_aimed << Qt::endl;
    out << "== explore: steps run to their time unsettled: " << m_unsettled << " of " << m_steps << Qt::endl;
}
