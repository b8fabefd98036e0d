#include "extract/main_content.h"

#include <algorithm>

#include "extract/boilerplate_lines.h"
#include "text/utf8.h"

namespace lanque {

namespace {

// A Chinese character carries about as much as two Latin letters: lengths count it twice.
constexpr std::uint32_t kCjkWeight = 2;
constexpr std::uint32_t kMinParagraph = 25;
constexpr int kScoredAncestors = 5;
// Below this much text the strict pass (parts named as boilerplate dropped first) is tried again without.
constexpr std::uint32_t kEnoughText = 500;

struct Stats {
    std::uint32_t length = 0;      // weighted characters, white space left out
    std::uint32_t linkLength = 0;  // of them, inside links
    std::uint32_t punctuation = 0;
    std::uint32_t paragraphs = 0;  // <p> elements
    std::uint32_t listItems = 0;
    std::uint32_t images = 0;
};

struct TextStats {
    std::uint32_t length = 0;
    std::uint32_t punctuation = 0;
};

TextStats MeasureText(std::string_view text) {
    TextStats stats;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = NextCodePoint(text, pos);
        if (IsSpace(c))
            continue;
        stats.length += IsCjk(c) ? kCjkWeight : 1;
        stats.punctuation += IsClauseBreak(c) ? 1 : 0;
    }
    return stats;
}

// A paragraph stands alone in readers' eyes: scoring treats these and inline-only divs as paragraphs.
bool IsScoredParagraph(Tag tag) {
    return tag == Tag::P || tag == Tag::Pre || tag == Tag::Td || tag == Tag::Section || tag == Tag::H2 ||
           tag == Tag::H3 || tag == Tag::H4 || tag == Tag::H5 || tag == Tag::H6;
}

bool IsDivLike(Tag tag) {
    return tag == Tag::Div || tag == Tag::Article || tag == Tag::Main || tag == Tag::Body ||
           tag == Tag::Other || tag == Tag::Html;
}

float TagScore(Tag tag) {
    switch (tag) {
        case Tag::Div:
        case Tag::Article:
        case Tag::Main:
            return 5;
        case Tag::Pre:
        case Tag::Td:
        case Tag::Blockquote:
            return 3;
        case Tag::Address:
        case Tag::Ol:
        case Tag::Ul:
        case Tag::Dl:
        case Tag::Dd:
        case Tag::Dt:
        case Tag::Li:
        case Tag::Form:
            return -3;
        case Tag::H1:
        case Tag::H2:
        case Tag::H3:
        case Tag::H4:
        case Tag::H5:
        case Tag::H6:
        case Tag::Th:
            return -5;
        default:
            return 0;
    }
}

class ContentFinder {
public:
    ContentFinder(const PageTree& tree, bool strict)
        : m_tree(tree),
          m_nodes(tree.nodes),
          m_strict(strict),
          m_stats(m_nodes.size()),
          m_own(m_nodes.size()),
          m_score(m_nodes.size(), 0.0f),
          m_scored(m_nodes.size(), false),
          m_blockChildren(m_nodes.size(), false) {}

    MainContent Find() {
        Measure();
        ScoreParagraphs();
        const std::int32_t top = FirstOfRepeatedPosts(TopCandidate());
        MainContent content;
        content.first = top;
        for (const std::int32_t part : WithSiblings(top))
            Emit(part, part == top || m_nodes[static_cast<std::size_t>(part)].tag == Tag::Text);
        content.paragraphs = SplitParagraphs(m_out);
        return content;
    }

private:
    bool Dropped(const PageNode& node) const {
        return (node.flags & kBoilerplateTag) != 0 || (m_strict && (node.flags & kUnlikely) != 0);
    }

    std::size_t Index(std::int32_t node) const { return static_cast<std::size_t>(node); }

