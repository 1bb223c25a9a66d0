#include "output_file.hpp"

#include "signals.hpp"

#include <io/output.hpp>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace odds {

namespace {

// Symbolic links followed before giving up with ELOOP, as Linux does.
constexpr int max_symlink_hops = 40;
// Names tried for the new file before giving up.
constexpr int temporary_name_attempts = 100;

// With standard output closed, openat() would hand out descriptor 1 and the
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

io::descriptor open_folder(int at, const std::string &path) noexcept
{
	// Read access lets the folder be flushed after a rename; a folder that
	// can only be searched still holds the file.
	int fd = ::openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0 && errno == EACCES)
		fd = ::openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
	return io::descriptor(above_standard_streams(fd));
}

// A path's folder and last name, as > resolves them.
struct split_path {
	std::string folder;
	std::string name;
};

split_path split(const std::string &path)
{
	const std::size_t slash = path.find_last_of('/');
	if (slash == std::string::npos)
		return {".", path};
	return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

// Follows the symlinks that path names, as open() would, to the folder that
// holds the file (opened) and its name there.  Each step opens the next
// folder from the one before, so no path is ever longer than one link's
// text.  Returns 0 or an errno value; the folder is handed over only on
// success.
int follow(const std::string &path, io::descriptor &found, std::string &name)
{
	split_path parts = split(path);
	name = std::move(parts.name);
	io::descriptor folder = open_folder(AT_FDCWD, parts.folder);
	if (!folder.is_open())
		return errno;
	for (int hops = 0;; ++hops) {
		if (name.empty() || name == "." || name == "..")
			return EISDIR;
		std::array<char, PATH_MAX> target{};
		const ssize_t n = ::readlinkat(folder.get(), name.c_str(), target.data(), target.size() - 1);
		if (n < 0 && errno != EINVAL && errno != ENOENT)
			return errno;
		if (n < 0) {
			found = std::move(folder);
			return 0;
		}
		if (hops == max_symlink_hops)
			return ELOOP;
		const std::string link(target.data(), static_cast<std::size_t>(n));
		parts = split(link);
		name = std::move(parts.name);
		io::descriptor next = open_folder(link.front() == '/' ? AT_FDCWD : folder.get(), parts.folder);
		if (!next.is_open())
			return errno;
		folder = std::move(next);
	}
}

// Copies every extended attribute, ACLs among them, from one file to
// another.  Returns 0, or the errno of an attribute that could not be kept.
int copy_attributes(int from, int to)
{
	const ssize_t size = ::flistxattr(from, nullptr, 0);
	if (size < 0)
		return errno == ENOTSUP ? 0 : errno;
	std::string names(static_cast<std::size_t>(size), '\0');
	const ssize_t listed = ::flistxattr(from, names.data(), names.size());
	if (listed < 0)
		return errno;
	names.resize(static_cast<std::size_t>(listed));
	for (std::size_t at = 0; at < names.size();) {
		const char *key = names.c_str() + at;
		at += std::char_traits<char>::length(key) + 1;
		const ssize_t length = ::fgetxattr(from, key, nullptr, 0);
		if (length < 0)
			return errno;
		std::string value(static_cast<std::size_t>(length), '\0');
		const ssize_t got = ::fgetxattr(from, key, value.data(), value.size());
		if (got < 0 || ::fsetxattr(to, key, value.data(), static_cast<std::size_t>(got), 0) != 0)
			return errno;
	}
	return 0;
}

// Gives the new file the old one's access ACL, which copy_attributes copies
// with the other attributes where there is one.  Where the old file has
// none, the new one drops the ACL its folder's default gave it, which would
// otherwise grant other users access and mask the group's.
int match_access_acl(int from, int to)
{
	constexpr const char *key = "system.posix_acl_access";
	if (::fgetxattr(from, key, nullptr, 0) >= 0)
		return 0;
	if (errno != ENODATA && errno != ENOTSUP)
		return errno;
	if (::fremovexattr(to, key) != 0 && errno != ENODATA && errno != ENOTSUP)
		return errno;
	return 0;
}

} // namespace

int output_file::open(const std::string &path)
{
	if (path == "-") {
		how_ = way::standard_output;
		return 0;
	}
	if (const int error = follow(path, folder_, name_); error != 0)
		return error;
	if (::fstatat(folder_.get(), name_.c_str(), &old_, AT_SYMLINK_NOFOLLOW) != 0) {
		if (errno != ENOENT)
			return errno;
		// Absent: made new, through a dangling symlink too, as > does.
		how_ = way::replace;
		return make_temporary();
	}
	exists_ = true;
	// Open what is there as > would, so that a file this run may not write
	// is refused now; a regular file also for reading, to keep its content.
	constexpr int flags = O_NOCTTY | O_CLOEXEC;
	const bool regular = S_ISREG(old_.st_mode);
	for (;;) {
		int fd = ::openat(folder_.get(), name_.c_str(), (regular ? O_RDWR : O_WRONLY) | flags);
		if (fd < 0 && regular && errno == EACCES)
			fd = ::openat(folder_.get(), name_.c_str(), O_WRONLY | flags);
		file_.reset(above_standard_streams(fd));
		if (file_.is_open() || errno != EINTR)
			break;
	}
	if (!file_.is_open())
		return errno;
	if (!regular) {
		how_ = way::stream;
		return 0;
	}
	// A file with other links would lose them to a rename; a folder this
	// run cannot write in takes no new file.
	how_ = old_.st_nlink == 1 && make_temporary() == 0 ? way::replace : way::in_place;
	return 0;
}

