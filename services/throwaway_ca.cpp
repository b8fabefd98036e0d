#include "services/throwaway_ca.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace lanque::services {

namespace {

// One day in seconds; the validity runs from one day back to thirty days ahead of the moment of
// signing.
constexpr long kDaySeconds = 24 * 60 * 60;

// EVP_EC_gen returns null on failure; the pointer then holds null, which MakeThrowawayCa checks
// before signing anything.
std::unique_ptr<EVP_PKEY, OpenSslFree> NewKey() {
    return std::unique_ptr<EVP_PKEY, OpenSslFree>(EVP_EC_gen("P-256"));
}

// The context names both issuer and subject, so values such as "hash" (taken from the subject's
// public key) and "keyid" (taken from the issuer's key identifier) can be worked out. No
// configuration database is set, so a value cannot refer to config sections.
bool AddExtension(X509* certificate, X509* issuer, int id, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    // Returns null for a value it cannot parse, or when the context lacks what the value needs;
    // the caller then gets false.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value);
    if (!extension)
        return false;
    // The local extension is freed whether or not adding it succeeded.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate for subject's key named commonName, signed by issuerKey (the issuer's name from issuer,
// or its own when issuer is null).
std::unique_ptr<X509, OpenSslFree> NewCertificate(EVP_PKEY* subjectKey, const char* commonName, X509* issuer,
                                                  EVP_PKEY* issuerKey, bool isCa) {
    std::unique_ptr<X509, OpenSslFree> certificate(X509_new());
    if (!certificate)
        return nullptr;
    X509* c = certificate.get();
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit of the big-endian first byte keeps the 128-bit random number positive,
    // so the serial encodes as a positive integer of at most 127 bits.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    // The && chain stops at the first failing step and leaves ok false. Version 2 is the
    // zero-based value for X.509 v3. The CA is its own issuer in the extension context, and it
    // gets a subject key identifier that the server's "keyid" authority key identifier copies.
    // Signing comes last so that it covers every field set before it.
    const bool ok =
        number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(c)) && X509_set_version(c, 2) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(c), -kDaySeconds) &&
        X509_gmtime_adj(X509_getm_notAfter(c), 30 * kDaySeconds) && X509_set_pubkey(c, subjectKey) == 1 &&
        X509_NAME_add_entry_by_txt(X509_get_subject_name(c), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0) == 1 &&
        X509_set_issuer_name(c, X509_get_subject_name(issuer ? issuer : c)) == 1 &&
        (isCa ? AddExtension(c, c, NID_basic_constraints, "critical,CA:TRUE") &&
                    AddExtension(c, c, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                    AddExtension(c, c, NID_subject_key_identifier, "hash")
              : AddExtension(c, issuer, NID_basic_constraints, "critical,CA:FALSE") &&
                    AddExtension(c, issuer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
                    AddExtension(c, issuer, NID_ext_key_usage, "serverAuth") &&
                    AddExtension(c, issuer, NID_authority_key_identifier, "keyid")) &&
        X509_sign(c, issuerKey, EVP_sha256()) > 0;
    // Freed on every path; by now its value has already been written into the certificate's
    // serial.
    BN_free(number);
    // On failure the half-built certificate is released by the unique_ptr.
    return ok ? std::move(certificate) : nullptr;
}

}  // namespace

// Writes into an in-memory BIO and copies the BIO's buffer into the string before the BIO is
// freed. Returns an empty string when writing fails.
std::string ThrowawayCa::CaPem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> memory(BIO_new(BIO_s_mem()), BIO_free);
    if (!memory || PEM_write_bio_X509(memory.get(), caCertificate.get()) != 1)
        return std::string();
    char* data = nullptr;
    const long length = BIO_get_mem_data(memory.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

// Each certificate is attempted only when everything before it exists, so checking
// serverCertificate alone decides success. Fields are overwritten, not merged with a previous run.
bool MakeThrowawayCa(ThrowawayCa& made, std::string& error) {
    made.caKey = NewKey();
    made.serverKey = NewKey();
    if (made.caKey && made.serverKey) {
        made.caCertificate = NewCertificate(made.caKey.get(), "lanque-services throw-away CA", nullptr,
                                            made.caKey.get(), true);
    }
    if (made.caCertificate) {
        made.serverCertificate = NewCertificate(made.serverKey.get(), "127.0.0.1", made.caCertificate.get(),
                                                made.caKey.get(), false);
    }
    if (!made.serverCertificate) {
        error = "cannot make the TLS certificates";
        return false;
    }
    return true;
}

}  // namespace lanque::services