    // Sums of each subtree, from the last node back: every node's parent comes before it.
    void Measure() {
        for (std::size_t i = m_nodes.size(); i-- > 1;) {
            const PageNode& node = m_nodes[i];
            Stats& stats = m_stats[i];
            if (Dropped(node)) {
                stats = Stats{};
                continue;
            }
            if (node.tag == Tag::Text) {
                const TextStats text = MeasureText(m_tree.TextOf(node));
                stats.length = text.length;
                stats.punctuation = text.punctuation;
                stats.linkLength = (node.flags & kInLink) != 0 ? text.length : 0;
                const std::int32_t owner = BlockOwner(static_cast<std::int32_t>(i));
                m_own[Index(owner)].length += text.length;
                m_own[Index(owner)].punctuation += text.punctuation;
            }
            // Text standing in a block of its own reads as a paragraph, <p> or not.
            stats.paragraphs += node.tag == Tag::P || (IsBlock(node.tag) && m_own[i].length > 0);
            stats.listItems += node.tag == Tag::Li;
            stats.images += node.tag == Tag::Img;
            Stats& parent = m_stats[Index(node.parent)];
            parent.length += stats.length;
            parent.linkLength += stats.linkLength;
            parent.punctuation += stats.punctuation;
            parent.paragraphs += stats.paragraphs;
            parent.listItems += stats.listItems;
            parent.images += stats.images;
            if (IsBlock(node.tag))
                m_blockChildren[Index(node.parent)] = true;
        }
    }

    std::int32_t BlockOwner(std::int32_t node) const {
        std::int32_t at = m_nodes[Index(node)].parent;
        while (at > 0 && !IsBlock(m_nodes[Index(at)].tag))
            at = m_nodes[Index(at)].parent;
        return std::max(at, 0);
    }

    float LinkDensity(std::int32_t node) const {
        const Stats& stats = m_stats[Index(node)];
        return stats.length == 0 ? 0.0f
                                 : static_cast<float>(stats.linkLength) / static_cast<float>(stats.length);
    }

    void AddScore(std::int32_t node, float score) {
        if (!m_scored[Index(node)]) {
            m_scored[Index(node)] = true;
            const PageNode& element = m_nodes[Index(node)];
            m_score[Index(node)] = TagScore(element.tag) + element.classWeight;
        }
        m_score[Index(node)] += score;
    }

    void ScoreParagraphs() {
        for (std::size_t i = 1; i < m_nodes.size(); ++i) {
            const PageNode& node = m_nodes[i];
            const TextStats& own = m_own[i];
            if (own.length < kMinParagraph || Dropped(node))
                continue;
            const bool paragraph =
                IsScoredParagraph(node.tag) || (IsDivLike(node.tag) && !m_blockChildren[i]);
            if (!paragraph && !IsDivLike(node.tag))
                continue;
            const float score = 1.0f + static_cast<float>(own.punctuation) +
                                std::min(static_cast<float>(own.length) / 100.0f, 3.0f);
            // A paragraph passes its score up; the text standing loose in a div is a paragraph of that div.
            std::int32_t at = paragraph ? node.parent : static_cast<std::int32_t>(i);
            for (int level = 0; at > 0 && level < kScoredAncestors; ++level, at = m_nodes[Index(at)].parent) {
                const float divider = level == 0   ? 1.0f
                                      : level == 1 ? 2.0f
                                                   : static_cast<float>(level) * 3.0f;
                AddScore(at, score / divider);
            }
        }
        for (std::size_t i = 1; i < m_nodes.size(); ++i) {
            if (m_scored[i])
                m_score[i] *= 1.0f - LinkDensity(static_cast<std::int32_t>(i));
        }
    }

    std::int32_t BodyOrRoot() const {
        for (std::size_t i = 1; i < m_nodes.size(); ++i) {
            if (m_nodes[i].tag == Tag::Body)
                return static_cast<std::int32_t>(i);
        }
        return 0;
    }

    std::size_t ElementChildren(std::int32_t node) const {
        std::size_t count = 0;
        for (std::int32_t child = node + 1; child < m_nodes[Index(node)].end;
             child = m_nodes[Index(child)].end)
            count += m_nodes[Index(child)].tag != Tag::Text || m_stats[Index(child)].length > 0;
        return count;
    }

