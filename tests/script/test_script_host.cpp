/*
 * Checks that the script host runs only the one token script it accepts. Once that script has been
 * executed, Run calls tk with string arguments and returns its result as text. Any other code is
 * refused with an error text. Reset drops the defined function and clears the error. Copies of a
 * host share one engine, so code added through a copy is seen by the original.
 */
#include <gtest/gtest.h>

#include "script/script_host.h"
#include "script/token.h"

namespace lanque {
namespace {

TEST(ScriptHost, TokenScriptDefinesTk) {
    ScriptHost host;
    ASSERT_TRUE(host.ExecuteStatement(kTokenScript));
    EXPECT_EQ(host.ErrorText(), "");
    // Expected results are fixed strings, so any change in the token script's arithmetic shows up
    // here; an empty input still yields a value, and a second argument does not change the result.
    EXPECT_EQ(host.Run("tk", {""}), "263193.145255");
    EXPECT_EQ(host.Run("tk", {"你好"}), "916876.773874");
    EXPECT_EQ(host.Run("tk", {"Hello", "ignored"}), "655597.799635");
    EXPECT_EQ(host.ErrorText(), "");
}

TEST(ScriptHost, RunFailsUntilTheFunctionIsDefined) {
    ScriptHost host;
    EXPECT_EQ(host.Run("tk", {"a"}), "");
    EXPECT_NE(host.ErrorText(), "");
    // Leading line breaks and trailing blanks around the script are accepted. After that, Run is
    // checked for the case of the name, for a missing argument and for more than six arguments.
    ASSERT_TRUE(host.ExecuteStatement("\r\n" + Text(kTokenScript) + "  "));
    EXPECT_EQ(host.Run("tk", {"a"}), "347446.228936");
    EXPECT_EQ(host.Run("TK", {"a"}), "");
    EXPECT_EQ(host.Run("tk"), "") << "tk needs its argument";
    EXPECT_EQ(host.Run("tk", {"1", "2", "3", "4", "5", "6", "7"}), "") << "at most six arguments";
    EXPECT_NE(host.ErrorText(), "");
    host.Reset();
    EXPECT_EQ(host.ErrorText(), "");
    EXPECT_EQ(host.Run("tk", {"a"}), "");
}

TEST(ScriptHost, OtherCodeIsNeverRun) {
    ScriptHost host;
    const char* codes[] = {"var x = 1;", "function tk(a) { return 'fake'; }", "while(true){}",
                           "function tkMix(a, ops) {"};
    for (const char* code : codes) {
        // Each refused code leaves tk undefined, so nothing of it ran. A blank statement is
        // accepted as empty, but Eval of an expression still fails.
        EXPECT_FALSE(host.ExecuteStatement(code)) << code;
        EXPECT_NE(host.ErrorText(), "") << code;
        EXPECT_EQ(host.Run("tk", {"a"}), "") << code;
    }
    EXPECT_TRUE(host.ExecuteStatement("   ")) << "no statements, no error";
    EXPECT_EQ(host.Eval("1+1"), "");
    EXPECT_NE(host.ErrorText(), "");
}

TEST(ScriptHost, LanguageAndPropertiesAndSharedEngine) {
    ScriptHost host;
    EXPECT_EQ(host.Language(), "JScript");
    // Any nonzero value selects vbs, as 7 shows, and under vbs the JScript token script is
    // refused.
    EXPECT_EQ(host.Language(1), "vbs");
    EXPECT_EQ(host.Language(7), "vbs");
    EXPECT_FALSE(host.ExecuteStatement(kTokenScript)) << "the token script is JScript";
    EXPECT_EQ(host.Language(0), "JScript");
    EXPECT_EQ(host.Timeout(), -1);
    EXPECT_EQ(host.Timeout(5000), 5000);
    EXPECT_EQ(host.State(), 0);
    EXPECT_EQ(host.State(1), 1);
    EXPECT_TRUE(host.AllowUI(true));
    EXPECT_TRUE(host.AllowUI());
    EXPECT_EQ(host.SiteWindow(42), 42);

    // The copy holds the same engine rather than a new one, while a separately constructed host
    // gets its own.
    ScriptHost copy = host;
    EXPECT_EQ(copy.Engine(), host.Engine());
    copy.AddCode(kTokenScript);
    EXPECT_EQ(host.Run("tk", {"a"}), "347446.228936") << "a copy shares the engine";
    ScriptHost other;
    EXPECT_NE(other.Engine(), host.Engine());
}

}  // namespace
}  // namespace lanque
