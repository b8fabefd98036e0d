/*
 * Parses HTML through libxml2's SAX callbacks into a flat PageTree. Each callback reaches a
 * TreeBuilder through the parser context. Start, End and Characters grow a node array in document
 * order; each node keeps its parent's index and the index one past its last descendant, so a
 * subtree is a contiguous range. Scripts, styles, hidden elements and the title add no nodes,
 * though the first title and JSON-LD script text are captured separately, and meta and time values
 * are gathered as elements open. Class, id and role names give each node a weight and flags that
 * its descendants inherit, and Finish closes whatever is still open.
 */
#include "extract/page_tree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include "text/utf8.h"

namespace lanque {

namespace {

// Byte limits for the captured JSON-LD text and title. kMaxMetas caps the metas and the time
// stamps separately.
constexpr std::size_t kMaxLinkedData = 256 * 1024;
constexpr std::size_t kMaxTitle = 4096;
constexpr std::size_t kMaxMetas = 512;

// Keep makes a node, Skip drops the element with everything inside it, and Title only captures its
// text.
enum class Role : std::uint8_t { Keep, Skip, Title };

struct TagInfo {
    Tag tag;
    Role role;
};

// Built once on first use. Names not listed become kept Tag::Other nodes; center maps to Div, menu
// to Nav, and tbody and thead to Other.
const std::unordered_map<std::string_view, TagInfo>& TagTable() {
    static const std::unordered_map<std::string_view, TagInfo> table = {
        {"html", {Tag::Html, Role::Keep}},
        {"body", {Tag::Body, Role::Keep}},
        {"main", {Tag::Main, Role::Keep}},
        {"article", {Tag::Article, Role::Keep}},
        {"section", {Tag::Section, Role::Keep}},
        {"div", {Tag::Div, Role::Keep}},
        {"p", {Tag::P, Role::Keep}},
        {"pre", {Tag::Pre, Role::Keep}},
        {"blockquote", {Tag::Blockquote, Role::Keep}},
        {"td", {Tag::Td, Role::Keep}},
        {"th", {Tag::Th, Role::Keep}},
        {"tr", {Tag::Tr, Role::Keep}},
        {"table", {Tag::Table, Role::Keep}},
        {"ul", {Tag::Ul, Role::Keep}},
        {"ol", {Tag::Ol, Role::Keep}},
        {"li", {Tag::Li, Role::Keep}},
        {"dl", {Tag::Dl, Role::Keep}},
        {"dd", {Tag::Dd, Role::Keep}},
        {"dt", {Tag::Dt, Role::Keep}},
        {"h1", {Tag::H1, Role::Keep}},
        {"h2", {Tag::H2, Role::Keep}},
        {"h3", {Tag::H3, Role::Keep}},
        {"h4", {Tag::H4, Role::Keep}},
        {"h5", {Tag::H5, Role::Keep}},
        {"h6", {Tag::H6, Role::Keep}},
        {"br", {Tag::Br, Role::Keep}},
        {"hr", {Tag::Hr, Role::Keep}},
        {"a", {Tag::A, Role::Keep}},
        {"img", {Tag::Img, Role::Keep}},
        {"nav", {Tag::Nav, Role::Keep}},
        {"aside", {Tag::Aside, Role::Keep}},
        {"footer", {Tag::Footer, Role::Keep}},
        {"header", {Tag::Header, Role::Keep}},
        {"form", {Tag::Form, Role::Keep}},
        {"figure", {Tag::Figure, Role::Keep}},
        {"figcaption", {Tag::Figcaption, Role::Keep}},
        {"address", {Tag::Address, Role::Keep}},
        {"center", {Tag::Div, Role::Keep}},
        {"tbody", {Tag::Other, Role::Keep}},
        {"thead", {Tag::Other, Role::Keep}},
        {"span", {Tag::Inline, Role::Keep}},
        {"b", {Tag::Inline, Role::Keep}},
        {"strong", {Tag::Inline, Role::Keep}},
        {"em", {Tag::Inline, Role::Keep}},
        {"i", {Tag::Inline, Role::Keep}},
        {"u", {Tag::Inline, Role::Keep}},
        {"font", {Tag::Inline, Role::Keep}},
        {"small", {Tag::Inline, Role::Keep}},
        {"big", {Tag::Inline, Role::Keep}},
        {"sub", {Tag::Inline, Role::Keep}},
        {"sup", {Tag::Inline, Role::Keep}},
        {"abbr", {Tag::Inline, Role::Keep}},
        {"cite", {Tag::Inline, Role::Keep}},
        {"code", {Tag::Inline, Role::Keep}},
        {"q", {Tag::Inline, Role::Keep}},
        {"mark", {Tag::Inline, Role::Keep}},
        {"time", {Tag::Inline, Role::Keep}},
        {"s", {Tag::Inline, Role::Keep}},
        {"strike", {Tag::Inline, Role::Keep}},
        {"del", {Tag::Inline, Role::Keep}},
        {"ins", {Tag::Inline, Role::Keep}},
        {"tt", {Tag::Inline, Role::Keep}},
        {"var", {Tag::Inline, Role::Keep}},
        {"kbd", {Tag::Inline, Role::Keep}},
        {"samp", {Tag::Inline, Role::Keep}},
        {"dfn", {Tag::Inline, Role::Keep}},
        {"nobr", {Tag::Inline, Role::Keep}},
        {"wbr", {Tag::Inline, Role::Keep}},
        {"label", {Tag::Inline, Role::Keep}},
        {"title", {Tag::Other, Role::Title}},
        {"script", {Tag::Other, Role::Skip}},
        {"style", {Tag::Other, Role::Skip}},
        {"noscript", {Tag::Other, Role::Skip}},
        {"template", {Tag::Other, Role::Skip}},
        {"svg", {Tag::Other, Role::Skip}},
        {"math", {Tag::Other, Role::Skip}},
        {"iframe", {Tag::Other, Role::Skip}},
        {"object", {Tag::Other, Role::Skip}},
        {"embed", {Tag::Other, Role::Skip}},
        {"canvas", {Tag::Other, Role::Skip}},
        {"select", {Tag::Other, Role::Skip}},
        {"option", {Tag::Other, Role::Skip}},
        {"textarea", {Tag::Other, Role::Skip}},
        {"button", {Tag::Other, Role::Skip}},
        {"input", {Tag::Other, Role::Skip}},
        {"video", {Tag::Other, Role::Skip}},
        {"audio", {Tag::Other, Role::Skip}},
        {"map", {Tag::Other, Role::Skip}},
        {"head", {Tag::Other, Role::Keep}},
        {"datalist", {Tag::Other, Role::Skip}},
        {"dialog", {Tag::Other, Role::Skip}},
        {"menu", {Tag::Nav, Role::Keep}},
    };
    return table;
}

// Words in a class or id that name the content, and ones that name the parts around it (Latin, pinyin and
// Chinese names).
constexpr std::string_view kContentNames[] = {"article", "body",  "content", "entry",  "main",     "post",
                                              "text",    "story", "blog",    "detail", "zhengwen", "neirong"};
constexpr std::string_view kBoilerplateNames[] = {
    "-ad-",      "banner",     "combx",     "comment",   "com-",       "contact", "foot",   "masthead",
    "media",     "meta",       "outbrain",  "promo",     "related",    "scroll",  "share",  "shoutbox",
    "sidebar",   "skyscraper", "sponsor",   "shopping",  "tags",       "tool",    "widget", "social",
    "recommend", "newsletter", "subscribe", "copyright", "breadcrumb", "nav",     "menu",   "pinglun",
    "xiangguan", "guanggao",   "daohang",   "fenxiang",  "tuijian",    "banquan", "caption"};
// Names of parts that are dropped before scoring unless they also name the content.
constexpr std::string_view kUnlikelyNames[] = {
    "-ad-",       "ai2html", "banner",  "breadcrumb",   "combx",    "comment",  "community",
    "cover-wrap", "disqus",  "extra",   "footer",       "gdpr",     "header",   "legends",
    "menu",       "related", "remark",  "replies",      "rss",      "shoutbox", "sidebar",
    "skyscraper", "social",  "sponsor", "supplemental", "ad-break", "agegate",  "pagination",
    "pager",      "popup",   "pinglun", "xiangguan",    "guanggao"};
// A name holding any of these escapes kUnlikely even when it also holds an unlikely word.
constexpr std::string_view kMaybeContentNames[] = {"and",     "article", "body",  "column",
                                                   "content", "main",    "shadow"};
constexpr std::u8string_view kChineseContentNames[] = {u8"正文", u8"内容"};
constexpr std::u8string_view kChineseBoilerplateNames[] = {u8"广告", u8"相关", u8"评论", u8"分享",
                                                           u8"导航", u8"版权", u8"推荐"};

template <typename Names>
bool NamesAny(std::string_view lowered, const Names& names) {
    // A plain substring test on lowercased text, so a word counts wherever it appears: e.g. "foot"
    // matches class "site-footer".
    return std::any_of(std::begin(names), std::end(names),
                       [&](const auto& name) { return lowered.find(name) != std::string_view::npos; });
}

template <typename Names>
bool NamesAnyChinese(std::string_view text, const Names& names) {
    return std::any_of(std::begin(names), std::end(names), [&](std::u8string_view name) {
        // Compares raw UTF-8 bytes, so Chinese names need no case folding.
        return text.find(AsBytes(name)) != std::string_view::npos;
    });
}

// Gives at most +25 however many content words a name holds, and at most -25 however many
// boilerplate words: "post-content" scores 25, "content sidebar" 0, "comments" -25.
int NameWeight(std::string_view name) {
    if (name.empty())
        return 0;
    const std::string lowered = AsciiLowercase(name);
    int weight = 0;
    if (NamesAny(lowered, kContentNames) || NamesAnyChinese(name, kChineseContentNames))
        weight += 25;
    if (NamesAny(lowered, kBoilerplateNames) || NamesAnyChinese(name, kChineseBoilerplateNames))
        weight -= 25;
    return weight;
}

// Views into the parser's attribute strings, valid only during the Start callback; whatever is
// kept longer is copied into std::string first.
struct Attributes {
    std::string_view cls, id, role, style, itemprop, href, name, property, content, datetime, type;
    bool hidden = false;
};

Attributes ReadAttributes(const xmlChar** attrs) {
    Attributes out;
    if (attrs == nullptr)
        return out;
    // libxml passes name/value pairs in one array ending at a null name. An attribute without a
    // value has a null value, read here as empty, and a repeated attribute overwrites the earlier
    // one.
    for (const xmlChar** at = attrs; at[0] != nullptr; at += 2) {
        const std::string_view key(reinterpret_cast<const char*>(at[0]));
        const std::string_view value = at[1] ? std::string_view(reinterpret_cast<const char*>(at[1])) : "";
        if (key == "class")
            out.cls = value;
        else if (key == "id")
            out.id = value;
        else if (key == "role")
            out.role = value;
        else if (key == "style")
            out.style = value;
        else if (key == "itemprop")
            out.itemprop = value;
        else if (key == "href")
            out.href = value;
        else if (key == "name")
            out.name = value;
        else if (key == "property")
            out.property = value;
        else if (key == "content")
            out.content = value;
        else if (key == "datetime")
            out.datetime = value;
        else if (key == "type")
            out.type = value;
        else if (key == "hidden")
            out.hidden = true;
        else if (key == "aria-hidden" && value == "true")
            out.hidden = true;
    }
    return out;
}

// Lowercases and drops plain spaces before searching, so "Display: None" matches; tabs and other
// whitespace are kept.
bool StyleHides(std::string_view style) {
    if (style.empty())
        return false;
    std::string compact;
    for (const char c : AsciiLowercase(style)) {
        if (c != ' ')
            compact += c;
    }
    return compact.find("display:none") != std::string::npos ||
           compact.find("visibility:hidden") != std::string::npos;
}

// Owns the tree of one parse. m_stack holds the indexes of the open kept elements, with the root
// at its bottom.
class TreeBuilder {
public:
    TreeBuilder() {
        // Node 0 is a root above every element, so m_stack.back() always names a parent and End
        // never pops it.
        m_tree.nodes.push_back(PageNode{-1, 1, 0, 0, Tag::Other, 0, 0});
        m_stack.push_back(0);
    }