    std::int32_t TopCandidate() const {
        std::int32_t top = -1;
        for (std::size_t i = 1; i < m_nodes.size(); ++i) {
            if (m_scored[i] && (top < 0 || m_score[i] > m_score[Index(top)]))
                top = static_cast<std::int32_t>(i);
        }
        if (top < 0)
            return BodyOrRoot();
        // An ancestor that scores higher holds more of the article (its paragraphs were split between
        // children); one that scores far lower is the page around it.
        float lastScore = m_score[Index(top)];
        const float threshold = lastScore / 3.0f;
        for (std::int32_t parent = m_nodes[Index(top)].parent;
             parent > 0 && m_nodes[Index(parent)].tag != Tag::Body; parent = m_nodes[Index(parent)].parent) {
            if (!m_scored[Index(parent)])
                continue;
            const float parentScore = m_score[Index(parent)];
            if (parentScore < threshold)
                break;
            if (parentScore > lastScore) {
                top = parent;
                break;
            }
            lastScore = parentScore;
        }
        // A lone child says no more than its parent, which may have siblings worth adding.
        for (std::int32_t parent = m_nodes[Index(top)].parent;
             parent > 0 && m_nodes[Index(parent)].tag != Tag::Body && ElementChildren(parent) == 1;
             parent = m_nodes[Index(parent)].parent) {
            top = parent;
        }
        return top;
    }

    // The element of the top candidate that carries its class: the deepest one within it holding nearly all
    // of its text, else its nearest classed ancestor.
    std::int32_t ClassedPart(std::int32_t top) const {
        std::int32_t found = -1;
        for (std::int32_t i = top; i < m_nodes[Index(top)].end; ++i) {
            if (m_nodes[Index(i)].classHash != 0 &&
                m_stats[Index(i)].length * 5 >= m_stats[Index(top)].length * 4)
                found = i;
        }
        for (std::int32_t at = top, level = 0; found < 0 && at > 0 && level < 3;
             at = m_nodes[Index(at)].parent, ++level) {
            if (m_nodes[Index(at)].classHash != 0)
                found = at;
        }
        return found;
    }

    // A page of several posts in the same frame (a blog's front page, a forum thread) shows its article
    // first: when the best-scored post is one of three or more of the same kind, the first one is taken.
    std::int32_t FirstOfRepeatedPosts(std::int32_t top) const {
        const std::int32_t part = top > 0 ? ClassedPart(top) : -1;
        if (part < 0)
            return top;
        const PageNode& frame = m_nodes[Index(part)];
        std::int32_t first = -1;
        int posts = 0;
        for (std::int32_t i = 1; i < static_cast<std::int32_t>(m_nodes.size()); ++i) {
            const PageNode& node = m_nodes[Index(i)];
            // Parts of the same class side by side are one article cut into pieces, which the siblings join.
            if (node.classHash != frame.classHash || node.tag != frame.tag || Dropped(node) ||
                (i != part && node.parent == frame.parent))
                continue;
            if (i != part && (m_stats[Index(i)].length < 200 || LinkDensity(i) > 0.3f))
                continue;
            ++posts;
            if (first < 0)
                first = i;
            i = node.end - 1;
        }
        const bool earlier = first >= 0 && first != part && m_nodes[Index(first)].end <= part;
        return posts >= 3 && earlier ? first : top;
    }

    bool EndsSentence(std::int32_t node) const {
        std::string text;
        for (std::int32_t i = node; i < m_nodes[Index(node)].end; ++i) {
            if (m_nodes[Index(i)].tag == Tag::Text)
                text.append(m_tree.TextOf(m_nodes[Index(i)]));
        }
        while (!text.empty() &&
               (text.back() == ' ' || text.back() == '\n' || text.back() == '\t' || text.back() == '\r'))
            text.pop_back();
        return text.ends_with(".") || text.ends_with(AsBytes(u8"。"));
    }

    // The top candidate with the siblings that belong to the same article: scored near it, or paragraphs
    // of plain text.
    std::vector<std::int32_t> WithSiblings(std::int32_t top) const {
        const std::int32_t parent = m_nodes[Index(top)].parent;
        if (top <= 0 || parent < 0)
            return {top};
        const float threshold = std::max(10.0f, m_score[Index(top)] * 0.2f);
        std::vector<std::int32_t> parts;
        for (std::int32_t child = parent + 1; child < m_nodes[Index(parent)].end;
             child = m_nodes[Index(child)].end) {
            const PageNode& node = m_nodes[Index(child)];
            if (child == top) {
                parts.push_back(child);
                continue;
            }
            if (Dropped(node))
                continue;
            const Stats& stats = m_stats[Index(child)];
            const float linkDensity = LinkDensity(child);
            // A sibling of the top candidate's own class is likely a piece of the same text.
            const float bonus = node.classHash != 0 && node.classHash == m_nodes[Index(top)].classHash
                                    ? m_score[Index(top)] * 0.2f
                                    : 0.0f;
            bool keep = m_scored[Index(child)] && m_score[Index(child)] + bonus >= threshold;
            if (!keep && (node.tag == Tag::P || node.tag == Tag::Text)) {
                keep = (stats.length > 80 && linkDensity < 0.25f) ||
                       (stats.length > 0 && stats.length <= 80 && linkDensity == 0.0f && EndsSentence(child));
            }
            if (keep)
                parts.push_back(child);
        }
        return parts;
    }

