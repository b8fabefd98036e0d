#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "collect/engine_context.h"
#include "concurrency/critical_section.h"
#include "controls/control_board.h"
#include "text/date_time.h"
#include "text/text.h"

namespace lanque {

// The milliseconds PumpingSleep waits: amount × the unit's milliseconds. Unit none or 0: ms; 1: s;
// 2: min; 3: h; any other value is itself the milliseconds per unit. Never negative.
std::int64_t SleepMilliseconds(int amount, std::optional<std::int64_t> unit = {});
// Waits that long; on the GUI thread the window's events keep being processed meanwhile, elsewhere
// it simply sleeps. Returns true.
bool PumpingSleep(int amount, std::optional<std::int64_t> unit = {});

// The log box and its size limit: a box holding more than this many bytes is emptied before a line.
inline constexpr const char* kLogBox = "编辑框_日志";
inline constexpr std::size_t kLogLimitBytes = 3000;

// The activity log: one timestamped line per report, appended to the log box under the log lock, so
// that the length check, the clearing and the append of a line are one step and lines keep lock order.
// Writing goes to the control board only, never to the GUI thread, so a worker holding the lock never
// waits for the window.
class ActivityLog : public LogSink {
public:
    using Clock = std::function<DateTime()>;
    // Receives each line as written to the log box, with its time and without its line end.
    using LineSink = std::function<void(const Text& line)>;

    ActivityLog(ControlBoard& window, CriticalSection& logLock, Clock clock = &DateTime::Now);

    // Appends "HH:MM:SS=>>：" + message + "\r\n" to the log box.
    void LogLine(const Text& message) override;
    void AppendLogLine(ControlBoard& window, const Text& editBox, const Text& message);
    // Also hands every line of the log box to the sink, under the log lock and so in the lines' order:
    // a front end without a window writes them out.
    void SetLineSink(LineSink sink);

private:
    ControlBoard& m_window;
    CriticalSection& m_logLock;
    Clock m_clock;
    LineSink m_sink;
};

}  // namespace lanque
