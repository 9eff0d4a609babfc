#pragma once
// The longest gap between the ticks of a 10 ms timer on the GUI thread while
// it lives: how long the event loop was held by whatever ran meanwhile. The
// tests print it as a figure; what they assert is that the call returned
// before its answer, which no load on the machine can change.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

class TGuiGapProbe
{
public:
    TGuiGapProbe()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceTick.restart());
        });
        m_sinceTick.start();
        m_timer.start();
    }
    // Also counts the time since the last tick, in case the loop is held now.
    qint64 longestMs() const { return std::max(m_longest, m_sinceTick.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};
