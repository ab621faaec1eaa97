/*
 * Makes a fresh P-256 key and a self-signed X.509 v3 certificate, then writes both as PEM files.
 * The steps are chained through `ok`, so the first failure skips every later step, and the
 * file-writing steps run last. Both objects are freed on every path, and the OpenSSL free
 * functions accept null when creation failed.
 */
#include "tests/support/SelfSignedCertificate.h"

#include "engine/platform/linux/CurlGlobal.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace e2d::test {

namespace {

bool addExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject, which lets the "hash" subject key identifier be
    // computed from its own public key.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    bool ok = extension && X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores a copy, so the built extension is freed here whether or not adding it
    // worked.
    X509_EXTENSION_free(extension);
    return ok;
}

bool writePem(const std::string& path, X509* certificate, EVP_PKEY* key)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        return false;
    }
    // Writes either the certificate, when one is given, or else the key. The key is written
    // unencrypted (no cipher, no password).
    bool ok = certificate ? PEM_write_X509(file, certificate) == 1
                          : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // The close result counts too: buffered writes can fail only when flushed at close.
    return (std::fclose(file) == 0) && ok;
}

} // namespace

bool writeSelfSignedCertificate(const std::string& certificateFile, const std::string& keyFile,
                                const std::string& subjectAltName)
{
    e2d::network::initialiseCurlOnce(); // the TLS library started as the engine starts it
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    bool ok = key && certificate;
    if (ok) {
        // Version numbers count from zero: 2 means X.509 v3, which extensions require.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Valid from one hour before now to 24 hours after, so a small clock difference does not
        // reject it.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("e2d test"),
                                   -1, -1, 0);
        // The issuer equals the subject and CA:TRUE is set, so the certificate can act as its own
        // trust anchor.
        X509_set_issuer_name(certificate, name);
        ok = addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE") &&
             addExtension(certificate, NID_subject_key_identifier, "hash") &&
             addExtension(certificate, NID_subject_alt_name, subjectAltName.c_str()) &&
             X509_sign(certificate, key, EVP_sha256()) > 0 && writePem(certificateFile, certificate, nullptr) &&
             writePem(keyFile, nullptr, key);
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace e2d::test
