#include "explore/explorerreach.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

const QString kScreenLine = QStringLiteral("explore: screen ");
const QString kBoxMark = QStringLiteral(" > ");

// Most reached first; the same count by name.
QList<QPair<QString, int>> byCount(const QMap<QString, int>& counts)
{
    QList<QPair<QString, int>> list;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        list.append({it.key(), it.value()});
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return list;
}

} // namespace

void TExplorerReach::addWalk(const QString& log)
{
    ++m_walks;
    m_lastWalk.clear();
    QSet<QString> screens;
    QSet<QString> boxes;
    QString lastScreen;
    const QStringList lines = log.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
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
            const QString box = name.mid(mark + kBoxMark.size());
            ++m_boxes[box].times;
            boxes.insert(box);
        }
    }
    for (const QString& s : std::as_const(screens))
        ++m_screens[s].walks;
    for (const QString& b : std::as_const(boxes))
        ++m_boxes[b].walks;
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
        QMap<QString, int> times;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            times.insert(it.key(), it.value().times);
        out << "== explore: " << title << " in " << m_walks << " walks (times in front, walks)" << Qt::endl;
        for (const auto& p : byCount(times))
            out << QStringLiteral("   %1  %2").arg(p.second, 5).arg(counts.value(p.first).walks, 4) << "  " << p.first << Qt::endl;
    };
    section("screens reached", m_screens);
    section("boxes met", m_boxes);
}
