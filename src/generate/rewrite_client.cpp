/*
 * Builds the requests for the rewriting service and reads its replies. The address is api.php
 * under endpoints.rewrite. A form body carries the packed text and a sign, which is the Md5Hex of
 * the secret followed by that same packed text. An upload body is multipart, with a file name cut
 * from a path. The packed text must be made first, since both MakeSign and FormBody take it.
 * Replies are converted from UTF-8 to GBK before they are parsed.
 */
#include "generate/rewrite_client.h"

#include <algorithm>

#include "text/encodings.h"
#include "text/gbk.h"

namespace lanque {

namespace {

// A name goes between double quotes in the part's header: keep it from ending the quotes or the line.
Text QuotableName(std::string_view fileName) {
    // Example: a"b.txt becomes a%22b.txt.
    Text name = GbkReplaceAll(fileName, "\"", "%22");
    name = GbkReplaceAll(name, "\r", "%0D");
    return GbkReplaceAll(name, "\n", "%0A");
}

}  // namespace

Text RewriteAddress(const Endpoints& endpoints) {
    return endpoints.rewrite + "/api.php";
}

Text PackText(std::string_view text) {
    // Each CRLF pair becomes a literal backslash-n before the UTF-8 conversion and Base64, so the
    // text sent holds no CRLF.
    return Base64Encode(GbkToUtf8(GbkReplaceAll(text, "\r\n", "\\n")));
}

Text MakeSign(std::string_view secret, std::string_view packed) {
    Text signText = Text(secret);
    signText.append(packed);
    return Md5Hex(signText);
}

Text FormBody(std::string_view user, std::string_view packed, std::string_view sign) {
    Text body = "id=vip&user=";
    body.append(user).append("&str=").append(packed).append("&num=1&sign=").append(sign);
    return body;
}

Bytes UploadBody(std::string_view fileName, std::string_view fileBytes) {
    const Text separator = "--" + Text(kUploadBoundary);
    Bytes body;
    // The 256 extra bytes cover the fixed header lines, so the appends below seldom reallocate.
    body.reserve(fileBytes.size() + fileName.size() + 256);
    body.append(separator).append("\r\n");
    body.append("Content-Disposition: form-data; name=\"num\"\r\n");
    body.append("\r\n");
    body.append("1\r\n");
    body.append(separator).append("\r\n");
    body.append("Content-Disposition: form-data; name=\"file\"; filename=\"").append(QuotableName(fileName));
    body.append("\"\r\n");
    body.append("Content-Type: text/plain\r\n");
    body.append("\r\n");
    body.append(fileBytes);
    // The closing separator ends in "--" and is followed by no CRLF.
    body.append("\r\n").append(separator).append("--");
    return body;
}

Text UploadFileName(std::string_view path) {
    // Both separators are searched and the later one wins. For "C:\a/b.txt" the cut is at 4,
    // giving "b.txt". A path with neither separator is returned whole, and one ending in a
    // separator gives empty text.
    const std::size_t backslash = GbkFindLast(path, "\\");
    const std::size_t slash = GbkFindLast(path, "/");
    std::size_t cut = kNoPos;
    if (backslash != kNoPos)
        cut = backslash;
    if (slash != kNoPos && (cut == kNoPos || slash > cut))
        cut = slash;
    return cut == kNoPos ? Text(path) : Text(path.substr(cut + 1));
}

bool ReadReply(std::string_view reply, JsonDocument& document) {
    // Returns whatever Parse reports for the converted reply.
    return document.Parse(Utf8ToGbk(reply));
}

}  // namespace lanque
