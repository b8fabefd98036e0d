#pragma once

#include <functional>
#include <mutex>

#include "collect/engine_context.h"
#include "text/date_time.h"
#include "text/text.h"

namespace lanque {

// A log line as every log shows it: "HH:MM:SS=>>：" and the message.
Text TimedLogLine(const DateTime& time, const Text& message);

// A log without a window: each line, with its time, handed to a function one at a time and in the order
// the lines were written (a console, a file, a test's record).
class LineLog final : public LogSink {
public:
    using Clock = std::function<DateTime()>;
    using Output = std::function<void(const Text& line)>;

    explicit LineLog(Output output, Clock clock = &DateTime::Now);

    void LogLine(const Text& message) override;

private:
    std::mutex m_mutex;
    const Output m_output;
    const Clock m_clock;
};

}  // namespace lanque
