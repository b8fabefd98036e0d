/*
 * Generates offline pages for five kinds of outside site from nothing but a path "/KIND/N.html",
 * plus the unrestricted search result page that links to them. The number N seeds a chain of Mix64
 * calls that picks the words of titles and paragraphs, so a path always yields the same page.
 * OtherSiteTitle and OtherSiteBody recompute that title and those paragraphs with the same
 * per-kind seed the page builders use. Result links carry the path as a XOR hex token, which
 * SitePathOfToken turns back and checks with ParsePath before OtherSitePage serves the page.
 */
#include "services/other_sites.h"

#include <cstdio>
#include <vector>

#include "services/pages.h"
#include "services/service_text.h"
#include "text/encodings.h"

namespace lanque::services {

namespace {

// Words of the articles' sentences; sentences are drawn from them at random, so that two articles share
// few runs of four characters (and are told apart as different articles) while each reads as running text.
constexpr std::u8string_view kWords[] = {
    u8"企业", u8"用户", u8"市场",   u8"数据",     u8"平台", u8"服务", u8"产品", u8"渠道", u8"流量", u8"品牌",
    u8"团队", u8"成本", u8"效率",   u8"质量",     u8"内容", u8"搜索", u8"城市", u8"乡村", u8"工厂", u8"门店",
    u8"学校", u8"医院", u8"银行",   u8"物流",     u8"农业", u8"能源", u8"交通", u8"旅游", u8"文化", u8"体育",
    u8"今年", u8"去年", u8"上半年", u8"第三季度", u8"近期", u8"目前", u8"未来", u8"长期", u8"持续", u8"明显",
    u8"增长", u8"下降", u8"调整",   u8"升级",     u8"推出", u8"改善", u8"扩大", u8"优化", u8"提升", u8"减少",
    u8"记者", u8"专家", u8"居民",   u8"员工",     u8"游客", u8"部门", u8"政策", u8"项目", u8"方案", u8"标准",
    u8"收入", u8"订单", u8"价格",   u8"规模",
};
constexpr std::u8string_view kNavigation[] = {u8"首页", u8"国内", u8"国际", u8"财经", u8"科技",
                                              u8"体育", u8"娱乐", u8"汽车", u8"房产", u8"教育"};

// Any 64-bit value maps onto the word list by remainder, so successive Mix64 outputs pick words
// from the whole list.
std::string Word(uint64_t value) {
    return U8(kWords[value % std::size(kWords)]);
}

// A sentence of 8 to 13 words with a comma after the fourth and a full stop.
std::string Sentence(uint64_t& state) {
    // The state is advanced once for the length, 8 + state % 6, and then once per word. Because it
    // is passed by reference, it carries on into the next sentence.
    state = Mix64(state);
    const int words = 8 + static_cast<int>(state % 6);
    std::string text;
    for (int i = 0; i < words; ++i) {
        state = Mix64(state);
        text += Word(state);
        if (i == 3) {
            text += U8(u8"，");
        }
    }
    return text + U8(u8"。");
}

// Makes 4 + state % 3 paragraphs, that is 4 to 6, each of three sentences drawn from one running
// state, so a seed fixes the whole text.
std::vector<std::string> Paragraphs(uint64_t seed) {
    uint64_t state = Mix64(seed);
    const int count = 4 + static_cast<int>(state % 3);
    std::vector<std::string> paragraphs;
    for (int p = 0; p < count; ++p) {
        std::string text;
        for (int s = 0; s < 3; ++s) {
            text += Sentence(state);
        }
        paragraphs.push_back(text);
    }
    return paragraphs;
}

std::string Title(uint64_t seed) {
    // XOR with a fixed constant keeps the title's state apart from the state Paragraphs derives
    // from the same seed.
    uint64_t state = Mix64(seed ^ 0x7469746C65ULL);
    std::string title;
    for (int i = 0; i < 4; ++i) {
        state = Mix64(state);
        title += Word(state);
    }
    // The last two words are drawn from Mix64 of the final state and of that state plus one,
    // before the fixed ending.
    return title + U8(u8"，") + Word(Mix64(state)) + Word(Mix64(state + 1)) + U8(u8"成为关注焦点");
}

// Replaces only <, > and &, which is enough for element text, where titles, paragraphs and
// keywords are placed.
std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    }
    return out;
}

