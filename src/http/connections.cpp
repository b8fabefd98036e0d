#include "http/connections.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "http/curl_handle.h"
#include "http/endpoints.h"

namespace lanque {

// The certificates of the extra CA file, read once and added to the store of every TLS connection.
struct ExtraCas {
    std::vector<X509*> certificates;

    ExtraCas() = default;
    ExtraCas(const ExtraCas&) = delete;
    ExtraCas& operator=(const ExtraCas&) = delete;
    ~ExtraCas() {
        for (X509* certificate : certificates)
            X509_free(certificate);
    }
};

namespace {

std::unique_ptr<ExtraCas> ReadCaFile(const std::string& path, std::string& error) {
    std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path.c_str(), "r"), BIO_free);
    if (!file) {
        error = "cannot read the CA file " + path;
        return nullptr;
    }
    auto cas = std::make_unique<ExtraCas>();
    while (X509* certificate = PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr))
        cas->certificates.push_back(certificate);
    if (cas->certificates.empty()) {
        error = "no certificate in the CA file " + path;
        return nullptr;
    }
    return cas;
}

class ExtraCaTrust {
public:
    void Set(std::shared_ptr<const ExtraCas> cas) {
        std::lock_guard lock(m_mutex);
        m_cas = std::move(cas);
        m_set = true;
        ++m_generation;
    }
    // Counts the changes of trust: a connection made under an earlier trust is not to be kept.
    uint64_t Generation() {
        std::lock_guard lock(m_mutex);
        return m_generation;
    }
    std::shared_ptr<const ExtraCas> Current() {
        std::lock_guard lock(m_mutex);
        if (!m_set) {
            // LANQUE_CA_FILE, read with the other endpoint settings; a file that cannot be read trusts
            // nothing more, so its sites fail their certificate check.
            std::string error;
            const Text path = Endpoints::FromEnvironment().caFile;
            if (!path.empty())
                m_cas = ReadCaFile(path, error);
            m_set = true;
        }
        return m_cas;
    }

private:
    std::mutex m_mutex;
    bool m_set = false;
    uint64_t m_generation = 0;
    std::shared_ptr<const ExtraCas> m_cas;
};

ExtraCaTrust& Trust() {
    static ExtraCaTrust trust;
    return trust;
}

// libcurl calls this for every new TLS connection, after it has loaded the system's authorities.
CURLcode AddExtraCas(CURL*, void* sslContext, void* data) {
    const auto* cas = static_cast<const ExtraCas*>(data);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    for (X509* certificate : cas->certificates) {
        // A certificate already in the store (a cached store of an earlier connection) is no error.
        X509_STORE_add_cert(store, certificate);
    }
    return CURLE_OK;
}

ConnectionReuse ReuseFromEnvironment() {
    const char* set = std::getenv("LANQUE_HTTP_CONNECTIONS");
    const std::string_view value = set ? set : "";
    if (value == "new")
        return ConnectionReuse::New;
    return ConnectionReuse::Kept;
}

}  // namespace

ConnectionReuse ConnectionReuseInUse() {
    static const ConnectionReuse reuse = ReuseFromEnvironment();
    return reuse;
}

bool TrustExtraCaFile(const std::string& path, std::string& error) {
    if (path.empty()) {
        Trust().Set(nullptr);
        return true;
    }
    std::unique_ptr<ExtraCas> cas = ReadCaFile(path, error);
    if (!cas)
        return false;
    Trust().Set(std::move(cas));
    return true;
}

RequestHandle::RequestHandle() {
    switch (ConnectionReuseInUse()) {
        case ConnectionReuse::Kept: {
            // A change of trust closes the connections checked under the old one with their handle.
            thread_local CurlHandle kept;
            thread_local uint64_t keptGeneration = 0;
            const uint64_t generation = Trust().Generation();
            if (generation != keptGeneration) {
                kept = CurlHandle();
                keptGeneration = generation;
            }
            if (kept)
                curl_easy_reset(kept.get());
            m_curl = kept.get();
            break;
        }
        case ConnectionReuse::New:
            m_own.emplace();
            m_curl = m_own->get();
            break;
    }
}

bool RequestHandle::TrustExtraCas() {
    m_cas = Trust().Current();
    if (!m_cas)
        return true;
    return curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_FUNCTION, AddExtraCas) == CURLE_OK &&
           curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_DATA, m_cas.get()) == CURLE_OK;
}

}  // namespace lanque
