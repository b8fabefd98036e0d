/*
 * DecodeContent is given a body and its header block, and undoes the Content-Encoding named there:
 * br, deflate with or without the zlib wrapper, gzip, identity, or no coding at all. The helpers
 * build the bodies with the Brotli and zlib encoders, so each case is a real round trip back to
 * the page. A body that cannot be decoded gives an empty string rather than partial text. This
 * covers a cut stream, a body that does not match its declared coding, an unknown coding, or
 * output past an optional size cap.
 */
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "http/content_decoding.h"

namespace lanque {
namespace {

// A page long and repetitive enough to compress well.
std::string Page() {
    // The 2000 near-identical divs compress well under both codecs, and each carries non-ASCII
    // bytes, so the round trip must keep high bytes intact.
    std::string page = "<div id=\"content_left\">";
    for (int i = 0; i < 2000; ++i) {
        page += "<div class=\"result c-container \" id=\"" + std::to_string(i) + "\">\xE4\xB8\xAD</div>";
    }
    return page + "</div>";
}

std::string Brotli(const std::string& text) {
    // BrotliEncoderMaxCompressedSize gives a buffer that can never be too small; size goes in as
    // its capacity and comes out as the bytes written.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                                      text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                      out.data()));
    return std::string(reinterpret_cast<const char*>(out.data()), size);
}

// windowBits: 15 zlib-wrapped, -15 raw, 31 gzip.
std::string Deflate(const std::string& text, int windowBits) {
    // Zero-initialising the stream leaves zalloc, zfree and opaque null, so zlib uses its default
    // allocator.
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound, taken after deflateInit2 so it counts the chosen wrapper, lets one Z_FINISH
    // call finish the whole stream; the extra 32 bytes are only margin.
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END shows the single call consumed all input and wrote the trailer; anything else
    // means the buffer ran short.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Shrinking to total_out drops the unused tail of the buffer, which would otherwise be fed to
    // the decoder as garbage.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The header name is matched without regard to case and its value is trimmed, as in
// "content-encoding:  deflate ". Other lines, Content-Length included, do not affect the result.
TEST(ContentDecoding, EveryCodingTheSearchRequestAcceptsDecodes) {
    const std::string page = Page();
    struct Case {
        const char* headers;
        std::string body;
    } cases[] = {
        {"Content-Type: text/html\r\nContent-Encoding: br", Brotli(page)},
        {"content-encoding:  deflate \r\nContent-Length: 5", Deflate(page, 15)},
        {"Content-Encoding: deflate", Deflate(page, -15)},
        {"Content-Encoding: gzip", Deflate(page, 31)},
        {"Content-Encoding: identity", page},
        {"Content-Type: text/html", page},
        {"", page},
    };
    for (const Case& c : cases) {
        // Each body is at most the page's size: equal for the identity cases, smaller for the
        // compressed ones.
        EXPECT_LT(c.body.size(), page.size() + 1) << c.headers;
        EXPECT_EQ(DecodeContent(c.body, c.headers), page) << c.headers;
    }
}

TEST(ContentDecoding, WhatDoesNotDecodeIsEmpty) {
    const std::string page = Page();
    const std::string br = Brotli(page);
    const std::string gzip = Deflate(page, 31);
    // Half a Brotli stream is incomplete. The gzip body loses the last 4 bytes of its trailer, the
    // stored input length, so it is incomplete as well.
    EXPECT_EQ(DecodeContent(br.substr(0, br.size() / 2), "Content-Encoding: br"), "");
    EXPECT_EQ(DecodeContent(gzip.substr(0, gzip.size() - 4), "Content-Encoding: gzip"), "");
    // An uncompressed page labelled br or deflate fails to decode and gives an empty string, not
    // the raw bytes.
    EXPECT_EQ(DecodeContent(page, "Content-Encoding: br"), "");
    EXPECT_EQ(DecodeContent(page, "Content-Encoding: deflate"), "");
    EXPECT_EQ(DecodeContent(br, "Content-Encoding: zstd"), "");
    // Past the cap the body is refused, however well it compresses.
    EXPECT_EQ(DecodeContent(br, "Content-Encoding: br", page.size() - 1), "");
    EXPECT_EQ(DecodeContent(gzip, "Content-Encoding: gzip", page.size() - 1), "");
    // The third argument caps the decoded size and is inclusive: a cap of exactly page.size()
    // passes, one byte less refuses.
    EXPECT_EQ(DecodeContent(br, "Content-Encoding: br", page.size()), page);
    // A header that merely ends in the name is another header.
    EXPECT_EQ(DecodeContent(page, "X-Content-Encoding: br"), page);
}

}  // namespace
}  // namespace lanque
