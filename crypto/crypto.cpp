#include "crypto.hpp"

#include <array>
#include <cerrno>
#include <openssl/err.h>
#include <openssl/evp.h>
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
