/*
 * FetchNotice POSTs an empty body to the given address with a fixed set of header lines, and
 * returns the UTF-8 reply converted to GBK. An optional time limit and byte cap come after the
 * address. Every kind of failure, from connecting through reading and certificate checks, gives an
 * empty string, so the caller cannot tell them apart.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http/notice_fetch.h"
#include "support/gbk_assert.h"
#include "support/recording_server.h"
#include "support/test_support.h"

namespace lanque {
namespace {

using test::RecordingServer;
using test::ScriptedReply;

TEST(FetchNotice, PostsAndConvertsTheUtf8Notice) {
    RecordingServer server;
    server.Queue(ScriptedReply::Ok(test::Utf8(u8"欢迎使用岚雀\r\n")));
    EXPECT_GBK_EQ(FetchNotice(server.BaseUrl() + "/notice.php?v=5"), "欢迎使用岚雀\r\n");
    auto request = server.LastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/notice.php?v=5");
    // The header lines must match exactly and in this order, Content-Length: 0 included.
    std::vector<std::string> expected = {
        "Host: " + server.HostPort(), "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)",
        "Accept: */*", "Content-Type: application/x-www-form-urlencoded", "Content-Length: 0"};
    EXPECT_EQ(request.headerLines, expected);
    EXPECT_EQ(request.body, "");
}

// The redirect is not followed: one request is made, and the redirect's own body "moved" comes
// back. A bare base address is sent with target "/".
TEST(FetchNotice, RedirectIsReadLikeAnyReply) {
    RecordingServer server;
    server.Queue(ScriptedReply::Redirect(302, "/elsewhere"));
    EXPECT_EQ(FetchNotice(server.BaseUrl()), "moved");
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.LastRequest().target, "/");
}

TEST(FetchNotice, EveryFailureIsEmpty) {
    int closedPort;
    {
        RecordingServer gone;
        closedPort = gone.Port();
    }
    EXPECT_EQ(FetchNotice("http://127.0.0.1:" + std::to_string(closedPort) + "/"), "");

    RecordingServer slow;
    ScriptedReply late = ScriptedReply::Ok("late");
    late.delayMs = 5000;
    slow.Queue(late);
    // The second argument is the time limit: 300 ms against a reply delayed by 5000 ms.
    EXPECT_EQ(FetchNotice(slow.BaseUrl() + "/", std::chrono::milliseconds(300)), "");

    RecordingServer big;
    big.Queue(ScriptedReply::Ok(std::string(65, 'n')));
    // kNoticeTimeLimit keeps the default limit, and the third argument caps the body at 64 bytes,
    // so 65 bytes fail.
    EXPECT_EQ(FetchNotice(big.BaseUrl() + "/", kNoticeTimeLimit, 64), "");

    RecordingServer cut;
    ScriptedReply half = ScriptedReply::Ok(std::string(100, 'h'));
    half.closeMidBody = true;
    cut.Queue(half);
    // A body cut short gives empty, not the bytes read so far.
    EXPECT_EQ(FetchNotice(cut.BaseUrl() + "/"), "");

    // certificate errors are not ignored
    RecordingServer secure(true);
    secure.Queue(ScriptedReply::Ok("notice"));
    EXPECT_EQ(FetchNotice(secure.BaseUrl() + "/"), "");
}

}  // namespace
}  // namespace lanque
