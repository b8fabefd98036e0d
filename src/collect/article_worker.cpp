#include "collect/article_worker.h"

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "collect/any_site.h"
#include "collect/content_processing.h"
#include "collect/markup.h"
#include "collect/result_storage.h"
#include "generate/translation.h"
#include "http/com_http_client.h"
#include "text/cutters.h"
#include "text/encodings.h"
#include "text/gbk.h"
#include "text/numbers.h"

namespace lanque {

namespace {

constexpr int kFetchAttempts = 3;
constexpr std::chrono::milliseconds kFetchRetry{300};
constexpr std::string_view kTitleStart = "<div class=\"article-title\">";
constexpr std::string_view kContentStart = "<div class=\"article-content\">";

// The article page, converted to GBK; the last one fetched when none held the id.
bool FetchPageHolding(const Text& address, const Text& id, Text& page) {
    ComHttpOptions options;
    options.noRedirect = true;
    for (int attempt = 1; attempt <= kFetchAttempts; ++attempt) {
        page = Utf8ToGbk(ComHttpClient(address, options));
        if (GbkContains(page, id)) {
            return true;
        }
        if (attempt < kFetchAttempts) {
            std::this_thread::sleep_for(kFetchRetry);
        }
    }
    return false;
}

// The line the task writes after the body rewrite: its result code on a line of its own.
Text ResultCodeLine(StepOutcome outcome) {
    return outcome == StepOutcome::Done ? "1" : "-1";
}

// The steps of one task after a successful fetch, each setting read when its step is reached. The
// last step's outcome carries over: a failed earlier step skips the body rewrite, and the article is
// then stored as it stands.
class ArticleProcessing {
public:
    ArticleProcessing(EngineContext& context, ArticleRecord& record, const Text& id)
        : m_context(context), m_record(record), m_id(id) {}

    // The form in which the record is to be stored.
    ArticleForm Run() {
        if (Settings().Translate()) {
            Translate();
        }
        if (!Settings().Rewrite()) {
            return ArticleForm::Extracted;
        }
        Log("【" + m_id + "】AI内容处理中。。。");
        if (Settings().RewriteTitle()) {
            RewriteTitle();
        } else {
            m_record.processedTitle = m_record.title;
        }
        if (m_last == StepOutcome::Done) {
            Take(RewriteBody(m_context, m_record.body, Passes()), m_record.processedBody);
            Log(ResultCodeLine(m_last));
            Log("【" + m_id + "】AI内容处理中！_" + m_status + "|内容\r\n已自动入库");
        }
        return m_last == StepOutcome::Done ? ArticleForm::Rewritten : ArticleForm::Extracted;
    }

private:
    void Translate() {
        Log("【" + m_id + "】AI2.0处理中。。。");
        Text title;
        Take(TranslateText(m_context.endpoints, Settings(), m_record.title), title);
        Log("]AI2.0标题处理中！_" + m_status + "\r\n原内容标题【" + m_record.title +
            "】\r\nAI2.0处理后的内容标题【" + title + "】");
        if (m_last == StepOutcome::Failed) {
            return;
        }
        m_record.title = title;
        Log("]AI2.0文章处理中！_" + m_status);
        StepResult body = TranslateBody(m_context, m_record.body);
        m_last = body.outcome;
        if (m_last == StepOutcome::Done) {
            m_record.body = std::move(body.output);
        }
    }

    void RewriteTitle() {
        Take(RewriteText(m_context, m_record.title, Passes()), m_record.processedTitle);
        Log("]AI内容处理中！_" + m_status + "\r\n原内容标题【" + m_record.title +
            "】\r\nAI处理后的内容标题【" + m_record.processedTitle + "】");
    }

    // A step's outcome carries over, its status goes into the next log line, its output to the record.
    void Take(StepResult result, Text& output) {
        m_last = result.outcome;
        m_status = std::move(result.status);
        output = std::move(result.output);
    }

    const EngineSettings& Settings() const { return *m_context.settings; }
    int Passes() const { return Settings().RewritePasses(); }
    void Log(const Text& line) { m_context.log.LogLine(line); }

