// An open file descriptor with one owner, closed when the owner is done
// with it, so that no error path has to remember which ones are open.
#ifndef LADDER_IO_DESCRIPTOR_HPP
#define LADDER_IO_DESCRIPTOR_HPP

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace io {

class descriptor {
public:
	descriptor() noexcept = default;
	explicit descriptor(int fd) noexcept : fd_(fd) {}
	descriptor(const descriptor &) = delete;
	descriptor &operator=(const descriptor &) = delete;
	descriptor(descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
	descriptor &operator=(descriptor &&other) noexcept
	{
		if (this != &other)
			reset(std::exchange(other.fd_, -1));
		return *this;
	}
	~descriptor() { reset(); }

	[[nodiscard]] int get() const noexcept { return fd_; }
	[[nodiscard]] bool is_open() const noexcept { return fd_ >= 0; }

	// Closes what is held, keeping errno, and holds fd instead.
	void reset(int fd = -1) noexcept
	{
		if (fd_ >= 0) {
			const int error = errno;
			(void)::close(fd_);
			errno = error;
		}
		fd_ = fd;
	}

	// Closes what is held and says how that went: 0, or the errno of a
	// close that failed.  A close interrupted by a signal has still closed
	// the descriptor on Linux and lost nothing, so it counts as done.
	int close() noexcept
	{
		const int fd = std::exchange(fd_, -1);
		if (fd < 0 || ::close(fd) == 0 || errno == EINTR)
			return 0;
		return errno;
	}

private:
	int fd_ = -1;
};

} // namespace io

#endif
