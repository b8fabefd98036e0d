// Near-copy fingerprints on copies made from the shared page sets (en/ and zh/): each page is extracted,
// then four copies of it are made and extracted in turn — the body in another site's page (navigation, side
// column, comments, footer), with a sentence added, with a sentence taken out, and under another title — and
// each copy's fingerprint is compared with its original's as the store compares them (a band in common,
// then the resemblance). Counters: caught (the share of copies taken for copies), false_pairs (pairs of
// different pages taken for copies), and the same for a 64-bit SimHash within 3 bits, for comparison. Then
// the time one fingerprint takes. The sets are read from $LANQUE_EXTRACTION_DATA (default: shared/extraction
// beside the project).
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "extract/article_extractor.h"
#include "extract/near_copy.h"
#include "extraction_pages.h"
#include "text/utf8.h"

namespace lanque {
namespace {

std::vector<std::string> Split(const std::string& text, std::string_view separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos;
         start = end + separator.size())
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    return out;
}

// Another site's page around a title and body (paragraphs separated by blank lines).
std::string RepostPage(const std::string& title, const std::string& body) {
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + Escaped(title) +
                       " - Daily Repost</title></head><body><div id=\"header\"><ul class=\"nav\">";
    for (const char* section : {"Home", "World", "Business", "Tech", "Sports", "Opinion", "Video"})
        page += std::string("<li><a href=\"/") + section + "\">" + section + "</a></li>";
    page +=
        "</ul></div><div class=\"share\"><a href=\"#\">Share</a> <a href=\"#\">Tweet</a></div>"
        "<div class=\"main\"><div class=\"post\"><h1>" +
        Escaped(title) + "</h1><div class=\"post-body\">";
    for (const std::string& paragraph : Split(body, "\n\n"))
        page += "<p>" + Escaped(paragraph) + "</p>";
    page += "</div></div><div class=\"sidebar\"><h3>Most read</h3><ul>";
    for (int i = 0; i < 8; ++i)
        page += "<li><a href=\"/story/" + std::to_string(i) + "\">Another story number " + std::to_string(i) +
                " that people read today</a></li>";
    page += "</ul></div><div id=\"comments\"><h3>Comments</h3>";
    for (int i = 0; i < 4; ++i)
        page += "<div class=\"comment\"><a href=\"/u/" + std::to_string(i) + "\">reader" + std::to_string(i) +
                "</a><p>Thanks for sharing, a good read.</p></div>";
    return page +
           "</div></div><div class=\"footer\">Copyright 2026 Daily Repost. All rights reserved.</div>"
           "</body></html>";
}

// The body with a sentence added to its middle paragraph, or its middle paragraph's first sentence taken
// out (a paragraph of one sentence goes as a whole).
std::string WithSentence(const std::string& body, bool add) {
    std::vector<std::string> paragraphs = Split(body, "\n\n");
    std::string& middle = paragraphs[paragraphs.size() / 2];
    if (add) {
        middle +=
            " This sentence was added by the site that copied the article. "
            "\xE8\xBD\xAC\xE8\xBD\xBD\xE8\x80\x85\xE5\x8A\xA0\xE4\xBA\x86\xE8\xBF\x99\xE5\x8F\xA5\xE8\xAF\x9D"
            "\xE3\x80\x82";
    } else {
        std::size_t end = middle.find("\xE3\x80\x82");  // 。
        std::size_t cut = end == std::string::npos ? std::string::npos : end + 3;
        if (cut == std::string::npos && (end = middle.find(". ")) != std::string::npos)
            cut = end + 2;
        middle = cut == std::string::npos || cut >= middle.size() ? std::string() : middle.substr(cut);
    }
    std::string joined;
    for (const std::string& paragraph : paragraphs)
        if (!paragraph.empty())
            joined += (joined.empty() ? "" : "\n\n") + paragraph;
    return joined;
}

ExtractedArticle Extract(std::string_view page) {
    return ExtractPageArticle({page, "", ""}, TextEncoding::Utf8);
}

// SimHash for comparison: one 64-bit value over the same tokens' shingles of four, copies within 3 bits.
std::uint64_t SimHash(const std::string& text) {
    std::vector<std::string> tokens;
    std::string word;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = NextCodePoint(text, pos);
        const bool letter = c < 0x80 ? std::isalnum(static_cast<int>(c)) != 0 : c > 0xBF && c < 0x2000;
        if (letter && !IsCjk(c)) {
            word += c < 0x80 ? std::string(1, static_cast<char>(std::tolower(static_cast<int>(c))))
                             : text.substr(start, pos - start);
            continue;
        }
        if (!word.empty())
            tokens.push_back(word);
        word.clear();
        if (IsCjk(c))
            tokens.push_back(text.substr(start, pos - start));
    }
    if (!word.empty())
        tokens.push_back(word);
    std::array<long, 64> weights{};
    for (std::size_t i = 0; i + 4 <= std::max<std::size_t>(tokens.size(), 4); ++i) {
        std::string shingle;
        for (std::size_t k = i; k < std::min(tokens.size(), i + 4); ++k)
            shingle += tokens[k] + " ";
        std::uint64_t hash = std::hash<std::string>{}(shingle)*0xBF58476D1CE4E5B9ULL;
        hash ^= hash >> 31;
        for (int bit = 0; bit < 64; ++bit)
            weights[bit] += (hash >> bit) & 1 ? 1 : -1;
    }
    std::uint64_t value = 0;
    for (int bit = 0; bit < 64; ++bit)
        value |= weights[bit] > 0 ? std::uint64_t{1} << bit : 0;
    return value;
}

