/*
 * Holds the program's timed waits and its activity log. SleepMilliseconds turns an amount and a
 * unit into milliseconds, capping at the int64 range and clamping to zero. PumpingSleep waits that
 * long, pumping window messages in short slices when called on the GUI thread. ActivityLog writes
 * timestamped lines into the log box under the shared log lock, and can pass each log-box line to
 * a sink set through SetLineSink.
 */
#include "app/activity_log.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include "collect/line_log.h"
#include "concurrency/message_pump.h"

namespace lanque {

namespace {

// The longest gap between two pumps on the GUI thread.
constexpr std::chrono::milliseconds kPumpSlice{5};

}  // namespace

// For example, amount 2 with unit 2 gives 120000, unit 7 means 7 ms per unit, and amount −3 clamps
// to 0.
std::int64_t SleepMilliseconds(int amount, std::optional<std::int64_t> unit) {
    std::int64_t perUnit;
    switch (unit.value_or(0)) {
        case 0:
            perUnit = 1;
            break;
        case 1:
            perUnit = 1000;
            break;
        case 2:
            perUnit = 60000;
            break;
        case 3:
            perUnit = 3600000;
            break;
        default:
            perUnit = *unit;
    }
    std::int64_t total = 0;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(amount), perUnit, &total)) {
        // On overflow, opposite signs would give a negative product, so the result is 0; otherwise
        // it is capped at the int64 maximum.
        total = (amount < 0) != (perUnit < 0) ? 0 : std::numeric_limits<std::int64_t>::max();
    }
    return std::max<std::int64_t>(total, 0);
}

bool PumpingSleep(int amount, std::optional<std::int64_t> unit) {
    const auto wait = std::chrono::milliseconds(SleepMilliseconds(amount, unit));
    if (!IsGuiThread()) {
        std::this_thread::sleep_for(wait);
        return true;
    }
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Pumping comes before the time check, so even a zero wait processes pending messages
        // once.
        PumpMessages();
        const auto passed = std::chrono::steady_clock::now() - start;
        if (passed >= wait) {
            return true;
        }
        // The last slice is cut to the time left, so the wait does not overshoot by a whole slice.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kPumpSlice, wait - passed));
    }
}

ActivityLog::ActivityLog(ControlBoard& window, CriticalSection& logLock, Clock clock)
    : m_window(window), m_logLock(logLock), m_clock(clock ? std::move(clock) : Clock(&DateTime::Now)) {}

void ActivityLog::LogLine(const Text& message) {
    AppendLogLine(m_window, kLogBox, message);
}

// The lock covers the length check, the clearing, the append and the sink call. The size is
// checked before appending, so a box may exceed the limit by one line. Only lines for kLogBox go
// to the sink, without the "\r\n".
void ActivityLog::AppendLogLine(ControlBoard& window, const Text& editBox, const Text& message) {
    std::lock_guard lock(m_logLock);
    if (window.TextLength(editBox) > kLogLimitBytes) {
        window.SetText(editBox, "");
    }
    const Text line = TimedLogLine(m_clock(), message);
    window.AppendText(editBox, line + "\r\n");
    if (m_sink && editBox == kLogBox) {
        m_sink(line);
    }
}

// Taking the same lock means no line is in the middle of delivery while the sink is replaced.
void ActivityLog::SetLineSink(LineSink sink) {
    std::lock_guard lock(m_logLock);
    m_sink = std::move(sink);
}

}  // namespace lanque