    void Start(std::string_view name, const xmlChar** attrs) {
        const auto& table = TagTable();
        const auto found = table.find(name);
        const TagInfo info = found != table.end() ? found->second : TagInfo{Tag::Other, Role::Keep};
        const Attributes attributes = ReadAttributes(attrs);
        // Metadata is read before any skip test, so meta and time values count even inside hidden
        // or skipped parts.
        NoteMetadata(name, attributes);
        if (info.role == Role::Title) {
            // The page's title is read wherever it stands; its text is no part of the body.
            m_inTitle = !m_titleRead;
            ++m_skipDepth;
            return;
        }
        // Inside a skipped element every descendant only raises m_skipDepth, so its End is
        // absorbed without touching the stack.
        if (m_skipDepth > 0 || info.role == Role::Skip || attributes.hidden || StyleHides(attributes.style)) {
            // JSON-LD is captured only from a script that is not itself nested in a skipped part.
            if (name == "script" && attributes.type.find("ld+json") != std::string_view::npos &&
                m_skipDepth == 0)
                m_inLinkedData = true;
            ++m_skipDepth;
            return;
        }
        // Past the depth limit an element adds no node, and its text goes to the deepest kept
        // element. m_flattened counts the Ends to absorb.
        if (m_stack.size() > kMaxTreeDepth) {
            ++m_flattened;
            return;
        }
        const auto index = static_cast<std::int32_t>(m_tree.nodes.size());
        PageNode node;
        node.parent = m_stack.back();
        node.tag = info.tag;
        // kUnlikely and kBoilerplateTag pass from parent to child, so everything inside such a
        // part carries them.
        node.flags =
            m_tree.nodes[static_cast<std::size_t>(node.parent)].flags & (kUnlikely | kBoilerplateTag);
        // A link sets kInLink only with an href; otherwise the flag is inherited, so text anywhere
        // inside a link counts as linked.
        if (info.tag == Tag::A && !attributes.href.empty())
            node.flags |= kInLink;
        else
            node.flags |= m_tree.nodes[static_cast<std::size_t>(node.parent)].flags & kInLink;
        ClassifyNames(node, attributes);
        m_tree.nodes.push_back(node);
        m_stack.push_back(index);
        if (info.tag == Tag::H1)
            m_tree.headings.push_back(index);
    }

