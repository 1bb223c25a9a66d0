// SHA-256, Ed25519 and random salts, from the libraries that do them well:
// OpenSSL's libcrypto, libsodium and the kernel's getrandom.
#ifndef LADDER_CRYPTO_CRYPTO_HPP
#define LADDER_CRYPTO_CRYPTO_HPP

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace crypto {

using sha256_digest = std::array<std::uint8_t, 32>;

// What libcrypto could not do, and why, as one line.
class failure : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};

// The SHA-256 of bytes.  Throws failure when libcrypto cannot compute it:
// when it runs out of memory, or when its configuration (OPENSSL_CONF)
// leaves it no provider of SHA-256.
sha256_digest sha256(std::string_view bytes);

// Ed25519 as libsodium makes it: the public key of the key made from a
// 32-byte seed, a detached signature over a message, and whether a
// signature is the key's over a message.  The page's module makes the very
// same from libsodium's own source.
using ed25519_seed = std::array<std::uint8_t, 32>;
using ed25519_key = std::array<std::uint8_t, 32>;
using ed25519_signature = std::array<std::uint8_t, 64>;
ed25519_key ed25519_key_of(const ed25519_seed &seed);
ed25519_signature ed25519_sign(const ed25519_seed &seed, std::string_view message);
bool ed25519_verify(const ed25519_key &key, const ed25519_signature &signature, std::string_view message);

// Fills bytes from the kernel's random source, waiting for it to be seeded
// if need be.  Returns 0 or an errno value.
int random_bytes(std::span<std::uint8_t> bytes) noexcept;

} // namespace crypto

#endif
