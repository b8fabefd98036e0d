#pragma once

#include <string>
#include <string_view>

// Article sites of other shapes than the article platform, for collecting from any site offline, and the
// search engine's result page that links to them. Every page is made from its path alone.
//
// A result page of a query without the "site:" restriction holds kAnySiteResults blocks in the platform's
// result layout, each linking through the engine's "/link?site=TOKEN" redirect (or, for the platform
// article among them, "/link?url=TOKEN"):
//   0  /news/N.html    a GBK news page: navigation, share bar, the article, "责任编辑", related links,
//                      comments and a copyright footer; declared GBK in the header and the page
//   1  /blog/N.html    a UTF-8 blog post with a side column of categories and archives, and comments
//   2  /plain/N.html   a GBK page that declares no charset, neither in the header nor in the page
//   3  /list/N.html    a list of links: no article
//   4  the platform article of the result block as a restricted query would give it
//   5  /repost/N.html  the news article of block 0 reposted: another site's frame, another title and a
//                      sentence added to its first paragraph
namespace lanque::services {

inline constexpr int kAnySiteResults = 6;

// The result page of an unrestricted query. selfBase is the engine's base URL, used in its links.
std::string AnySiteResultPage(std::string_view keyword, int page, std::string_view selfBase);
// The path ("/news/N.html", ...) of result block index of a page.
std::string OtherSitePath(std::string_view keyword, int page, int index);

// The redirect token of a site path, and back; false for a token that names no path of the sites.
std::string SiteLinkToken(std::string_view path);
bool SitePathOfToken(std::string_view token, std::string& path);

struct OtherPage {
    std::string body;         // as sent: GBK for the news and plain pages, else UTF-8
    std::string contentType;  // the Content-Type header
};
// The page at a path of the sites; false for a path that names none.
bool OtherSitePage(std::string_view path, OtherPage& page);

// The title and the paragraphs (UTF-8, separated by "\n\n") of the article on a page of the sites; empty
// for the list page.
std::string OtherSiteTitle(std::string_view path);
std::string OtherSiteBody(std::string_view path);

}  // namespace lanque::services
