#include "listening/Sha256.h"

#include <QLoggingCategory>

#include <openssl/err.h>
#include <openssl/evp.h>

namespace varelta {

Q_LOGGING_CATEGORY(lcSha256, "varelta.sha256")

namespace {

// Logs what failed with every reason libcrypto queued for it, and empties its queue so a later
// failure does not show this one's reasons.
void report(const char* what) {
    QByteArray reasons;
    char text[256];
    while (const unsigned long e = ERR_get_error()) {
        ERR_error_string_n(e, text, sizeof text);
        reasons += reasons.isEmpty() ? "" : "; ";
        reasons += text;
    }
    qCWarning(lcSha256).noquote() << what << "failed:" << (reasons.isEmpty() ? "no reason given" : reasons);
}

} // namespace

// The libcrypto context, which is made once and started again for each hash.
struct Sha256::Context {
    explicit Context(EVP_MD_CTX* made) : ctx(made) {}
    ~Context() { EVP_MD_CTX_free(ctx); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    EVP_MD_CTX* const ctx;
    bool started = false;
};

Sha256::Sha256() {
    if (EVP_MD_CTX* made = EVP_MD_CTX_new())
        _context = std::make_unique<Context>(made);
    else
        report("EVP_MD_CTX_new");
}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

bool Sha256::start() {
    if (!_context) {
        qCWarning(lcSha256) << "a SHA-256 without a libcrypto context cannot start";
        return false;
    }
    _context->started = EVP_DigestInit_ex(_context->ctx, EVP_sha256(), nullptr) == 1;
    if (!_context->started)
        report("EVP_DigestInit_ex(SHA-256)");
    return _context->started;
}

bool Sha256::add(const void* bytes, std::size_t count) {
    if (!_context || !_context->started) {
        qCWarning(lcSha256) << "bytes added to a SHA-256 that is not started";
        return false;
    }
    if (EVP_DigestUpdate(_context->ctx, bytes, count) != 1) {
        report("EVP_DigestUpdate");
        _context->started = false;
        return false;
    }
    return true;
}

QByteArray Sha256::finish() {
    if (!_context || !_context->started) {
        qCWarning(lcSha256) << "a SHA-256 that is not started was asked for its result";
        return {};
    }
    _context->started = false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(_context->ctx, digest, &size) != 1 || size != 32) {
        report("EVP_DigestFinal_ex");
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex();
}

} // namespace varelta
