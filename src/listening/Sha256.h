#pragma once

#include <QByteArray>

#include <cstddef>
#include <memory>

namespace varelta {

// SHA-256 through libcrypto, which uses the processor's SHA instructions where it has them: several
// times as fast as QCryptographicHash, so hashing a download as it is stored keeps up with storing it.
// A call that fails says so and logs libcrypto's reason; the hash then takes nothing more until it is
// started again. A moved-from hash never starts.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Starts a new hash over nothing. False when libcrypto could not.
    bool start();
    // Adds `count` bytes. False when the hash is not started or libcrypto failed.
    bool add(const void* bytes, std::size_t count);
    // The hash of what was added, in lower-case hex, which ends it; empty when it was not started or
    // libcrypto failed.
    QByteArray finish();

private:
    struct Context;
    std::unique_ptr<Context> _context;
};

} // namespace varelta
