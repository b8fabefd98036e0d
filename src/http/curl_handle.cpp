#include "http/curl_handle.h"

#include <string>
#include <utility>

#include "text/cutters.h"
#include "text/gbk.h"

namespace lanque {

bool SetOption(CURL* curl, CURLoption option, const std::string& value) {
    return curl_easy_setopt(curl, option, value.c_str()) == CURLE_OK;
}

bool SetOption(CURL* curl, CURLoption option, long value) {
    return curl_easy_setopt(curl, option, value) == CURLE_OK;
}

bool EnsureCurlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

CurlHandle::CurlHandle() {
    if (EnsureCurlReady())
        m_curl = curl_easy_init();
}

CurlHandle::~CurlHandle() {
    if (m_curl)
        curl_easy_cleanup(m_curl);
}

CurlHandle::CurlHandle(CurlHandle&& other) noexcept : m_curl(std::exchange(other.m_curl, nullptr)) {}

CurlHandle& CurlHandle::operator=(CurlHandle&& other) noexcept {
    if (this != &other) {
        if (m_curl)
            curl_easy_cleanup(m_curl);
        m_curl = std::exchange(other.m_curl, nullptr);
    }
    return *this;
}

CurlHeaderList::~CurlHeaderList() {
    curl_slist_free_all(m_list);
}

CurlHeaderList::CurlHeaderList(CurlHeaderList&& other) noexcept
    : m_list(std::exchange(other.m_list, nullptr)), m_failed(std::exchange(other.m_failed, false)) {}

CurlHeaderList& CurlHeaderList::operator=(CurlHeaderList&& other) noexcept {
    if (this != &other) {
        curl_slist_free_all(m_list);
        m_list = std::exchange(other.m_list, nullptr);
        m_failed = std::exchange(other.m_failed, false);
    }
    return *this;
}

bool CurlHeaderList::AppendRaw(std::string_view entry) {
    m_scratch.assign(entry);
    curl_slist* grown = curl_slist_append(m_list, m_scratch.c_str());
    if (!grown) {
        m_failed = true;
        return false;
    }
    m_list = grown;
    return true;
}

bool CurlHeaderList::AppendLine(std::string_view line) {
    // A CR, LF or NUL inside a line would let a value start a header (or a request) of its own.
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return true;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return true;
    if (Trim(line.substr(colon + 1)).empty()) {
        // libcurl reads "Name:" as "remove this header" and sends "Name;" as an empty one.
        m_scratch.assign(line.substr(0, colon));
        m_scratch += ';';
        return AppendRaw(std::string(m_scratch));
    }
    return AppendRaw(line);
}

bool CurlHeaderList::Has(std::string_view name) const {
    for (const curl_slist* item = m_list; item; item = item->next) {
        std::string_view entry(item->data);
        if (entry.size() > name.size() && AsciiEqualsIgnoreCase(entry.substr(0, name.size()), name) &&
            (entry[name.size()] == ':' || entry[name.size()] == ';')) {
            return true;
        }
    }
    return false;
}

bool CurlHeaderList::SuppressLibraryDefaults(bool sendsBody, bool viaProxy) {
    auto suppress = [this](std::string_view name) { return Has(name) || AppendRaw(std::string(name) + ":"); };
    // libcurl adds "Accept: */*" to every request, a form Content-Type and "Expect: 100-continue" to one
    // with a body, and "Proxy-Connection: Keep-Alive" to one it sends to a proxy.
    return suppress("Accept") && (!sendsBody || (suppress("Content-Type") && suppress("Expect"))) &&
           (!viaProxy || suppress("Proxy-Connection"));
}

}  // namespace lanque