// The kind and number of a path "/KIND/N.html".
bool ParsePath(std::string_view path, std::string& kind, uint64_t& number) {
    // For "/news/123.html" the slash after the kind is at 5, kind is "news", and the digits are
    // the three characters before ".html". Paths shorter than 8 characters, or without a second
    // slash, fail.
    if (path.size() < 8 || path[0] != '/' || !path.ends_with(".html")) {
        return false;
    }
    const std::size_t slash = path.find('/', 1);
    if (slash == std::string_view::npos) {
        return false;
    }
    kind = std::string(path.substr(1, slash - 1));
    const std::string_view digits = path.substr(slash + 1, path.size() - slash - 1 - 5);
    // A limit of 18 digits keeps number * 10 + digit within uint64_t, since 10^18 is below its
    // maximum of about 1.8 * 10^19.
    if (digits.empty() || digits.size() > 18) {
        return false;
    }
    number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    // kind stays set even when it is not one of the five kinds. Digits that contain a further
    // slash, as in "/news/1/2.html", have already failed above.
    return kind == "news" || kind == "blog" || kind == "plain" || kind == "list" || kind == "repost";
}

// charsetMeta is inserted unescaped. PlainPage passes an empty one, so its page declares no
// charset.
std::string Head(std::string_view title, std::string_view charsetMeta) {
    return "<!DOCTYPE html>\n<html><head>" + std::string(charsetMeta) + "<title>" + Escape(title) +
           "</title></head>\n<body>\n";
}

std::string ParagraphMarkup(const std::vector<std::string>& paragraphs) {
    std::string html;
    for (const std::string& paragraph : paragraphs) {
        html += "<p>" + Escape(paragraph) + "</p>\n";
    }
    return html;
}

std::string LinkList(uint64_t seed, int count, std::string_view kind) {
    std::string html = "<ul>\n";
    for (int i = 0; i < count; ++i) {
        // Linked numbers stay below 1000000, and each link is titled with Title of that number.
        const uint64_t other = Mix64(seed + static_cast<uint64_t>(i) + 1) % 1000000;
        html += "<li><a href=\"/" + std::string(kind) + "/" + std::to_string(other) + ".html\">" +
                Escape(Title(other)) + "</a></li>\n";
    }
    return html + "</ul>\n";
}

// Built as UTF-8 under a meta that declares GBK; OtherSitePage converts it to GBK before sending.
// Its title and paragraphs use n directly, as OtherSiteTitle and OtherSiteBody do.
std::string NewsPage(uint64_t n) {
    const std::string title = Title(n);
    std::string html = Head(title + U8(u8"_岚雀新闻网"),
                            "<meta http-equiv=\"Content-Type\" content=\"text/html; "
                            "charset=gbk\">");
    html += "<div class=\"top-nav\"><ul class=\"nav\">";
    for (std::u8string_view item : kNavigation) {
        html += "<li><a href=\"/news/\">" + U8(item) + "</a></li>";
    }
    html += "</ul></div>\n<div class=\"breadcrumb\"><a href=\"/\">" + U8(u8"首页") +
            "</a> &gt; <a href=\"/news/\">" + U8(u8"国内") + "</a> &gt; " + U8(u8"正文") + "</div>\n";
    html += "<div class=\"main\"><div class=\"article\" id=\"article\"><h1>" + Escape(title) + "</h1>\n";
    html += "<div class=\"info\"><span class=\"date\">2026-11-28 09:30</span> <span class=\"source\">" +
            U8(u8"来源：岚雀新闻网") + "</span></div>\n";
    html += "<div class=\"share\">" + U8(u8"分享到：") + "<a href=\"#\">" + U8(u8"微信") +
            "</a> <a href=\"#\">" + U8(u8"微博") + "</a></div>\n";
    html += "<div class=\"article-body\" id=\"content\">\n" + ParagraphMarkup(Paragraphs(n)) + "</div>\n";
    html += "<p class=\"editor\">" + U8(u8"责任编辑：张文") + "</p>\n</div>\n";
    html +=
        "<div class=\"related\"><h3>" + U8(u8"相关新闻") + "</h3>\n" + LinkList(n, 6, "news") + "</div>\n";
    html += "<div class=\"comment\" id=\"comments\"><h3>" + U8(u8"网友评论") + "</h3>\n";
    for (int i = 0; i < 4; ++i) {
        html += "<div class=\"comment-item\"><a href=\"/user/" + std::to_string(i) + "\">" + U8(u8"网友") +
                std::to_string(1000 + i) + "</a><p>" + U8(u8"说得好，支持一下！") + "</p></div>\n";
    }
    html += "</div></div>\n<div class=\"footer\">" +
            U8(u8"Copyright 2026 岚雀新闻网 版权所有 未经授权禁止转载") + "</div>\n</body></html>\n";
    return html;
}

