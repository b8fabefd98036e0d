/*
 * Writes log lines through a given output function, each prefixed with the clock's time.
 */
#include "collect/line_log.h"

#include <utility>

namespace lanque {

Text TimedLogLine(const DateTime& time, const Text& message) {
    return FormatTime(time, 2) + "=>>：" + message;
}

LineLog::LineLog(Output output, Clock clock) : m_output(std::move(output)), m_clock(std::move(clock)) {}

void LineLog::LogLine(const Text& message) {
    // Serializes writers so lines stay whole and in order.
    std::lock_guard lock(m_mutex);
    m_output(TimedLogLine(m_clock(), message));
}

}  // namespace lanque
