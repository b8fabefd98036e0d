/*
 * Runs the generation command on the calling thread. Each pass takes the source article, or with
 * the round-trip box checked its translation to English and back (both shown on the board,
 * followed by a pause). It sends that text as one signed form post, and the reply overwrites one
 * shared JSON document. Only the last reply's values reach the result boxes.
 */
#include "app/generation_command.h"

#include <thread>

#include "generate/rewrite_client.h"
#include "generate/translation.h"
#include "http/wininet_client.h"
#include "script/json_document.h"
#include "text/gbk.h"
#include "text/numbers.h"

namespace lanque {

namespace {

// The text one pass sends: the source article, or its round trip when "选择框3" is checked.
Text PassText(AppContext& context) {
    ControlBoard& board = context.board;
    if (!board.IsChecked(kRoundTripBox)) {
        return board.GetText(kSourceBox);
    }
    // Each translation reads its input back from the board, so the English box's text feeds the
    // second call. The source box is never changed.
    board.SetText(kEnglishBox, Translate(context.engine.endpoints, board.GetText(kSourceBox),
                                         Direction::ChineseToEnglish));
    board.SetText(kChineseBox, Translate(context.engine.endpoints, board.GetText(kEnglishBox),
                                         Direction::EnglishToChinese));
    std::this_thread::sleep_for(kRoundTripPause);
    return board.GetText(kChineseBox);
}

// One signed form request; the reply replaces the document's value.
void SendPass(const Endpoints& endpoints, const Text& passText, JsonDocument& document) {
    const Text packed = PackText(passText);
    WinInetOptions options;
    options.method = Method::Post;
    options.postText = FormBody(kGenerationUser, packed, MakeSign(kGenerationSecret, packed));
    ReadReply(WinInetClient(RewriteAddress(endpoints), options), document);
}

}  // namespace

Text ResultText(const Text& replyText) {
    return GbkReplaceAll(replyText, "\\n", "\r\n");
}

void GenerateCommand(AppContext& context) {
    ControlBoard& board = context.board;
    JsonDocument document;
    board.SetText(kResultBox, "");
    board.SetText(kEnglishBox, "");
    board.SetText(kChineseBox, "");
    const int passes = IntegerValue(board.GetText(kPassCountBox));
    // With "3" in the pass box, three requests go out, each starting again from the source article
    // rather than from the previous reply.
    for (int pass = 1; pass <= passes; ++pass) {
        SendPass(context.engine.endpoints, PassText(context), document);
    }
    board.SetText(kOriginalityBox, document.GetText("ck"));
    board.SetText(kResultBox, ResultText(document.GetText("str")));
}

}  // namespace lanque
