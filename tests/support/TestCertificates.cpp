/*
 * Drives the openssl command line in a temporary folder to make a small set of keys and
 * certificates, and loads them into Qt objects. makeCertificates gives either the complete set or
 * nothing; the folder goes when it returns, so the results live in memory alone. TrustedCa then
 * swaps the process-wide TLS defaults for its own lifetime.
 */
#include "TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

bool openssl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(u"openssl"_s, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// An unreadable file gives empty bytes, which parse to a null certificate or key; the check at the
// end of makeCertificates catches that.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::optional<TestCertificates> makeCertificates()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    // Shared by each request below: a new P-256 key, written without a passphrase (-nodes) so that
    // QSslKey can load it unaided.
    const QStringList key = {u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                             u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s};
    // The file closes as the lambda returns, so its line is on disk before openssl reads it.
    const auto extension = [&](const QString& name, const QByteArray& line) {
        QFile file(d + u'/' + name);
        return file.open(QIODevice::WriteOnly) && file.write(line) == line.size();
    };
    if (!extension(u"ext.cnf"_s, "subjectAltName=IP:127.0.0.1\n") ||
        !extension(u"named.cnf"_s,
                   "subjectAltName=DNS:" + QByteArray(TestCertificates::namedHost) + '\n'))
        return std::nullopt;
    // A server's certificate for `host`, named again in `extensions`, signed by the CA.
    const auto signedFor = [&](const QString& name, const QString& host,
                               const QString& extensions) {
        // Two steps: a key with a signing request, then the CA's signature on it. The alternative
        // name is given at the signing, through -extfile, since that is where the certificate's
        // extensions are set. -CAcreateserial makes the CA's serial file when there is none yet.
        return openssl(d, QStringList{u"req"_s} + key +
                              QStringList{u"-keyout"_s, name + u".key"_s, u"-out"_s,
                                          name + u".csr"_s, u"-subj"_s, u"/CN="_s + host}) &&
               openssl(d, {u"x509"_s, u"-req"_s, u"-in"_s, name + u".csr"_s, u"-CA"_s,
                           u"ca.crt"_s, u"-CAkey"_s, u"ca.key"_s, u"-CAcreateserial"_s,
                           u"-days"_s, u"2"_s, u"-extfile"_s, extensions, u"-out"_s,
                           name + u".crt"_s});
    };
    // The order matters: both signedFor calls read ca.crt and ca.key, which the first command
    // writes. The first failure skips the rest.
    const bool made =
        openssl(d, QStringList{u"req"_s, u"-x509"_s} + key +
                       QStringList{u"-keyout"_s, u"ca.key"_s, u"-out"_s, u"ca.crt"_s, u"-days"_s,
                                   u"2"_s, u"-subj"_s, u"/CN=Test CA"_s}) &&
        signedFor(u"server"_s, u"127.0.0.1"_s, u"ext.cnf"_s) &&
        signedFor(u"named"_s, QString::fromLatin1(TestCertificates::namedHost), u"named.cnf"_s) &&
        openssl(d, QStringList{u"req"_s, u"-x509"_s} + key +
                       QStringList{u"-keyout"_s, u"stranger.key"_s, u"-out"_s, u"stranger.crt"_s,
                                   u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s,
                                   u"subjectAltName=IP:127.0.0.1"_s});
    if (!made)
        return std::nullopt;
    TestCertificates c{
        QSslCertificate(readAll(d + u"/ca.crt"_s)),
        QSslCertificate(readAll(d + u"/server.crt"_s)),
        QSslKey(readAll(d + u"/server.key"_s), QSsl::Ec),
        QSslCertificate(readAll(d + u"/named.crt"_s)),
        QSslKey(readAll(d + u"/named.key"_s), QSsl::Ec),
        QSslCertificate(readAll(d + u"/stranger.crt"_s)),
        QSslKey(readAll(d + u"/stranger.key"_s), QSsl::Ec),
    };
    if (c.ca.isNull() || c.server.isNull() || c.serverKey.isNull() || c.named.isNull() ||
        c.namedKey.isNull() || c.stranger.isNull() || c.strangerKey.isNull())
        return std::nullopt;
    return c;
}

// Keeps the whole earlier default configuration and puts it back at the end, so nested objects
// must end in reverse order of their making. Only connections that take up the default
// configuration while this lives get the added CA.
TrustedCa::TrustedCa(const QSslCertificate& ca) : previous(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration tls = previous;
    tls.addCaCertificate(ca);
    QSslConfiguration::setDefaultConfiguration(tls);
}

TrustedCa::~TrustedCa()
{
    QSslConfiguration::setDefaultConfiguration(previous);
}
