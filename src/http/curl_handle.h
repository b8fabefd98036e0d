#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "text/text.h"

// The libcurl handles the request core holds, included by .cpp files only so that libcurl's header stays
// out of the public ones. A request runs on its thread's kept easy handle (see connections.h), so the
// connections, DNS answers and TLS sessions of one request serve the next.
namespace lanque {

// Initialises libcurl once per process, thread-safely; false when that failed.
bool EnsureCurlReady();

// curl_easy_setopt for a text or a number option; false when libcurl refuses it.
bool SetOption(CURL* curl, CURLoption option, const std::string& value);
bool SetOption(CURL* curl, CURLoption option, long value);

// One easy handle. Copy deleted, move noexcept.
class CurlHandle {
public:
    CurlHandle();
    ~CurlHandle();
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
    CurlHandle(CurlHandle&& other) noexcept;
    CurlHandle& operator=(CurlHandle&& other) noexcept;

    CURL* get() const { return m_curl; }
    explicit operator bool() const { return m_curl != nullptr; }

private:
    CURL* m_curl = nullptr;
};

struct ExtraCas;

// The handle one request runs on, the way ConnectionReuseInUse says: the thread's kept handle with every
// option reset, or a new one. Not movable: libcurl keeps its address.
class RequestHandle {
public:
    RequestHandle();
    RequestHandle(const RequestHandle&) = delete;
    RequestHandle& operator=(const RequestHandle&) = delete;

    CURL* get() const { return m_curl; }
    explicit operator bool() const { return m_curl != nullptr; }
    // Trusts the extra certificate authorities, if any, on every TLS connection the request makes; false
    // when libcurl refuses the option.
    bool TrustExtraCas();

private:
    std::optional<CurlHandle> m_own;  // the request's own handle when none is kept
    CURL* m_curl = nullptr;
    std::shared_ptr<const ExtraCas> m_cas;  // held for the whole request: libcurl's callback reads it
};

// A header list for CURLOPT_HTTPHEADER / CURLOPT_PROXYHEADER. Copy deleted, move noexcept.
class CurlHeaderList {
public:
    CurlHeaderList() = default;
    ~CurlHeaderList();
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;
    CurlHeaderList(CurlHeaderList&& other) noexcept;
    CurlHeaderList& operator=(CurlHeaderList&& other) noexcept;

    // Appends one entry exactly as libcurl reads it ("Name: value", "Name;" or "Name:"); false on failure.
    bool AppendRaw(std::string_view entry);
    // Appends a request header "Name: value" so that it goes out as written: an empty value is sent empty
    // instead of removing the header. Lines without a name, or holding CR or LF, are not sent.
    bool AppendLine(std::string_view line);
    // Whether an entry with this header name (ASCII case ignored) is in the list.
    bool Has(std::string_view name) const;
    // Stops libcurl from adding its own Accept, Content-Type, Expect and Proxy-Connection lines, so that
    // only the lines given go out.
    bool SuppressLibraryDefaults(bool sendsBody, bool viaProxy);

    curl_slist* get() const { return m_list; }
    bool failed() const { return m_failed; }

private:
    curl_slist* m_list = nullptr;
    bool m_failed = false;
    std::string m_scratch;  // the NUL-terminated copy libcurl reads each entry from
};

}  // namespace lanque
