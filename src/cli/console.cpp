/*
 * Serializes all writes to standard output and standard error behind one mutex. It clears the
 * progress line before each written line and redraws it afterwards, so no line lands inside it.
 */
#include "cli/console.h"

#include <cstdio>

#include <unistd.h>

#include "text/encodings.h"

namespace lanque {

namespace {

// A carriage return to column one, then the escape that erases to the end of the line.
constexpr const char* kClearLine = "\r\033[K";

// The GBK line as UTF-8 with "\n" line ends.
std::string Utf8Line(const Text& line) {
    std::string text = GbkToUtf8(line);
    std::string out;
    out.reserve(text.size() + 1);
    // Only a "\r" directly before "\n" is dropped: "a\r\nb" becomes "a\nb\n", and a lone "\r"
    // stays.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += text[i];
    }
    return out + "\n";
}

}  // namespace

Console::Console() : m_terminal(isatty(STDERR_FILENO) == 1) {}

void Console::ClearProgress() {
    if (m_terminal && !m_progress.empty()) {
        std::fputs(kClearLine, stderr);
    }
}

void Console::DrawProgress() {
    if (m_terminal && !m_progress.empty()) {
        std::fputs(m_progress.c_str(), stderr);
        std::fflush(stderr);
    }
}

void Console::Line(const Text& line) {
    WriteLine(stdout, line);
}

void Console::Note(const Text& note) {
    WriteLine(stderr, note);
}

void Console::WriteLine(FILE* stream, const Text& line) {
    std::lock_guard hold(m_mutex);
    ClearProgress();
    // Flushing stderr first makes the clear reach the terminal before the standard output text
    // does.
    std::fflush(stderr);
    const std::string text = Utf8Line(line);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    DrawProgress();
}

void Console::Progress(const Text& progress) {
    std::lock_guard hold(m_mutex);
    if (!m_terminal) {
        return;
    }
    ClearProgress();
    m_progress = GbkToUtf8(progress);
    DrawProgress();
}

void Console::EndProgress() {
    std::lock_guard hold(m_mutex);
    ClearProgress();
    std::fflush(stderr);
    m_progress.clear();
}

}  // namespace lanque