std::string BlogPage(uint64_t n) {
    // The offset added to n here is used for both title and paragraphs, and it must match the blog
    // offset in OtherSiteTitle and OtherSiteBody.
    const std::string title = Title(n + 0x626C6F67ULL);
    std::string html = Head(title + U8(u8" | 岚雀的博客"), "<meta charset=\"utf-8\">");
    html += "<header class=\"site-header\"><a class=\"site-title\" href=\"/blog/\">" + U8(u8"岚雀的博客") +
            "</a><nav><a href=\"/blog/\">" + U8(u8"首页") + "</a> <a href=\"/blog/about\">" + U8(u8"关于") +
            "</a></nav></header>\n";
    html += "<div class=\"wrap\"><main><article class=\"post\"><h1 class=\"entry-title\">" + Escape(title) +
            "</h1>\n<div class=\"entry-meta\">" + U8(u8"发表于 2026年11月20日") + "</div>\n";
    html += "<div class=\"entry-content\">\n" + ParagraphMarkup(Paragraphs(n + 0x626C6F67ULL)) + "</div>\n";
    html +=
        "<div class=\"tags\">" + U8(u8"标签：") + "<a href=\"/blog/tag/1\">" + U8(u8"随笔") + "</a></div>\n";
    html += "</article>\n<section id=\"comments\"><h3>" + U8(u8"2 条评论") + "</h3><ol><li>" +
            U8(u8"写得真好，学习了。") + "</li><li>" + U8(u8"期待下一篇。") + "</li></ol></section></main>\n";
    html += "<aside class=\"sidebar\"><h3>" + U8(u8"分类") + "</h3>" + LinkList(n, 5, "blog") + "<h3>" +
            U8(u8"归档") + "</h3><ul><li><a href=\"/blog/2026/11\">" + U8(u8"2026年11月") +
            "</a></li></ul></aside>";
    return html + "</div>\n<footer>" + U8(u8"本博客内容采用知识共享协议") + "</footer>\n</body></html>\n";
}

std::string PlainPage(uint64_t n) {
    const std::string title = Title(n + 0x706C61696EULL);
    // Passes an empty charset meta, and OtherSitePage then sends GBK bytes under a bare
    // "text/html".
    std::string html = Head(title, "");
    html += "<table width=\"960\"><tr><td class=\"menu\"><a href=\"/plain/\">" + U8(u8"公司首页") +
            "</a> | <a href=\"/plain/\">" + U8(u8"公司新闻") + "</a> | <a href=\"/plain/\">" +
            U8(u8"联系我们") + "</a></td></tr>\n<tr><td><h2>" + Escape(title) +
            "</h2>\n<div class=\"text\">\n" + ParagraphMarkup(Paragraphs(n + 0x706C61696EULL)) +
            "</div></td></tr>\n";
    return html + "<tr><td class=\"bottom\">" + U8(u8"地址：某市某区某路 电话：0000-0000000") +
           "</td></tr></table>\n</body></html>\n";
}

