#pragma once

#include <filesystem>
#include <utility>

#include "collect/engine_context.h"
#include "controls/control_board.h"
#include "controls/window_design.h"
#include "generate/engine_settings.h"

// The one place where the engine's settings meet the window's controls: which control holds which
// setting, read live from the control board by the window and from the saved controls by lanque-collect.
namespace lanque {

inline constexpr const char* kPagesBox = "编辑框_Page";
inline constexpr const char* kSearchThreadsBox = "编辑框_采集线程";
inline constexpr const char* kArticleThreadsBox = "编辑框_文章线程";
inline constexpr const char* kSearchProxyBox = "选择框_启用代理";
inline constexpr const char* kTranslationProxyBox = "选择框4";
inline constexpr const char* kProxyOrderBox = "编辑框_orderno代理";
inline constexpr const char* kProxySecretBox = "编辑框_secret代理";
inline constexpr const char* kTranslateBox = "选择框_启用中英转换";
inline constexpr const char* kRewriteBox = "选择框_启用伪原创";
inline constexpr const char* kRewriteTitleBox = "选择框2";
inline constexpr const char* kRewritePassesBox = "编辑框_处理次数伪原创";
inline constexpr const char* kRewriteUserBox = "编辑框_User伪原创";
inline constexpr const char* kRewriteSecretBox = "编辑框_secret伪原创";
inline constexpr const char* kSharedDatabaseBox = "选择框6";
inline constexpr const char* kSaveTextFileBox = "选择框5";
inline constexpr const char* kAnySiteBox = "选择框_任意站点";

// The engine's settings over the board: every call reads its controls anew. The handling of blocked
// search pages has no control; the front end reads it from the settings file.
class BoardSettings final : public EngineSettings {
public:
    explicit BoardSettings(const ControlBoard& board, BlockHandling blocking = {})
        : m_board(board), m_blocking(std::move(blocking)) {}

    int PagesPerKeyword() const override;
    int SearchThreads() const override;
    int ArticleThreads() const override;
    // "自动N" in the search-thread box: N threads in all (at least 2; "自动" alone is 2), split as the
    // work asks, and the article-thread box is not read; any other text: 0, the fixed split.
    int TotalThreads() const override;
    bool SearchThroughProxy() const override;
    bool TranslateThroughProxy() const override;
    ProxyOrder Proxy() const override;
    bool Translate() const override;
    bool Rewrite() const override;
    bool RewriteTitle() const override;
    int RewritePasses() const override;
    RewriteAccount Account() const override;
    bool SharedResultFile() const override;
    bool SaveTextFiles() const override;
    BlockHandling Blocking() const override { return m_blocking; }
    bool AnySite() const override;

private:
    int Number(const char* box) const;

    const ControlBoard& m_board;
    const BlockHandling m_blocking;
};

// Every setting as the board holds it now.
SettingValues ReadSettings(const ControlBoard& board);
// Every setting as a fresh window shows it, from the design's default texts.
SettingValues DesignSettings(const WindowDesign& design);
// Every setting as the window shows it after a start, for a front end without a window: the values saved in
// the program folder's setsoft.ini over the design's, and the handling of blocked search pages. A settings
// file that is there but cannot be read is set aside, and the log (when given) says where.
SettingValues SavedSettings(const std::filesystem::path& programFolder, LogSink* log = nullptr);

}  // namespace lanque
