#include "i18n.hpp"

#include <climits>
#include <clocale>
#include <cstring>
#include <libintl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace i18n {

namespace {

constexpr const char *domain = "ladder";

// The environment's messages and character type, for the C library's
// descriptions of errors alone; (locale_t)0 until choose_language, or
// where the environment names no locale this system has.
locale_t reader_locale = nullptr;

// <prefix>/share/locale for the program's own <prefix>/<folder>/program,
// if there is such a folder.
std::string locale_dir_beside_program()
{
	const std::string prefix = installed_prefix();
	if (prefix.empty())
		return {};
	std::string dir = prefix + "/share/locale";
	struct stat status {};
	return ::stat(dir.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? dir : std::string();
}

} // namespace

std::string installed_prefix()
{
	char path[PATH_MAX];
	const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
	if (length <= 0)
		return {};
	const std::string program(path, static_cast<std::size_t>(length));
	const std::size_t folder = program.rfind('/');
	if (folder == std::string::npos || folder == 0)
		return {};
	const std::size_t prefix = program.rfind('/', folder - 1);
	if (prefix == std::string::npos)
		return {};
	return program.substr(0, prefix);
}

void choose_language() noexcept
{
	std::setlocale(LC_MESSAGES, "");
	// A locale object rather than setlocale(LC_CTYPE): the character
	// type of the whole program would change isalpha, mbrtowc and every
	// width the programs compute, and ladder's picture must be the same
	// bytes everywhere.
	reader_locale = ::newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, "", nullptr);
	try {
		const std::string beside = locale_dir_beside_program();
		::bindtextdomain(domain, beside.empty() ? LADDER_LOCALEDIR : beside.c_str());
	} catch (...) {
		// Without memory for a path, the installed catalogues will do.
		::bindtextdomain(domain, LADDER_LOCALEDIR);
	}
	// The translations come out in UTF-8, as every label does, whatever
	// the character type of the C locale the programs keep.
	::bind_textdomain_codeset(domain, "UTF-8");
}

const char *error_text(int error) noexcept
{
	return reader_locale != nullptr ? ::strerror_l(error, reader_locale) : std::strerror(error);
}

const char *text(const char *message) noexcept
{
	return ::dgettext(domain, message);
}

const char *text_for(const char *singular, const char *plural, unsigned long count) noexcept
{
	return ::dngettext(domain, singular, plural, count);
}

} // namespace i18n