// Holds 30 links to news pages and a link to list page n + 1, but no article.
std::string ListPage(uint64_t n) {
    std::string html = Head(U8(u8"新闻列表_岚雀新闻网"), "<meta charset=\"utf-8\">");
    html += "<div class=\"nav\"><a href=\"/news/\">" + U8(u8"首页") + "</a></div>\n<div class=\"list\">" +
            LinkList(n, 30, "news") + "</div>\n<div class=\"pages\"><a href=\"/list/" +
            std::to_string(n + 1) + ".html\">" + U8(u8"下一页") + "</a></div>\n</body></html>\n";
    return html;
}

// The sentence a reposting site adds to the first paragraph.
std::string AddedSentence() {
    return U8(u8"本文转载自网络，观点仅供读者参考。");
}

std::string RepostPage(uint64_t n) {
    const std::string title = U8(u8"转载：") + Title(n + 0x7265706FULL);
    // Uses the paragraphs of n itself, the seed NewsPage uses. The reposted body therefore equals
    // the body of news page n with the added sentence in front of the first paragraph. Paragraphs
    // returns at least four, so front() exists.
    std::vector<std::string> paragraphs = Paragraphs(n);
    paragraphs.front() = AddedSentence() + paragraphs.front();
    std::string html = Head(title, "<meta charset=\"utf-8\">");
    html += "<div id=\"top\"><a href=\"/repost/\">" + U8(u8"转载天地") + "</a> <a href=\"/repost/hot\">" +
            U8(u8"热门") + "</a> <a href=\"/repost/new\">" + U8(u8"最新") + "</a></div>\n";
    html += "<div id=\"post\"><h1>" + Escape(title) + "</h1>\n<div class=\"content\">\n" +
            ParagraphMarkup(paragraphs) + "</div></div>\n";
    html += "<div id=\"hot\"><h3>" + U8(u8"热门文章") + "</h3>" + LinkList(n + 7, 8, "repost") + "</div>\n";
    return html + "<div id=\"foot\">" + U8(u8"转载天地 版权所有") + "</div>\n</body></html>\n";
}

}  // namespace

std::string OtherSitePath(std::string_view keyword, int page, int index) {
    // One number per keyword and page serves every block, so block 5 reposts the news article of
    // block 0 under the same N. Index 4 belongs to the platform article and, like any index past
    // 5, gets an empty path.
    const uint64_t n = HashText(std::string(keyword) + "#" + std::to_string(page) + "#other") % 1000000000ULL;
    switch (index) {
        case 0:
            return "/news/" + std::to_string(n) + ".html";
        case 1:
            return "/blog/" + std::to_string(n) + ".html";
        case 2:
            return "/plain/" + std::to_string(n) + ".html";
        case 3:
            return "/list/" + std::to_string(n) + ".html";
        case 5:
            return "/repost/" + std::to_string(n) + ".html";
        default:
            return {};
    }
}

std::string AnySiteResultPage(std::string_view keyword, int page, std::string_view selfBase) {
    std::string html = Head(std::string(keyword) + U8(u8"_搜索结果"), "<meta charset=\"utf-8\">");
    html += "<div id=\"container\" class=\"container_s\">\n<div id=\"content_left\">\n";
    for (int i = 0; i < kAnySiteResults; ++i) {
        // Blocks are numbered across pages: on page 1, block 0 is "7".
        const std::string number = std::to_string(page * kAnySiteResults + i + 1);
        std::string link;
        std::string title;
        if (i == 4) {
            const std::string id = ResultArticleId(keyword, page, i);
            link = std::string(selfBase) + "/link?url=" + LinkToken(id);
            title = ArticleTitle(id);
        } else {
            const std::string path = OtherSitePath(keyword, page, i);
            link = std::string(selfBase) + "/link?site=" + SiteLinkToken(path);
            // Block 3 gets a fixed title because OtherSiteTitle returns empty for the list page.
            title = i == 3 ? U8(u8"新闻列表") : OtherSiteTitle(path);
        }
        html += "<div class=\"result c-container \" id=\"" + number +
                "\" tpl=\"se_com_default\"><h3 class=\"t\">"
                "<a href = \"" +
                link + "\" target=\"_blank\">" + Escape(title) + "</a></h3><div class=\"c-abstract\">" +
                Escape(std::string(keyword)) + "</div></div>\n";
    }
    return html + "</div>\n</div>\n</body></html>\n";
}

