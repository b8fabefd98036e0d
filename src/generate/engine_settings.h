#pragma once

#include <chrono>
#include <utility>
#include <vector>

#include "text/text.h"

// The user's settings as the engine reads them, in its own terms. The window implements them over its
// controls (settings/board_settings.h), so each value is read when the step that needs it is reached and a
// change in the window reaches the next such step; lanque-collect gives fixed values made from its
// options and the saved settings.
namespace lanque {

// The forwarding proxy's order, which signs every proxied request.
struct ProxyOrder {
    Text number;
    Text secret;
};

// The rewriting service's account, which signs every rewrite request of an article.
struct RewriteAccount {
    Text user;
    Text secret;
};

// How the search side meets a search engine that blocks it: the texts of its verification page, and the
// bounds of the back-off (each block of a host in a row waits twice as long, from the first wait up to
// the longest, and a page blocked this many times is left for the next run).
struct BlockHandling {
    std::vector<Text> markers;  // empty: the public engine's own (DefaultBlockMarkers)
    std::chrono::milliseconds firstWait{2000};
    std::chrono::milliseconds longestWait{60000};
    int triesPerPage = 6;
};

// Every setting as a value. Counts are as the user wrote them (the value of the text, 0 when it holds
// no number); the engine applies its own lower bounds.
struct SettingValues {
    int pagesPerKeyword = 0;
    int searchThreads = 0;
    int articleThreads = 0;
    int totalThreads = 0;  // above 0: threads in all, split between the two sides as their work asks
    bool searchThroughProxy = false;
    bool translateThroughProxy = false;
    Text proxyOrderNumber;
    Text proxySecret;
    bool translate = false;  // the Chinese-English-Chinese round trip before the rewrite
    bool rewrite = false;
    bool rewriteTitle = false;
    int rewritePasses = 0;
    Text rewriteUser;
    Text rewriteSecret;
    bool sharedResultFile = false;  // every keyword's rows in the one shared result file
    bool saveTextFiles = false;     // each rewritten article also as a text file
    BlockHandling blocking;
    bool anySite = false;  // follow result links to any site, not only the article platform
};

class EngineSettings {
public:
    virtual ~EngineSettings() = default;

    virtual int PagesPerKeyword() const = 0;
    virtual int SearchThreads() const = 0;
    virtual int ArticleThreads() const = 0;
    virtual int TotalThreads() const = 0;
    virtual bool SearchThroughProxy() const = 0;
    virtual bool TranslateThroughProxy() const = 0;
    virtual ProxyOrder Proxy() const = 0;
    virtual bool Translate() const = 0;
    virtual bool Rewrite() const = 0;
    virtual bool RewriteTitle() const = 0;
    virtual int RewritePasses() const = 0;
    virtual RewriteAccount Account() const = 0;
    virtual bool SharedResultFile() const = 0;
    virtual bool SaveTextFiles() const = 0;
    virtual BlockHandling Blocking() const = 0;
    virtual bool AnySite() const = 0;
};

// Settings that do not change while they are read: lanque-collect's, and tests'.
class FixedSettings final : public EngineSettings {
public:
    explicit FixedSettings(SettingValues values) : m_values(std::move(values)) {}

    int PagesPerKeyword() const override { return m_values.pagesPerKeyword; }
    int SearchThreads() const override { return m_values.searchThreads; }
    int ArticleThreads() const override { return m_values.articleThreads; }
    int TotalThreads() const override { return m_values.totalThreads; }
    bool SearchThroughProxy() const override { return m_values.searchThroughProxy; }
    bool TranslateThroughProxy() const override { return m_values.translateThroughProxy; }
    ProxyOrder Proxy() const override { return {m_values.proxyOrderNumber, m_values.proxySecret}; }
    bool Translate() const override { return m_values.translate; }
    bool Rewrite() const override { return m_values.rewrite; }
    bool RewriteTitle() const override { return m_values.rewriteTitle; }
    int RewritePasses() const override { return m_values.rewritePasses; }
    RewriteAccount Account() const override { return {m_values.rewriteUser, m_values.rewriteSecret}; }
    bool SharedResultFile() const override { return m_values.sharedResultFile; }
    bool SaveTextFiles() const override { return m_values.saveTextFiles; }
    BlockHandling Blocking() const override { return m_values.blocking; }
    bool AnySite() const override { return m_values.anySite; }

private:
    SettingValues m_values;
};

}  // namespace lanque