    void End() {
        // Ends are absorbed in the same order Start counted them: skipped elements first, then
        // flattened ones. Only after that is a kept node closed, its end being the current node
        // count.
        if (m_skipDepth > 0) {
            --m_skipDepth;
            // Leaving any skipped element stops JSON-LD capture, and leaving a title marks the
            // title read.
            m_inLinkedData = false;
            m_titleRead = m_titleRead || m_inTitle;
            m_inTitle = false;
            return;
        }
        if (m_flattened > 0) {
            --m_flattened;
            return;
        }
        if (m_stack.size() > 1) {
            m_tree.nodes[static_cast<std::size_t>(m_stack.back())].end =
                static_cast<std::int32_t>(m_tree.nodes.size());
            m_stack.pop_back();
        }
    }

    void Characters(std::string_view text) {
        // Title text is taken before the skip test, because the title itself raises m_skipDepth.
        if (m_inTitle && !m_titleFull) {
            // Appends at most the room left under kMaxTitle. Once a piece comes back shorter than
            // its text, nothing more is added.
            const std::string_view piece = Utf8Prefix(text, kMaxTitle - m_tree.title.size());
            m_tree.title.append(piece);
            m_titleFull = piece.size() < text.size();
        }
        if (m_skipDepth > 0)
            return;
        // Text that would push the buffer past the 32-bit offsets a node holds is dropped.
        if (m_tree.text.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
            return;
        const std::int32_t parent = m_stack.back();
        PageNode& last = m_tree.nodes.back();
        // Pieces under the same parent with no element between them merge into one node: pieces of
        // 5 and 7 bytes give one Text node of length 12.
        if (last.tag == Tag::Text && last.parent == parent) {
            last.textLength += static_cast<std::uint32_t>(text.size());
        } else {
            PageNode node;
            node.parent = parent;
            // A text node is a leaf, so its end is its own index plus one.
            node.end = static_cast<std::int32_t>(m_tree.nodes.size()) + 1;
            node.tag = Tag::Text;
            // A text node takes all of its parent's flags, kInLink included.
            node.flags = m_tree.nodes[static_cast<std::size_t>(parent)].flags;
            node.textBegin = static_cast<std::uint32_t>(m_tree.text.size());
            node.textLength = static_cast<std::uint32_t>(text.size());
            m_tree.nodes.push_back(node);
        }
        m_tree.text.append(text);
    }

    void ScriptText(std::string_view text) {
        // Captured with the same cut-off rule as the title, under kMaxLinkedData.
        if (m_inLinkedData && !m_linkedDataFull) {
            const std::string_view piece = Utf8Prefix(text, kMaxLinkedData - m_tree.linkedData.size());
            m_tree.linkedData.append(piece);
            m_linkedDataFull = piece.size() < text.size();
        }
    }

    PageTree Finish() {
        // Closes every element still open, the root included, at the final node count. The tree is
        // moved out, so Finish runs once per builder.
        for (const std::int32_t open : m_stack)
            m_tree.nodes[static_cast<std::size_t>(open)].end = static_cast<std::int32_t>(m_tree.nodes.size());
        return std::move(m_tree);
    }

private:
    void ClassifyNames(PageNode& node, const Attributes& attributes) {
        // E.g. class "article-body" with id "comments" gives 25 - 25 = 0. The sum always lies
        // between -50 and 75, so the clamp only guards the int8 cast.
        int weight = NameWeight(attributes.cls) + NameWeight(attributes.id);
        if (attributes.itemprop == "articleBody" || attributes.role == "main" || attributes.role == "article")
            weight += 25;
        node.classWeight = static_cast<std::int8_t>(std::clamp(weight, -100, 100));
        // The low bit is forced to 1 so a present class never hashes to 0, which stands for no
        // class.
        node.classHash = attributes.cls.empty()
                             ? 0
                             : static_cast<std::uint32_t>(std::hash<std::string_view>{}(attributes.cls)) | 1u;
        const bool boilerplateRole = attributes.role == "navigation" || attributes.role == "complementary" ||
                                     attributes.role == "contentinfo" || attributes.role == "banner" ||
                                     attributes.role == "menu";
        if (node.tag == Tag::Nav || node.tag == Tag::Aside || node.tag == Tag::Footer || boilerplateRole)
            node.flags |= kBoilerplateTag;
        // These elements are never marked unlikely, whatever their names.
        if (node.tag == Tag::Body || node.tag == Tag::Html || node.tag == Tag::A ||
            node.tag == Tag::Article || node.tag == Tag::Main)
            return;
        // Class and id are joined with a space so that no word can form across the two.
        const std::string names = AsciiLowercase(attributes.cls) + " " + AsciiLowercase(attributes.id);
        // E.g. class "sidebar" is unlikely, but "sidebar-content" is not, because "content" may
        // name content; a name with positive weight is never unlikely.
        if ((NamesAny(names, kUnlikelyNames) || NamesAnyChinese(names, kChineseBoilerplateNames)) &&
            !NamesAny(names, kMaybeContentNames) && weight <= 0)
            node.flags |= kUnlikely;
    }

    void NoteMetadata(std::string_view name, const Attributes& attributes) {
        if (name == "meta" && !attributes.content.empty() && m_tree.metas.size() < kMaxMetas) {
            // The key comes from property, then name, then itemprop. Keys are lowercased and cut
            // to 64 bytes, and content is cut to 1024 by Utf8Prefix.
            std::string_view key = !attributes.property.empty() ? attributes.property
                                   : !attributes.name.empty()   ? attributes.name
                                                                : attributes.itemprop;
            if (!key.empty())
                m_tree.metas.push_back(
                    {AsciiLowercase(key.substr(0, 64)), std::string(Utf8Prefix(attributes.content, 1024))});
        } else if (name == "time" && !attributes.datetime.empty() && m_tree.timeStamps.size() < kMaxMetas) {
            m_tree.timeStamps.emplace_back(attributes.datetime.substr(0, 64));
        } else if (!attributes.itemprop.empty() && !attributes.datetime.empty() &&
                   m_tree.metas.size() < kMaxMetas) {
            // Any other element with both itemprop and datetime is stored as a meta under its
            // itemprop.
            m_tree.metas.push_back({AsciiLowercase(attributes.itemprop.substr(0, 64)),
                                    std::string(attributes.datetime.substr(0, 64))});
        }
    }

    PageTree m_tree;
    std::vector<std::int32_t> m_stack;
    std::size_t m_skipDepth = 0;
    std::size_t m_flattened = 0;
    bool m_inTitle = false;
    bool m_titleRead = false;
    bool m_titleFull = false;  // cut at its limit: nothing more is added after the cut
    bool m_inLinkedData = false;
    bool m_linkedDataFull = false;
};

// Each callback receives the parser context as userData; its _private field points to this parse's
// builder.
TreeBuilder& Builder(void* context) {
    auto* parser = static_cast<htmlParserCtxtPtr>(context);
    return *static_cast<TreeBuilder*>(parser->_private);
}

void OnStart(void* context, const xmlChar* name, const xmlChar** attrs) {
    Builder(context).Start(reinterpret_cast<const char*>(name), attrs);
}

void OnEnd(void* context, const xmlChar*) {
    Builder(context).End();
}

void OnCharacters(void* context, const xmlChar* text, int length) {
    Builder(context).Characters({reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)});
}

void OnScript(void* context, const xmlChar* text, int length) {
    Builder(context).ScriptText({reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)});
}

// Warnings and errors are dropped; with recovery on, the parser keeps going through malformed
// markup.
void Ignore(void*, const char*, ...) {}

struct ParserFree {
    void operator()(htmlParserCtxtPtr parser) const { htmlFreeParserCtxt(parser); }
};

}  // namespace

