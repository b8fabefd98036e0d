#include "settings/ini_file.h"

#include <algorithm>

#include "concurrency/file_io.h"
#include "text/cutters.h"
#include "text/file_text.h"
#include "text/gbk.h"

namespace lanque {

namespace {

// A settings line is trimmed of spaces and tabs only.
constexpr std::string_view kIniBlanks = " \t";

// The first limit bytes of a value, never ending inside a two-byte character.
Text CutValue(const Text& value) {
    if (value.size() <= kIniValueLimit) {
        return value;
    }
    std::size_t end = 0;
    while (end < kIniValueLimit) {
        const std::size_t next = end + GbkCharLength(value, end);
        if (next > kIniValueLimit) {
            break;
        }
        end = next;
    }
    return value.substr(0, end);
}

// A section name as it reads back once written as "[name]". A name that ends in the lone first byte of a
// two-byte character ("[\xD7" cut off with no "]") would take that "]" for its second byte, and a name that
// ends in blanks would be trimmed: so the name ends after its last character that is neither.
std::string_view SectionName(std::string_view text) {
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = GbkCharLength(text, pos);
        const auto byte = static_cast<unsigned char>(text[pos]);
        const bool loneFirstByte = length == 1 && byte >= 0x81 && byte <= 0xFE;
        pos += length;
        if (!loneFirstByte && byte != ' ' && byte != '\t') {
            end = pos;
        }
    }
    return TrimAscii(text.substr(0, end), kIniBlanks);
}

}  // namespace

IniFile IniFile::Parse(std::string_view bytes) {
    IniFile ini;
    Section* current = nullptr;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        std::string_view line = bytes.substr(start, end - start);
        start = end + 1;  // the last line may lack its line break
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const std::string_view trimmed = TrimAscii(line, kIniBlanks);
        if (trimmed.starts_with('[')) {
            const std::size_t close = GbkFind(trimmed, "]");  // "]" may be a second byte
            const std::string_view name = trimmed.substr(1, close == kNoPos ? kNoPos : close - 1);
            current = &ini.SectionNamed(Text(SectionName(name)));
            continue;
        }
        if (current == nullptr) {
            ini.m_sections.push_back({.name = {}, .hasHeader = false, .lines = {}, .keys = {}});
            current = &ini.m_sections.back();
        }
        const std::size_t equals = trimmed.find('=');
        const std::string_view key = equals == std::string_view::npos
                                         ? std::string_view()
                                         : TrimAscii(trimmed.substr(0, equals), kIniBlanks);
        if (key.empty() || !current->hasHeader) {
            current->lines.push_back({{}, Text(line)});
        } else {
            current->keys.emplace(Text(key), current->lines.size());
            current->lines.push_back({Text(key), Text(TrimAscii(trimmed.substr(equals + 1), kIniBlanks))});
        }
    }
    return ini;
}

std::optional<IniFile> IniFile::Load(const std::filesystem::path& file) {
    const std::optional<Bytes> bytes = ReadWholeFile(file, kIniFileLimit);
    // A file the user wrote by hand may be UTF-8; it is read as the GBK the program writes.
    return bytes ? std::optional<IniFile>(Parse(FileTextAsGbk(*bytes))) : std::nullopt;
}

IniFile::Section& IniFile::SectionNamed(const Text& name) {
    auto found = m_sectionIndex.find(name);
    if (found != m_sectionIndex.end()) {
        return m_sections[found->second];
    }
    m_sectionIndex.emplace(name, m_sections.size());
    m_sections.push_back({.name = name, .hasHeader = true, .lines = {}, .keys = {}});
    return m_sections.back();
}

const IniFile::Line* IniFile::FindLine(const Text& section, const Text& key) const {
    auto found = m_sectionIndex.find(section);
    if (found == m_sectionIndex.end()) {
        return nullptr;
    }
    const Section& s = m_sections[found->second];
    auto line = s.keys.find(key);
    return line == s.keys.end() ? nullptr : &s.lines[line->second];
}

std::optional<Text> IniFile::Find(const Text& section, const Text& key) const {
    const Line* line = FindLine(section, key);
    return line ? std::optional<Text>(CutValue(line->value)) : std::nullopt;
}

Text IniFile::Get(const Text& section, const Text& key) const {
    return Find(section, key).value_or(Text());
}

void IniFile::Set(const Text& section, const Text& key, const Text& value) {
    Text oneLine = value;
    std::replace_if(
        oneLine.begin(), oneLine.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    Section& s = SectionNamed(section);
    auto found = s.keys.find(key);
    if (found != s.keys.end()) {
        s.lines[found->second].value = std::move(oneLine);
        return;
    }
    s.keys.emplace(key, s.lines.size());
    s.lines.push_back({key, std::move(oneLine)});
}

Bytes IniFile::Serialize() const {
    Bytes out;
    for (const Section& section : m_sections) {
        if (section.hasHeader) {
            out += "[" + section.name + "]\r\n";
        }
        for (const Line& line : section.lines) {
            if (!line.key.empty()) {
                out += line.key + "=";
            }
            out += line.value;
            out += kCrLf;
        }
    }
    return out;
}

bool IniFile::Save(const std::filesystem::path& file) const {
    return ReplaceFileContents(file, Serialize(), FileAccess::OwnerOnly);
}

}  // namespace lanque
