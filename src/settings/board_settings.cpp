#include "settings/board_settings.h"

#include <algorithm>
#include <string_view>

#include "settings/block_setting.h"
#include "settings/control_state_file.h"
#include "text/cutters.h"
#include "text/numbers.h"

namespace lanque {

int BoardSettings::Number(const char* box) const {
    return IntegerValue(m_board.GetText(box));
}

int BoardSettings::PagesPerKeyword() const {
    return Number(kPagesBox);
}

int BoardSettings::SearchThreads() const {
    return Number(kSearchThreadsBox);
}

int BoardSettings::ArticleThreads() const {
    return Number(kArticleThreadsBox);
}

int BoardSettings::TotalThreads() const {
    const Text text = Trim(m_board.GetText(kSearchThreadsBox));
    const Text automatic = "自动";
    if (text.rfind(automatic, 0) != 0) {
        return 0;
    }
    return std::max(IntegerValue(std::string_view(text).substr(automatic.size())), 2);
}

bool BoardSettings::SearchThroughProxy() const {
    return m_board.IsChecked(kSearchProxyBox);
}

bool BoardSettings::TranslateThroughProxy() const {
    return m_board.IsChecked(kTranslationProxyBox);
}

ProxyOrder BoardSettings::Proxy() const {
    return {m_board.GetText(kProxyOrderBox), m_board.GetText(kProxySecretBox)};
}

bool BoardSettings::Translate() const {
    return m_board.IsChecked(kTranslateBox);
}

bool BoardSettings::Rewrite() const {
    return m_board.IsChecked(kRewriteBox);
}

bool BoardSettings::RewriteTitle() const {
    return m_board.IsChecked(kRewriteTitleBox);
}

int BoardSettings::RewritePasses() const {
    return Number(kRewritePassesBox);
}

RewriteAccount BoardSettings::Account() const {
    return {m_board.GetText(kRewriteUserBox), m_board.GetText(kRewriteSecretBox)};
}

bool BoardSettings::SharedResultFile() const {
    return m_board.IsChecked(kSharedDatabaseBox);
}

bool BoardSettings::SaveTextFiles() const {
    return m_board.IsChecked(kSaveTextFileBox);
}

bool BoardSettings::AnySite() const {
    return m_board.IsChecked(kAnySiteBox);
}

SettingValues ReadSettings(const ControlBoard& board) {
    const BoardSettings settings(board);
    SettingValues values;
    values.pagesPerKeyword = settings.PagesPerKeyword();
    values.searchThreads = settings.SearchThreads();
    values.articleThreads = settings.ArticleThreads();
    values.totalThreads = settings.TotalThreads();
    values.searchThroughProxy = settings.SearchThroughProxy();
    values.translateThroughProxy = settings.TranslateThroughProxy();
    const ProxyOrder order = settings.Proxy();
    values.proxyOrderNumber = order.number;
    values.proxySecret = order.secret;
    values.translate = settings.Translate();
    values.rewrite = settings.Rewrite();
    values.rewriteTitle = settings.RewriteTitle();
    values.rewritePasses = settings.RewritePasses();
    const RewriteAccount account = settings.Account();
    values.rewriteUser = account.user;
    values.rewriteSecret = account.secret;
    values.sharedResultFile = settings.SharedResultFile();
    values.saveTextFiles = settings.SaveTextFiles();
    values.blocking = settings.Blocking();
    values.anySite = settings.AnySite();
    return values;
}

SettingValues DesignSettings(const WindowDesign& design) {
    return ReadSettings(ControlBoard(design));
}

SettingValues SavedSettings(const std::filesystem::path& programFolder, LogSink* log) {
    const WindowDesign design(Endpoints::Defaults());
    ControlBoard board(design);
    RestoreControlState(board, design, programFolder, ControlStateFile(programFolder), log);
    SettingValues values = ReadSettings(board);
    values.blocking = BlockHandlingFor(programFolder);
    return values;
}

}  // namespace lanque
