#pragma once
// Test certificates made on the spot with OpenSSL: a fresh P-256 key and a
// self-signed certificate, valid from an hour ago for a day, for a local
// HTTPS server (LocalHttpServer::startTls).

#include <string>

namespace e2d::test {

// Writes the certificate (PEM) naming `subjectAltName` -- "IP:127.0.0.1",
// "DNS:example.test" -- and its private key (PEM). False on failure.
bool writeSelfSignedCertificate(const std::string& certificateFile, const std::string& keyFile,
                                const std::string& subjectAltName);

} // namespace e2d::test
