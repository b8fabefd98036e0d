/*
 * Finds an article's publication date by trying its sources in a fixed order and keeping the first
 * that yields one. Meta values, `<time>` stamps and the text near the article all go through
 * `DateIn`; JSON-LD and the address use only the numeric pattern. `Formatted` checks every
 * candidate's ranges and turns it into "YYYY-MM-DD", and an empty string means "no date" at every
 * step. The regexes are function-local statics, so each is built once.
 */
#include "extract/publish_date.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <regex>

#include "text/utf8.h"

namespace lanque {

namespace {

// How much page text before and after the article's start a written date is looked for in.
constexpr std::size_t kTextWindow = 3000;

// Tried in this order: an earlier key wins whatever order the page's meta tags come in. All are
// lower-case, like the meta keys they are compared with.
constexpr std::string_view kDateKeys[] = {"article:published_time",
                                          "datepublished",
                                          "og:published_time",
                                          "pubdate",
                                          "publishdate",
                                          "publish-date",
                                          "publish_date",
                                          "article.published",
                                          "parsely-pub-date",
                                          "sailthru.date",
                                          "dc.date.issued",
                                          "dc.date",
                                          "dcterms.created",
                                          "dcterms.date",
                                          "date",
                                          "originalpublicationdate",
                                          "publication_date",
                                          "ptime"};

std::string Formatted(int year, int month, int day) {
    // Out-of-range parts give an empty string, which every caller reads as no date;
    // Formatted(2019, 11, 19) gives "2019-11-19".
    if (year < 1990 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31)
        return {};
    std::array<char, 16> out{};
    std::snprintf(out.data(), out.size(), "%04d-%02d-%02d", year, month, day);
    return out.data();
}

int MonthNumber(std::string name) {
    static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    for (std::size_t i = 0; i < std::size(kMonths); ++i) {
        // Matches by prefix of the lower-cased name, so "Sept", "September" and "sep" all give 9;
        // a name matching no month gives 0, which Formatted then rejects.
        if (name.starts_with(kMonths[i]))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

std::string NumericDate(std::string_view text) {
    // 2019-11-19, 2019/11/19, 2019.11.19, 2019年11月19日
    static const std::regex pattern(
        "((?:19|20)[0-9]{2})(?:-|/|\\.|\xE5\xB9\xB4)\\s?([0-9]{1,2})(?:-|/"
        "|\\.|\xE6\x9C\x88)\\s?([0-9]{1,2})(?![0-9])");
    std::match_results<std::string_view::const_iterator> match;
    // The lookahead stops a day from being cut out of a longer number: "2019-11-195" does not
    // match at all.
    if (!std::regex_search(text.begin(), text.end(), match, pattern))
        return {};
    // Only the first match is used: one out of range, such as 2019-13-01, gives empty and the
    // search does not go on.
    return Formatted(std::stoi(match[1].str()), std::stoi(match[2].str()), std::stoi(match[3].str()));
}

std::string WrittenDate(std::string_view text) {
    // Nov. 19, 2019 / November 19 2019 / 19 November 2019
    static const std::regex monthFirst(
        "\\b(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Sept|Oct|Nov|Dec)[a-z]*\\.?\\s+([0-9]{1,2})(?:st|nd|rd|th)?,"
        "?\\s+"
        "((?:19|20)[0-9]{2})\\b",
        std::regex::icase);
    static const std::regex dayFirst(
        "\\b([0-9]{1,2})\\s+(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Sept|Oct|Nov|Dec)[a-z]*\\.?,?\\s+((?:19|20)["
        "0-9]{2})\\b",
        std::regex::icase);
    std::match_results<std::string_view::const_iterator> first;
    std::match_results<std::string_view::const_iterator> second;
    const bool foundFirst = std::regex_search(text.begin(), text.end(), first, monthFirst);
    const bool foundSecond = std::regex_search(text.begin(), text.end(), second, dayFirst);
    // Both patterns search the whole text and the earlier match wins, month-first on a tie; in "19
    // Nov 2019, Dec. 1, 2019" the day-first match at 0 gives 2019-11-19.
    if (foundFirst && (!foundSecond || first.position(0) <= second.position(0)))
        return Formatted(std::stoi(first[3].str()), MonthNumber(first[1].str()), std::stoi(first[2].str()));
    if (foundSecond)
        return Formatted(std::stoi(second[3].str()), MonthNumber(second[2].str()),
                         std::stoi(second[1].str()));
    return {};
}

std::string LinkedDataDate(std::string_view json) {
    const std::size_t key = json.find("\"datePublished\"");
    // The 80 characters from the key's opening quote are searched, cut short at the end of the
    // text, which covers "datePublished": "2019-11-19T08:00:00Z"; no key gives empty.
    return key == std::string_view::npos ? std::string() : NumericDate(json.substr(key, 80));
}

// The page text around the article's start: the byline and dateline stand just above or below it.
std::string TextNear(const PageTree& tree, std::int32_t contentStart) {
    std::int32_t start = std::max(contentStart, 0);
    // An h1 before the content start moves the start back to it, so a dateline under the headline
    // falls in the forward text.
    if (!tree.headings.empty() && tree.headings.front() < start)
        start = tree.headings.front();
    std::string after;
    for (std::size_t i = static_cast<std::size_t>(start);
         i < tree.nodes.size() && after.size() < 2 * kTextWindow; ++i) {
        if (tree.nodes[i].tag == Tag::Text) {
            after.append(tree.TextOf(tree.nodes[i]));
            after += ' ';
        }
    }
    std::string before;
    for (std::int32_t i = start; i-- > 0 && before.size() < kTextWindow;) {
        const PageNode& node = tree.nodes[static_cast<std::size_t>(i)];
        if (node.tag == Tag::Text)
            before.insert(0, std::string(tree.TextOf(node)) + " ");
    }
    // Text from the start comes first, so a date at or below the start is found before one above
    // it.
    return after + " " + before;
}

}  // namespace

std::string DateIn(std::string_view text) {
    std::string numeric = NumericDate(text);
    std::string written = WrittenDate(text);
    // A numeric date wins over a written one, even one that stands earlier in the text.
    if (numeric.empty())
        return written;
    return numeric;
}

std::string FindPublishDate(const PageTree& tree, std::int32_t contentStart, std::string_view url) {
    // Keys drive the outer loop; a meta with the key but no readable date is passed over for the
    // next.
    for (const std::string_view key : kDateKeys) {
        for (const MetaValue& meta : tree.metas) {
            if (meta.key == key) {
                if (std::string date = DateIn(meta.content); !date.empty())
                    return date;
            }
        }
    }
    if (std::string date = LinkedDataDate(tree.linkedData); !date.empty())
        return date;
    for (const std::string& stamp : tree.timeStamps) {
        if (std::string date = DateIn(stamp); !date.empty())
            return date;
    }
    if (std::string date = DateIn(TextNear(tree, contentStart)); !date.empty())
        return date;
    // The address is searched for the numeric form only; slashes are among its separators, so
    // "/2019/11/19/" gives 2019-11-19.
    return NumericDate(url);
}

}  // namespace lanque
