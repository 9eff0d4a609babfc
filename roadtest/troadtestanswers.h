#pragma once
// Whether the module answered between two acquisition ticks. The module
// thread counts the communication steps the module answered; a tick that
// finds the count where the last tick left it reads values nobody refreshed
// (a module stopped or a line gone quiet), and records nothing: the ticks
// so missed are handed to the next sample as the gap before it.

#include <QtGlobal>

#include <algorithm>
#include <cstdint>

class RoadTestAnswerWatch
{
public:
    // A new acquisition: the next look takes what the module holds.
    void restart()
    {
        m_mark = -1;
        m_missed = 0;
        m_heldTicks = 0;
        m_held = false;
    }

    // The ticks stopped at `now` for a box; resume() counts the time they
    // stayed stopped as ticks missed, a gap before the next sample as a
    // silent module's is (the recording did not see those seconds).
    void hold(qint64 now)
    {
        if (m_held)
            return;
        m_held = true;
        m_heldAt = now;
    }
    bool holding() const { return m_held; }
    void resume(qint64 now, int period)
    {
        if (!m_held)
            return;
        m_held = false;
        if (period > 0 && now > m_heldAt)
            m_heldTicks += std::uint32_t(std::min<qint64>((now - m_heldAt) / period, qint64(1) << 20));
    }

    // One tick's look at the module's answered steps, at `now` on the
    // form's clock: true when the values are the module's answer since the
    // last look. A look sooner than half a period after the last one (a
    // sample taken outside the tick) cannot tell, and takes the values.
    bool look(int answered, qint64 now, int period)
    {
        if (m_mark < 0 || answered != m_mark) {
            m_mark = answered;
            m_lookAt = now;
            return true;
        }
        if (now - m_lookAt < period / 2)
            return true;
        m_lookAt = now;
        ++m_missed;
        return false;
    }

    // Ticks missed since the last sample, the module's and a box's.
    std::uint32_t missed() const { return m_missed + m_heldTicks; }
    // The same, handed to the sample that ends the gap.
    std::uint32_t takeMissed()
    {
        const std::uint32_t missed = m_missed + m_heldTicks;
        m_missed = 0;
        m_heldTicks = 0;
        return missed;
    }
    // The module counts as silent, for the screen, once two ticks went by
    // without an answer, or one did and its last step failed: a single
    // slow step is no silence worth a word.
    bool silent(int failedInARow) const { return m_missed >= 2 || (m_missed >= 1 && failedInARow > 0); }

private:
    int m_mark = -1;
    qint64 m_lookAt = 0;
    std::uint32_t m_missed = 0;
    // Ticks a box held the sampling for: time, not the module's silence.
    std::uint32_t m_heldTicks = 0;
    bool m_held = false;
    qint64 m_heldAt = 0;
};
