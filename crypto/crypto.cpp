#include "crypto.hpp"

#include <cerrno>
#include <new>
#include <openssl/evp.h>
#include <sys/random.h>

namespace crypto {

sha256_digest sha256(std::string_view bytes)
{
	sha256_digest digest{};
	unsigned int size = 0;
	if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
	    size != digest.size())
		throw std::bad_alloc();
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