    EngineContext& m_context;
    ArticleRecord& m_record;
    const Text& m_id;
    Text m_status;
    StepOutcome m_last = StepOutcome::Done;
};

// Ends a job whose page is kept out of the results (no article, or a near-copy): the address stays
// recorded, so later searches pass it over, and the log says why.
void SettleWithoutStoring(EngineContext& context, AddressHandoff& handoff, const ArticleJob& job,
                          const Text& line) {
    context.log.LogLine(line);
    // Abandoned when the program is ending: the handoff's close counted it as released.
    [[maybe_unused]] const AddressHandoff::Settled settled =
        handoff.Settle(context, job, [] { return true; });
}

}  // namespace

Text FetchStatusText(ArticleFetch fetch) {
    switch (fetch) {
        case ArticleFetch::Fetched:
            return "成功";
        case ArticleFetch::NotShown:
            return "失败";
        case ArticleFetch::Incomplete:
            break;
    }
    return {};
}

ArticleFetch FetchArticle(ArticleRecord& record) {
    const Text id = QueryParam(record.address, "id");
    Text page;
    if (!FetchPageHolding(record.address, id, page)) {
        return ArticleFetch::NotShown;
    }
    return ExtractArticle(page, record) ? ArticleFetch::Fetched : ArticleFetch::Incomplete;
}

bool ExtractArticle(const Text& page, ArticleRecord& record) {
    const Text titleElement = ElementAt(page, kTitleStart, "<div", "</div>");
    const Text title = TextBetween(titleElement, "<h2>", "</h2>");
    const Text content = ElementAt(page, kContentStart, "<div", "</div>");
    if (title.empty() || content.empty()) {
        return false;
    }
    record.title = title;
    record.body = TextBetween(content + "|||||", kContentStart, "</div>|||||");
    return true;
}

void RunArticleTask(EngineContext& context, CollectionTally& tally, AddressHandoff& handoff,
                    const ArticleJob& job) {
    if (!handoff.Holds(job)) {
        return;  // the program is ending: the address was already given back
    }
    ArticleRecord record;
    record.address = job.address;
    record.keyword = job.keyword;
    const bool anySite = context.settings->AnySite();
    Text plainBody;
    bool skipped = false;
    ArticleFetch fetch;
    if (anySite && !OnArticlePlatform(context.endpoints, record.address)) {
        const AnySiteFetch got = FetchAnySiteArticle(record, plainBody);
        skipped = got == AnySiteFetch::TooShort;
        fetch = got == AnySiteFetch::Fetched ? ArticleFetch::Fetched : ArticleFetch::NotShown;
    } else {
        fetch = FetchArticle(record);
        if (anySite) {
            plainBody = TagsRemoved(record.body);  // the text a near-copy shares
        }
    }
    const bool fetched = fetch == ArticleFetch::Fetched;
    const Text id =
        anySite ? AnySiteArticleId(context.endpoints, record.address) : QueryParam(record.address, "id");
    if (skipped) {
        SettleWithoutStoring(context, handoff, job, "【" + id + "】不是文章页（没有成段的正文），已跳过");
        ++tally.skipped;
        return;
    }
    context.log.LogLine("【" + id + "】AI采集文章内容_" + FetchStatusText(fetch));
    bool fingerprinted = false;
    if (fetched && anySite) {
        const FingerprintOutcome copy =
            context.database->RecordFingerprint(NearCopyRecord(record.address, plainBody));
        if (copy.kind == FingerprintOutcome::Kind::NearCopy) {
            SettleWithoutStoring(context, handoff, job,
                                 "【" + id + "】近似重复_与已入库文章[" + copy.original + "]相同，不再入库");
            ++tally.duplicates;
            ++tally.nearCopies;
            return;
        }
        fingerprinted = copy.kind == FingerprintOutcome::Kind::Recorded;
    }
    std::function<bool()> store;
    if (fetched) {
        const ArticleForm form = ArticleProcessing(context, record, id).Run();
        store = [&context, &record, form, fingerprinted] {
            const bool stored = StoreResult(context, record, form) == StoreOutcome::Stored;
            if (!stored && fingerprinted) {
                context.database->ForgetFingerprint(record.address);  // a later copy may then be stored
            }
            return stored;
        };
    }
    switch (handoff.Settle(context, job, store)) {
        case AddressHandoff::Settled::Stored:
            ++tally.stored;
            break;
        case AddressHandoff::Settled::Released:
            ++tally.failed;
            if (fetched) {
                context.log.LogLine("【" + id + "】文章入库失败");
            }
            break;
        case AddressHandoff::Settled::Abandoned:
            break;  // counted as released by the handoff's close
    }
}

}  // namespace lanque
