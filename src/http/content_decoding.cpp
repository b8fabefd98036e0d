/*
 * Undoes a reply body's content coding. DecodeContent reads the lower-cased coding through
 * ContentEncoding and passes the body to the brotli loop or the zlib loop. Each loop decodes into
 * a stack chunk and appends what was written to the output. It gives an empty result when the
 * stream is malformed, ends early, or outgrows maxBytes.
 */
#include "http/content_decoding.h"

#include <cstdint>

#include <brotli/decode.h>
#include <zlib.h>

#include "text/cutters.h"
#include "text/gbk.h"

namespace lanque {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

Bytes Brotli(std::string_view body, std::size_t maxBytes) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) {
        return Bytes();
    }
    Bytes out;
    const auto* next = reinterpret_cast<const std::uint8_t*>(body.data());
    std::size_t available = body.size();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // Starting at NEEDS_MORE_OUTPUT makes the loop run at least once; the decoder returns it again
    // each time the chunk filled, while NEEDS_MORE_INPUT (a body that ended early) leaves the loop
    // with an empty result.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::uint8_t buffer[kChunk];
        std::uint8_t* write = buffer;
        std::size_t room = sizeof buffer;
        result = BrotliDecoderDecompressStream(state, &available, &next, &room, &write, nullptr);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - room);
        // With maxBytes 100000, the second full chunk brings out to 131072, so the loop stops as
        // on an error and nothing is returned.
        if (out.size() > maxBytes) {
            result = BROTLI_DECODER_RESULT_ERROR;
        }
    }
    BrotliDecoderDestroyInstance(state);
    return result == BROTLI_DECODER_RESULT_SUCCESS ? out : Bytes();
}

// windowBits as zlib reads them: 15 + 32 detects a zlib or gzip wrapper, -15 is raw deflate.
Bytes Inflate(std::string_view body, int windowBits, std::size_t maxBytes) {
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        return Bytes();
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    Bytes out;
    int result = Z_OK;
    while (result == Z_OK) {
        unsigned char buffer[kChunk];
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - stream.avail_out);
        if (out.size() > maxBytes || (result == Z_BUF_ERROR && stream.avail_in == 0)) {
            result = Z_DATA_ERROR;  // too large, or the body ended before the stream did
        }
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : Bytes();
}

}  // namespace

Text ContentEncoding(std::string_view headers) {
    // Looked for at a line start, so that another header ending in the name does not count.
    return AsciiLowered(
        Trim(TextBetween("\r\n" + Text(headers) + "\r\n", "\r\ncontent-encoding:", "\r\n", 1, true)));
}

Bytes DecodeContent(std::string_view body, std::string_view headers, std::size_t maxBytes) {
    // stream.avail_in is a uInt, so a longer body would not fit the cast in Inflate.
    if (body.size() > UINT32_MAX) {
        return Bytes();
    }
    const Text coding = ContentEncoding(headers);
    if (coding.empty() || coding == "identity") {
        return Bytes(body);
    }
    if (coding == "br") {
        return Brotli(body, maxBytes);
    }
    if (coding == "gzip" || coding == "x-gzip") {
        // zlib reads 16 added to the window bits as a gzip wrapper only.
        return Inflate(body, 15 + 16, maxBytes);
    }
    if (coding == "deflate") {
        // The zlib-wrapped form is tried first; any empty result, failed or genuinely empty,
        // retries the body as raw deflate.
        Bytes wrapped = Inflate(body, 15 + 32, maxBytes);
        return wrapped.empty() ? Inflate(body, -15, maxBytes) : wrapped;
    }
    return Bytes();
}

}  // namespace lanque
