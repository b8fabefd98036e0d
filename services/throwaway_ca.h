#pragma once

#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

// The certificates of the services in TLS mode, made fresh at every start and trusted by nobody else: a
// CA, and a server certificate it signs for 127.0.0.1 and localhost.
namespace lanque::services {

struct OpenSslFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct ThrowawayCa {
    std::unique_ptr<X509, OpenSslFree> caCertificate;
    std::unique_ptr<EVP_PKEY, OpenSslFree> caKey;
    std::unique_ptr<X509, OpenSslFree> serverCertificate;
    std::unique_ptr<EVP_PKEY, OpenSslFree> serverKey;

    // The CA certificate in PEM, what a client is given to trust.
    std::string CaPem() const;
};

// A new CA and server certificate, valid from a day ago for thirty days; false with a message when
// OpenSSL fails.
bool MakeThrowawayCa(ThrowawayCa& made, std::string& error);

}  // namespace lanque::services
