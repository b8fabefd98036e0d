/*
 * Reads each saved page named on the command line, unpacking a ".gz" one no further than the
 * extractor's size bound, runs the article extractor on the bytes and prints the result as text or
 * JSON on standard output. ReadPage gives RunExtract either the page or a message saying why there
 * is none. RunExtract turns every file's outcome into one exit status, in which a file that could
 * not be read outranks one that gave no body.
 */
#include "cli/extract_command.h"

#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cli/exit_status.h"
#include "extract/article_extractor.h"
#include "http/content_decoding.h"
#include "text/encodings.h"

namespace lanque {

namespace {

// A saved page's bytes, ungzipped when its name says so; nullopt with the reason when it cannot be read.
std::optional<Bytes> ReadPage(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    // Read into a buffer of the file's size: a growing one would hold up to twice a large page.
    std::error_code sizeError;
    // A failed size query leaves the buffer empty, so nothing is read and the file is reported as
    // unreadable below.
    const std::uintmax_t size = std::filesystem::file_size(file, sizeError);
    Bytes bytes;
    if (!sizeError)
        bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Trims the buffer to what was actually read, in case the file became shorter between the size
    // query and the read.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // A stream that opened but whose size could not be learned is still treated as unreadable.
    if (in.bad() || sizeError) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    if (file.extension() != ".gz")
        return bytes;
    // Past the extractor's bound the page is cut anyway; one byte more says the cut is needed.
    Bytes page = DecodeContent(bytes, "Content-Encoding: gzip\r\n", kMaxExtractedPageBytes + 1);
    // An empty result from non-empty input means bad data or an unpacked size past the bound. An
    // empty ".gz" file is let through and not reported here.
    if (page.empty() && !bytes.empty()) {
        error = file.string() + " is not gzip data, or is damaged or past " +
                std::to_string(kMaxExtractedPageBytes) + " bytes unpacked";
        return std::nullopt;
    }
    return page;
}

std::string TextForm(const std::string& file, const ExtractedArticle& article) {
    return "file: " + file + "\ntitle: " + article.title + "\ndate: " + article.date +
           "\ncharset: " + article.charset + "\n\n" + article.body + "\n\n";
}

std::string JsonForm(const std::string& file, const ExtractedArticle& article, const std::string& error) {
    nlohmann::json object = {{"file", file},
                             {"title", article.title},
                             {"body", article.body},
                             {"date", article.date},
                             {"charset", article.charset}};
    // The "error" key appears only for a failed file, so a successful line keeps just its five
    // fields.
    if (!error.empty())
        object["error"] = error;
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

int RunExtract(const ExtractOptions& options, Console& console) {
    int status = kExitDone;
    for (const std::filesystem::path& file : options.files) {
        std::string error;
        const std::optional<Bytes> page = ReadPage(file, error);
        ExtractedArticle article;
        if (page) {
            article = ExtractPageArticle({*page, options.url, {}}, TextEncoding::Utf8);
            // A page the extractor could not use raises the status to kExitNothing, unless a read
            // failure has already raised it to kExitBadInput.
            if (!article.failure.empty()) {
                error = file.string() + ": " + article.failure;
                status = std::max(status, kExitNothing);
            }
        } else {
            // An unread file keeps a default article, and kExitBadInput is the highest status, so
            // no later file can lower it.
            status = kExitBadInput;
        }
        if (!error.empty())
            console.Note(Utf8ToGbk(error));
        const std::string out =
            options.json ? JsonForm(file.string(), article, error) : TextForm(file.string(), article);
        // The text form is skipped for an unread file, but JSON still writes an object with empty
        // fields and the error, so each input gives exactly one line.
        if (options.json || page)
            std::fwrite(out.data(), 1, out.size(), stdout);
    }
    std::fflush(stdout);
    return status;
}

}  // namespace lanque
