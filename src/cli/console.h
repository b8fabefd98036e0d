#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "text/text.h"

namespace lanque {

// The collector's standard output and standard error, all of it UTF-8: the activity log's lines on
// standard output, notes on standard error, and, when standard error is a terminal, one progress line there
// that is redrawn in place and cleared before any other line is written, so lines never tear it.
class Console {
public:
    Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    bool ShowsProgress() const { return m_terminal; }
    // A log line (GBK, line breaks inside as "\r\n"), written to standard output.
    void Line(const Text& line);
    // A note (GBK) on a line of its own on standard error.
    void Note(const Text& note);
    // Replaces the progress line (GBK); nothing when standard error is no terminal.
    void Progress(const Text& progress);
    // Clears the progress line for good.
    void EndProgress();

private:
    void WriteLine(FILE* stream, const Text& line);
    void ClearProgress();
    void DrawProgress();

    std::mutex m_mutex;
    const bool m_terminal;
    std::string m_progress;  // UTF-8
};

}  // namespace lanque