// Unknown and structural tags, Tag::Other included, count as blocks; only text, inline tags,
// links, line breaks and images do not.
bool IsBlock(Tag tag) {
    return tag != Tag::Text && tag != Tag::Inline && tag != Tag::A && tag != Tag::Br && tag != Tag::Img;
}

bool IsHeading(Tag tag) {
    // Relies on H1 to H6 being consecutive, in order, in the Tag enum.
    return tag >= Tag::H1 && tag <= Tag::H6;
}

PageTree ParsePage(std::string_view utf8) {
    TreeBuilder builder;
    // An empty page, or one too long for libxml's int length, gives a tree holding only the root.
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return builder.Finish();
    std::unique_ptr<htmlParserCtxt, ParserFree> parser(
        htmlCreateMemoryParserCtxt(utf8.data(), static_cast<int>(utf8.size())));
    if (!parser)
        return builder.Finish();
    // The parser's own handler is replaced by ours, so it builds no document of its own.
    htmlSAXHandler handler{};
    handler.startElement = OnStart;
    handler.endElement = OnEnd;
    handler.characters = OnCharacters;
    // Whitespace-only text takes the same path, so spacing between elements stays in the text.
    handler.ignorableWhitespace = OnCharacters;
    // Script and style content arrives through cdataBlock; only JSON-LD from it is kept.
    handler.cdataBlock = OnScript;
    handler.warning = Ignore;
    handler.error = Ignore;
    handler.fatalError = Ignore;
    std::memcpy(parser->sax, &handler, sizeof handler);
    // Setting userData to the context itself is what lets Builder reach _private from each
    // callback.
    parser->userData = parser.get();
    parser->_private = &builder;
    // RECOVER keeps parsing broken markup, NOIMPLIED adds no html or body the page lacks, and
    // NONET forbids network access. IGNORE_ENC, together with the switch below, reads the input as
    // UTF-8 whatever encoding it declares.
    htmlCtxtUseOptions(parser.get(), HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                         HTML_PARSE_NONET | HTML_PARSE_NOIMPLIED | HTML_PARSE_COMPACT |
                                         HTML_PARSE_IGNORE_ENC);
    xmlSwitchEncoding(parser.get(), XML_CHAR_ENCODING_UTF8);
    htmlParseDocument(parser.get());
    return builder.Finish();
}

}  // namespace lanque
