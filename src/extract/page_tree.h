#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A page parsed by libxml2's HTML parser into a compact tree of its own: elements and text in document
// order, each subtree a run of indices, without the scripts, styles, forms' controls and hidden parts a
// reader never sees. Nesting past kMaxTreeDepth is flattened into the deepest element kept, so that any
// later walk is bounded whatever the page.
namespace lanque {

inline constexpr std::size_t kMaxTreeDepth = 256;

enum class Tag : std::uint8_t {
    Text,  // a text node, not an element
    Other,
    Html,
    Body,
    Main,
    Article,
    Section,
    Div,
    P,
    Pre,
    Blockquote,
    Td,
    Th,
    Tr,
    Table,
    Ul,
    Ol,
    Li,
    Dl,
    Dd,
    Dt,
    H1,
    H2,
    H3,
    H4,
    H5,
    H6,
    Br,
    Hr,
    A,
    Img,
    Nav,
    Aside,
    Footer,
    Header,
    Form,
    Figure,
    Figcaption,
    Address,
    Inline,  // span, b, em, font and the other inline elements
};

enum NodeFlag : std::uint8_t {
    kInLink = 1,          // text inside an <a href>
    kUnlikely = 2,        // class or id names a part that is rarely the content (comments, sidebar, ...)
    kBoilerplateTag = 4,  // nav, aside, footer: never content
};

struct PageNode {
    std::int32_t parent = -1;
    std::int32_t end = 0;  // one past the last index of the subtree
    std::uint32_t textBegin = 0;
    std::uint32_t textLength = 0;
    Tag tag = Tag::Other;
    std::uint32_t classHash = 0;  // of the class attribute; 0 when there is none
    std::int8_t classWeight = 0;  // from class and id: positive for content names, negative for boilerplate
    std::uint8_t flags = 0;
};

struct MetaValue {
    std::string key;  // the lower-cased name, property or itemprop
    std::string content;
};

struct PageTree {
    std::vector<PageNode> nodes;  // nodes[0] is the document root
    std::string text;             // every text node's characters, one after another
    std::string title;            // of <title>
    std::vector<MetaValue> metas;
    std::vector<std::string> timeStamps;  // datetime of <time> elements, in page order
    std::string linkedData;               // JSON-LD scripts, cut to a bound
    std::vector<std::int32_t> headings;   // the h1 elements

    std::string_view TextOf(const PageNode& node) const {
        return {text.data() + node.textBegin, node.textLength};
    }
};

// The tree of well-formed UTF-8 markup. Never fails: broken markup is repaired as the parser does.
PageTree ParsePage(std::string_view utf8);

bool IsBlock(Tag tag);
bool IsHeading(Tag tag);

}  // namespace lanque
