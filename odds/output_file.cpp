#include "output_file.hpp"

#include "signals.hpp"

#include <io/output.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace odds {

namespace {

// With standard output closed, open() would hand out descriptor 1 and the
// report meant for standard output would land in the file.
int above_standard_streams(int fd) noexcept
{
	if (fd < 0 || fd > STDERR_FILENO)
		return fd;
	const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
	const int error = errno;
	(void)::close(fd);
	errno = error;
	return moved;
}

} // namespace

int output_file::open(const std::string &path)
{
	if (path == "-") {
		fd_ = STDOUT_FILENO;
		standard_output_ = true;
		return 0;
	}
	constexpr int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
	for (;;) {
		fd_ = above_standard_streams(::open(path.c_str(), flags));
		if (fd_ >= 0)
			return 0;
		if (errno == EINTR)
			continue;
		if (errno != ENOENT)
			return errno;
		// Absent: create it, through a dangling symlink too, as > does.
		// O_EXCL would refuse the symlink, so a file that appears between
		// the two calls is taken as found rather than as created.
		const int fd = above_standard_streams(::open(path.c_str(), flags | O_CREAT, 0666));
		if (fd < 0 && errno == EINTR)
			continue;
		if (fd < 0)
			return errno;
		fd_ = fd;
		created_ = true;
		note_created_file(path);
		return 0;
	}
}

int output_file::commit(std::string_view text)
{
	if (fd_ < 0)
		return EBADF;
	int error = 0;
	struct stat info {};
	// Only a regular file has old content to drop; a FIFO or a device is
	// simply written to.
	if (!is_stdout() && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd_, 0) != 0)
		error = errno;
	if (error == 0)
		error = io::write_all(fd_, text);
	if (is_stdout()) {
		fd_ = -1;
		return error;
	}
	const int fd = fd_;
	fd_ = -1;
	if (::close(fd) != 0 && error == 0 && errno != EINTR)
		error = errno;
	if (error != 0 && created_)
		discard();
	forget_created_file();
	return error;
}

void output_file::discard() noexcept
{
	if (created_)
		remove_created_file();
	created_ = false;
}

output_file::~output_file()
{
	if (fd_ < 0 || standard_output_)
		return;
	(void)::close(fd_);
	discard();
}

} // namespace odds
