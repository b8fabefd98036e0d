#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/text.h"

namespace lanque {

// At most this many bytes of a value are read back; longer stored values come back cut.
inline constexpr std::size_t kIniValueLimit = 10239;
// A profile file larger than this is not read.
inline constexpr std::size_t kIniFileLimit = std::size_t{16} << 20;

// A profile file: GBK text of "[section]" lines, each followed by its "key=value" lines, "\r\n"
// between lines (a lone "\n" is read as one too). Sections and keys match exactly; the first of
// repeated ones counts. Blanks around keys and values are not kept. Lines that are neither (comments,
// blank lines) are kept as they are. Bytes of any kind are read without failing: a line without "="
// is no entry, and a last line without its line break is read as any other.
class IniFile {
public:
    static IniFile Parse(std::string_view bytes);
    // The file's entries; nothing when the file is missing, unreadable or too large.
    static std::optional<IniFile> Load(const std::filesystem::path& file);

    // The value; nothing when the section or the key is missing.
    std::optional<Text> Find(const Text& section, const Text& key) const;
    // The value; empty when the section or the key is missing.
    Text Get(const Text& section, const Text& key) const;
    // Replaces the value, or adds the key (and the section) at its end. A line break inside the value
    // becomes a blank, so that the value stays on its line.
    void Set(const Text& section, const Text& key, const Text& value);

    Bytes Serialize() const;
    // Replaces the file in one step, readable by its owner only. False when it could not be written.
    bool Save(const std::filesystem::path& file) const;

private:
    struct Line {
        Text key;    // empty for a line that is no entry
        Text value;  // the value, or the whole line when it is no entry
    };
    struct Section {
        Text name;
        bool hasHeader = true;  // false for the lines before the first section line
        std::vector<Line> lines;
        std::unordered_map<Text, std::size_t> keys;  // the first line of each key
    };

    Section& SectionNamed(const Text& name);
    const Line* FindLine(const Text& section, const Text& key) const;

    std::vector<Section> m_sections;
    std::unordered_map<Text, std::size_t> m_sectionIndex;  // the first section of each name
};

}  // namespace lanque