    // Whether a container within the content is a part around the article rather than of it: a list of
    // links, a box of images, a line too short to be a paragraph.
    bool CleanedAway(std::int32_t node, std::int32_t part) const {
        const PageNode& element = m_nodes[Index(node)];
        if (Dropped(element) || element.tag == Tag::Form || element.tag == Tag::H1)
            return true;
        if (element.classWeight < 0 && m_score[Index(node)] + element.classWeight < 0)
            return true;
        if (IsHeading(element.tag))
            return LinkDensity(node) > 0.5f;
        const bool container = element.tag == Tag::Div || element.tag == Tag::Section ||
                               element.tag == Tag::Table || element.tag == Tag::Ul ||
                               element.tag == Tag::Ol || element.tag == Tag::Header ||
                               element.tag == Tag::Figure || element.tag == Tag::Dl;
        const Stats& stats = m_stats[Index(node)];
        // The shape tests are for the small parts around the text, never for most of the text itself.
        if (!container || stats.punctuation >= 10 || stats.length * 2 > m_stats[Index(part)].length)
            return false;
        const float linkDensity = LinkDensity(node);
        const bool list = element.tag == Tag::Ul || element.tag == Tag::Ol || element.tag == Tag::Dl;
        const int weight = element.classWeight;
        if (weight < 25 && linkDensity > 0.2f)
            return true;
        if (weight >= 25 && linkDensity > 0.5f)
            return true;
        if (!list && stats.listItems > stats.paragraphs + 2 && stats.punctuation < 3)
            return true;
        if (stats.images > 1 && stats.paragraphs * 2 < stats.images)
            return true;
        return stats.length < kMinParagraph && stats.images == 0 && !list;
    }

    void Break() {
        if (!m_out.empty() && m_out.back() != '\n')
            m_out += '\n';
    }

    // The text of a part, paragraphs ending in line breaks.
    void Emit(std::int32_t part, bool keepWhole) {
        std::vector<std::int32_t> open;
        for (std::int32_t i = part; i < m_nodes[Index(part)].end;) {
            while (!open.empty() && i >= m_nodes[Index(open.back())].end) {
                Break();
                open.pop_back();
            }
            const PageNode& node = m_nodes[Index(i)];
            if (node.tag == Tag::Text) {
                if (!Dropped(node))
                    AppendCollapsed(m_tree.TextOf(node));
                ++i;
                continue;
            }
            if ((i != part || !keepWhole) && CleanedAway(i, part)) {
                i = node.end;
                continue;
            }
            if (node.tag == Tag::Br || node.tag == Tag::Hr) {
                Break();
            } else if (IsBlock(node.tag)) {
                Break();
                open.push_back(i);
            }
            ++i;
        }
        Break();
    }

    void AppendCollapsed(std::string_view text) {
        for (const char c : text) {
            const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
            if (!space) {
                m_out += c;
            } else if (!m_out.empty() && m_out.back() != ' ' && m_out.back() != '\n') {
                m_out += ' ';
            }
        }
    }

    const PageTree& m_tree;
    const std::vector<PageNode>& m_nodes;
    bool m_strict;
    std::vector<Stats> m_stats;
    std::vector<TextStats> m_own;  // text of each block outside its child blocks
    std::vector<float> m_score;
    std::vector<bool> m_scored;
    std::vector<bool> m_blockChildren;
    std::string m_out;
};

std::size_t TextLength(const MainContent& content) {
    std::size_t length = 0;
    for (const std::string& paragraph : content.paragraphs)
        length += paragraph.size();
    return length;
}

}  // namespace

MainContent FindMainContent(const PageTree& tree) {
    MainContent strict = ContentFinder(tree, true).Find();
    if (TextLength(strict) >= kEnoughText)
        return strict;
    MainContent lenient = ContentFinder(tree, false).Find();
    return TextLength(lenient) > TextLength(strict) ? lenient : strict;
}

}  // namespace lanque