constexpr int kSimHashBits = 3;

// Found the way the store finds it: a band key in common, then a resemblance of at least one half.
bool Found(const BodyFingerprint& stored, const BodyFingerprint& copy) {
    const std::vector<std::string> a = FingerprintBandKeys(stored);
    const std::vector<std::string> b = FingerprintBandKeys(copy);
    for (std::size_t band = 0; band < a.size(); ++band)
        if (a[band] == b[band])
            return IsNearCopy(stored, copy);
    return false;
}

void NearCopies(benchmark::State& state) {
    const std::vector<Bytes> pages = bench::ExtractionPages({"en", "zh"});
    if (pages.empty()) {
        state.SkipWithError("no page set: set LANQUE_EXTRACTION_DATA to the folder holding en/ and zh/");
        return;
    }
    std::vector<BodyFingerprint> originals;
    std::vector<std::uint64_t> simOriginals;
    int copies = 0, caught = 0, caughtSim = 0;
    double lowest = 1;
    for (auto _ : state) {
        originals.clear();
        simOriginals.clear();
        copies = caught = caughtSim = 0;
        for (const Bytes& page : pages) {
            const ExtractedArticle original = Extract(page);
            const BodyFingerprint fingerprint = FingerprintOf(original.body).value_or(BodyFingerprint{});
            originals.push_back(fingerprint);
            simOriginals.push_back(SimHash(original.body));
            const std::string variants[] = {
                RepostPage(original.title, original.body),
                RepostPage(original.title, WithSentence(original.body, true)),
                RepostPage(original.title, WithSentence(original.body, false)),
                RepostPage("Another title for the same story", original.body),
            };
            for (const std::string& variant : variants) {
                const ExtractedArticle copy = Extract(variant);
                const BodyFingerprint copied = FingerprintOf(copy.body).value_or(BodyFingerprint{});
                ++copies;
                caught += Found(fingerprint, copied) ? 1 : 0;
                lowest = std::min(lowest, Resemblance(fingerprint, copied));
                caughtSim += std::popcount(simOriginals.back() ^ SimHash(copy.body)) <= kSimHashBits ? 1 : 0;
            }
        }
    }
    int falsePairs = 0, falsePairsSim = 0;
    double highest = 0;
    for (std::size_t i = 0; i < originals.size(); ++i) {
        for (std::size_t j = i + 1; j < originals.size(); ++j) {
            falsePairs += Found(originals[i], originals[j]) ? 1 : 0;
            highest = std::max(highest, Resemblance(originals[i], originals[j]));
            falsePairsSim += std::popcount(simOriginals[i] ^ simOriginals[j]) <= kSimHashBits ? 1 : 0;
        }
    }
    state.counters["pages"] = static_cast<double>(pages.size());
    state.counters["copies"] = copies;
    state.counters["caught"] = static_cast<double>(caught) / copies;
    state.counters["false_pairs"] = falsePairs;
    state.counters["lowest_copy_resemblance"] = lowest;
    state.counters["highest_pair_resemblance"] = highest;
    state.counters["simhash_caught"] = static_cast<double>(caughtSim) / copies;
    state.counters["simhash_false_pairs"] = falsePairsSim;
}
BENCHMARK(NearCopies)->Unit(benchmark::kMillisecond)->Iterations(1);

void FingerprintOfBody(benchmark::State& state) {
    std::string body;
    while (body.size() < 8000)
        body += "\xE6\x96\x87\xE7\xAB\xA0\xE7\x9A\x84\xE6\xAE\xB5\xE8\x90\xBD paragraph of the article " +
                std::to_string(body.size()) + ". ";
    for (auto _ : state)
        benchmark::DoNotOptimize(FingerprintOf(body));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(FingerprintOfBody);

}  // namespace
}  // namespace lanque