// Makes the new file, named after the old one, next to it.
int output_file::make_temporary()
{
	static unsigned counter = 0;
	for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
		std::array<char, 32> suffix{};
		const auto salt = static_cast<unsigned>(::getpid()) * 2654435761U ^
		                  static_cast<unsigned>(std::time(nullptr)) ^ (++counter * 40503U);
		std::snprintf(suffix.data(), suffix.size(), ".%08x.tmp", salt);
		temporary_.assign(1, '.');
		temporary_.append(name_, 0, NAME_MAX - 16);
		temporary_.append(suffix.data());
		// A signal between making the file and noting it for the signal
		// handler would leave it behind: such signals wait until it is noted.
		const sigset_t blocked = interruptions();
		sigset_t before{};
		::pthread_sigmask(SIG_BLOCK, &blocked, &before);
		temporary_file_.reset(above_standard_streams(::openat(
		        folder_.get(), temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666)));
		const int error = errno;
		if (temporary_file_.is_open())
			note_temporary(folder_.get(), temporary_.c_str());
		::pthread_sigmask(SIG_SETMASK, &before, nullptr);
		if (temporary_file_.is_open())
			return 0;
		errno = error;
		if (errno != EEXIST && errno != EINTR)
			break;
	}
	const int error = errno;
	temporary_.clear();
	return error;
}

void output_file::drop_temporary() noexcept
{
	if (temporary_.empty())
		return;
	temporary_file_.reset();
	(void)::unlinkat(folder_.get(), temporary_.c_str(), 0);
	forget_temporary();
	temporary_.clear();
}

bool output_file::is_also_stdout() const noexcept
{
	struct stat out {};
	return exists_ && S_ISREG(old_.st_mode) && ::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == old_.st_dev &&
	       out.st_ino == old_.st_ino;
}

int output_file::commit(std::string_view text)
{
	switch (how_) {
	case way::standard_output:
		return io::write_all(STDOUT_FILENO, text);
	case way::stream: {
		const int error = io::write_all(file_.get(), text);
		const int closed = file_.close();
		return error != 0 ? error : closed;
	}
	case way::replace:
		return replace(text);
	case way::in_place:
		return write_in_place(text);
	case way::none:
		break;
	}
	return EBADF;
}

int output_file::replace(std::string_view text)
{
	// The new file takes the old one's owner, group, mode and attributes
	// before anything is written to it; where it cannot, renaming would
	// change them, so the old file is written in place instead.
	// The mode comes last: it is what the ACL's mask must agree with.
	if (exists_ && (::fchown(temporary_file_.get(), old_.st_uid, old_.st_gid) != 0 ||
	                copy_attributes(file_.get(), temporary_file_.get()) != 0 ||
	                match_access_acl(file_.get(), temporary_file_.get()) != 0 ||
	                ::fchmod(temporary_file_.get(), old_.st_mode & 07777) != 0)) {
		drop_temporary();
		return write_in_place(text);
	}
	int error = io::write_all(temporary_file_.get(), text);
	if (error == 0 && ::fsync(temporary_file_.get()) != 0)
		error = errno;
	const int closed = temporary_file_.close();
	if (error == 0)
		error = closed;
	if (error == 0 && ::renameat(folder_.get(), temporary_.c_str(), folder_.get(), name_.c_str()) != 0)
		error = errno;
	if (error != 0) {
		drop_temporary();
		return error;
	}
	forget_temporary();
	temporary_.clear();
	// The rename is only as lasting as the folder that records it.
	(void)::fsync(folder_.get());
	close_all();
	return 0;
}

int output_file::keep_old_content(std::size_t size)
{
	try {
		old_content_.assign(size, '\0');
	} catch (const std::bad_alloc &) {
		return ENOMEM;
	}
	const ssize_t got = ::pread(file_.get(), old_content_.data(), size, 0);
	if (got < 0)
		return errno == EBADF ? EACCES : errno;
	return got == static_cast<ssize_t>(size) ? 0 : EIO;
}

int output_file::write_in_place(std::string_view text)
{
	// A write in place is undone by writing the old content back, so it
	// starts only when that can be done: the old content read whole (or,
	// as documented, too large to keep), and both it and the new content
	// within the file-size limit, which would otherwise stop the write and
	// then its undoing halfway.  A file opened for writing only cannot be
	// read back.
	const auto size = static_cast<std::size_t>(old_.st_size);
	const bool kept = size <= kept_content_limit;
	if (kept) {
		if (const int error = keep_old_content(size); error != 0) {
			close_all();
			return error;
		}
	}
	if (rlimit limit{}; ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
	                    (text.size() > limit.rlim_cur || size > limit.rlim_cur)) {
		close_all();
		return EFBIG;
	}
	if (kept)
		note_in_place(file_.get(), old_content_.data(), size);
	int error = 0;
	const int fd = file_.get();
	if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
		error = errno;
	if (error == 0)
		error = io::write_all(fd, text);
	if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL)
		error = errno;
	if (error != 0)
		lost_ = !kept || put_back(fd, old_content_.data(), size) != 0;
	forget_in_place();
	close_all();
	return error;
}

void output_file::close_all() noexcept
{
	file_.reset();
	folder_.reset();
}

output_file::~output_file()
{
	drop_temporary();
	close_all();
}

} // namespace odds
