// Prints at its exit whether OpenSSL has cleaned itself up by then. With "keep" it first asks
// OpenSSL to keep its state until the end, as the programs do; then Qt's network plugin loads
// the library, as it does for any TLS connection.
#include "platform/Http.h"

#include <QCoreApplication>
#include <QSslSocket>

#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>
#include <unistd.h>

namespace {

void report()
{
    // Once cleaned up, the library can never be set up again.
    const char* text = OPENSSL_init_crypto(0, nullptr) ? "kept\n" : "cleaned up\n";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, text, std::strlen(text));
}

} // namespace

int main(int argc, char** argv)
{
    // Registered before the library's own handler, so it runs after it.
    std::atexit(report);
    if (argc > 1 && std::strcmp(argv[1], "keep") == 0)
        Http::keepTlsLibraryUntilExit();
    const QCoreApplication app(argc, argv);
    return QSslSocket::supportsSsl() ? 0 : 3;
}
