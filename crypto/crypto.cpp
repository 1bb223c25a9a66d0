#include "crypto.hpp"

#include <array>
#include <cerrno>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/random.h>

namespace crypto {

namespace {

// What libcrypto said of its last failure, its queue of errors emptied.
std::string last_error()
{
	const unsigned long code = ERR_peek_last_error();
	ERR_clear_error();
	if (code == 0)
		return "libcrypto gave no reason";
	const char *reason = ERR_reason_error_string(code);
	const char *library = ERR_lib_error_string(code);
	if (reason != nullptr && library != nullptr)
		return std::string(reason) + " (" + library + ")";
	std::array<char, 256> text{};
	ERR_error_string_n(code, text.data(), text.size());
	return text.data();
}

} // namespace

sha256_digest sha256(std::string_view bytes)
{
	sha256_digest digest{};
	unsigned int size = 0;
	if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
	    size != digest.size())
		throw failure("cannot compute a SHA-256: " + last_error());
	return digest;
}

namespace {

// libsodium reads and writes bytes as unsigned chars, which may alias chars.
const unsigned char *bytes_of(std::string_view text)
{
	// NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
	return reinterpret_cast<const unsigned char *>(text.data());
}

} // namespace

// The Ed25519 functions need none of what sodium_init() prepares (it
// chooses faster code for some other primitives and seeds libsodium's own
// random source, which nothing here uses: every key comes from a seed the
// caller drew).
ed25519_key ed25519_key_of(const ed25519_seed &seed)
{
	ed25519_key key{};
	std::array<unsigned char, crypto_sign_ed25519_SECRETKEYBYTES> secret{};
	crypto_sign_ed25519_seed_keypair(key.data(), secret.data(), seed.data());
	sodium_memzero(secret.data(), secret.size());
	return key;
}

ed25519_signature ed25519_sign(const ed25519_seed &seed, std::string_view message)
{
	ed25519_key key{};
	std::array<unsigned char, crypto_sign_ed25519_SECRETKEYBYTES> secret{};
	crypto_sign_ed25519_seed_keypair(key.data(), secret.data(), seed.data());
	ed25519_signature signature{};
	crypto_sign_ed25519_detached(signature.data(), nullptr, bytes_of(message), message.size(), secret.data());
	sodium_memzero(secret.data(), secret.size());
	return signature;
}

bool ed25519_verify(const ed25519_key &key, const ed25519_signature &signature, std::string_view message)
{
	return crypto_sign_ed25519_verify_detached(signature.data(), bytes_of(message), message.size(), key.data()) ==
	       0;
}

int random_bytes(std::span<std::uint8_t> bytes) noexcept
{
	std::size_t filled = 0;
	while (filled < bytes.size()) {
		const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return errno;
		filled += static_cast<std::size_t>(got);
	}
	return 0;
}

} // namespace crypto
