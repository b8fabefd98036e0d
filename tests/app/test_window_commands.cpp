/*
 * Tests the window command handlers installed on the control board. Two address buttons open the
 * site and API documentation endpoints through the desktop. The translation box is coupled to the
 * rewriting box: turning translation on checks rewriting and disables it, and turning it off
 * re-enables rewriting while leaving it checked. `ApplyRestoredCoupling` applies the locked state
 * to restored settings without a click.
 */
#include <memory>

#include <gtest/gtest.h>

#include "app/window_commands.h"
#include "support/scripted_desktop.h"

namespace lanque {
namespace {

constexpr const char* kTranslate = "选择框_启用中英转换";
constexpr const char* kRewrite = "选择框_启用伪原创";

class WindowCommandsTest : public ::testing::Test {
protected:
    // The handlers are installed before any test calls `Click`.
    void SetUp() override { InstallWindowCommands(m_context); }

    std::shared_ptr<test::ScriptedDesktop> m_desktop = std::make_shared<test::ScriptedDesktop>();
    // None of these tests reads or writes the program folder.
    std::shared_ptr<AppContext> m_context = MakeAppContext("/nonexistent", Endpoints::Defaults(), m_desktop);
    ControlBoard& m_board = m_context->board;
};

TEST_F(WindowCommandsTest, TheAddressButtonsOpenTheSiteAndTheApiDocumentation) {
    EXPECT_TRUE(m_board.Click("按钮5"));
    EXPECT_TRUE(m_board.Click("按钮6"));
    EXPECT_EQ(m_desktop->OpenedAddresses(),
              (std::vector<Text>{m_context->engine.endpoints.site, m_context->engine.endpoints.apiDocs}));
}

TEST_F(WindowCommandsTest, TranslationOnLocksRewritingOnAndOffFreesItStillOn) {
    struct Step {
        bool rewriteBefore;
        bool translateAfter;
    } steps[] = {{false, true}, {true, false}, {false, true}, {false, false}};
    for (const Step& step : steps) {
        // Rewriting is re-enabled each time because the previous step may have locked it.
        m_board.SetEnabled(kRewrite, true);
        m_board.SetChecked(kRewrite, step.rewriteBefore);
        m_board.SetChecked(kTranslate, !step.translateAfter);
        ASSERT_TRUE(m_board.Click(kTranslate));
        EXPECT_EQ(m_board.IsChecked(kTranslate), step.translateAfter);
        EXPECT_TRUE(m_board.IsChecked(kRewrite));
        EXPECT_EQ(m_board.IsEnabled(kRewrite), !step.translateAfter);
    }
    // A locked rewriting box ignores the user's clicks.
    m_board.SetChecked(kTranslate, false);
    // This click turns translation on, so rewriting is locked, and `Click` on it returns false
    // without unchecking it.
    m_board.Click(kTranslate);
    EXPECT_FALSE(m_board.Click(kRewrite));
    EXPECT_TRUE(m_board.IsChecked(kRewrite));
}

TEST_F(WindowCommandsTest, RestoredTranslationKeepsRewritingLockedOnAndLeavesItAloneOtherwise) {
    m_board.SetChecked(kTranslate, true);
    m_board.SetChecked(kRewrite, false);
    // Restored translation on forces rewriting checked and disabled; with translation off, the
    // second half shows both rewriting flags left as set.
    ApplyRestoredCoupling(m_board);
    EXPECT_TRUE(m_board.IsChecked(kRewrite));
    EXPECT_FALSE(m_board.IsEnabled(kRewrite));

    m_board.SetChecked(kTranslate, false);
    m_board.SetChecked(kRewrite, false);
    m_board.SetEnabled(kRewrite, true);
    ApplyRestoredCoupling(m_board);
    EXPECT_FALSE(m_board.IsChecked(kRewrite));
    EXPECT_TRUE(m_board.IsEnabled(kRewrite));
}

}  // namespace
}  // namespace lanque
