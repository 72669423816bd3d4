#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <optional>

// Certificates made with openssl for this run only: a CA, a server certificate for 127.0.0.1
// signed by it, one for the name "dual.test" alone signed by it too, and a self-signed one for
// 127.0.0.1 that nobody trusts.
struct TestCertificates {
    static constexpr const char* namedHost = "dual.test";

    QSslCertificate ca;
    QSslCertificate server;
    QSslKey serverKey;
    QSslCertificate named;
    QSslKey namedKey;
    QSslCertificate stranger;
    QSslKey strangerKey;
};

std::optional<TestCertificates> makeCertificates();

// Makes this process trust `ca` beside what it trusted, for as long as it lives.
class TrustedCa {
public:
    explicit TrustedCa(const QSslCertificate& ca);
    ~TrustedCa();
    TrustedCa(const TrustedCa&) = delete;
    TrustedCa& operator=(const TrustedCa&) = delete;

private:
    QSslConfiguration previous;
};