std::string SiteLinkToken(std::string_view path) {
    // Writes each byte XOR 0x3C as two lowercase hex digits, so '/' (0x2F) becomes "13".
    return XorHexToken(path, 0x3C);
}

bool SitePathOfToken(std::string_view token, std::string& path) {
    path.clear();
    // The 200-character limit admits paths of up to 100 bytes.
    if (token.empty() || token.size() % 2 != 0 || token.size() > 200) {
        return false;
    }
    for (std::size_t i = 0; i < token.size(); i += 2) {
        unsigned value = 0;
        const std::string pair(token.substr(i, 2));
        // Only lowercase hex passes, which is the form XorHexToken writes. "1A" fails the
        // character check even though sscanf would read it.
        if (std::sscanf(pair.c_str(), "%2x", &value) != 1 ||
            pair.find_first_not_of("0123456789abcdef") != std::string::npos) {
            return false;
        }
        path.push_back(static_cast<char>(value ^ 0x3C));
    }
    std::string kind;
    uint64_t number = 0;
    // The decoded path must still name a page of one of the five kinds. path keeps the decoded
    // text even when this returns false.
    return ParsePath(path, kind, number);
}

bool OtherSitePage(std::string_view path, OtherPage& page) {
    std::string kind;
    uint64_t n = 0;
    if (!ParsePath(path, kind, n)) {
        return false;
    }
    if (kind == "news") {
        page = {Utf8ToGbk(NewsPage(n)), "text/html; charset=gbk"};
    } else if (kind == "plain") {
        page = {Utf8ToGbk(PlainPage(n)), "text/html"};
    } else if (kind == "blog") {
        page = {BlogPage(n), "text/html; charset=utf-8"};
    } else if (kind == "list") {
        page = {ListPage(n), "text/html; charset=utf-8"};
    } else {
        // This branch receives only "repost", since ParsePath admits no other remaining kind.
        page = {RepostPage(n), "text/html; charset=utf-8"};
    }
    return true;
}

std::string OtherSiteTitle(std::string_view path) {
    std::string kind;
    uint64_t n = 0;
    if (!ParsePath(path, kind, n)) {
        return {};
    }
    if (kind == "news") {
        return Title(n);
    }
    if (kind == "blog") {
        return Title(n + 0x626C6F67ULL);
    }
    if (kind == "plain") {
        return Title(n + 0x706C61696EULL);
    }
    if (kind == "repost") {
        return U8(u8"转载：") + Title(n + 0x7265706FULL);
    }
    // Reached only by "list", which has no article.
    return {};
}

std::string OtherSiteBody(std::string_view path) {
    std::string kind;
    uint64_t n = 0;
    if (!ParsePath(path, kind, n) || kind == "list") {
        return {};
    }
    // Uses the same seeds as the page builders: n plus the kind's offset for blog and plain, and n
    // itself for news and repost.
    const uint64_t seed = kind == "blog" ? n + 0x626C6F67ULL : kind == "plain" ? n + 0x706C61696EULL : n;
    std::vector<std::string> paragraphs = Paragraphs(seed);
    if (kind == "repost") {
        paragraphs.front() = AddedSentence() + paragraphs.front();
    }
    std::string body;
    for (const std::string& paragraph : paragraphs) {
        // Joins paragraphs with a blank line between them and none before the first.
        body += (body.empty() ? "" : "\n\n") + paragraph;
    }
    return body;
}

}  // namespace lanque::services
