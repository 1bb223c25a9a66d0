#include "i18n.hpp"

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// gettext's count of changes to its catalogues, which glibc exports
// without declaring it.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cppcoreguidelines-avoid-non-const-global-variables)
extern "C" int _nl_msg_cat_cntr;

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

namespace {

// gettext reads LANGUAGE only while the messages' locale is not "C", and
// caches what it found under the locale's name, not LANGUAGE's: while a
// language is read, this thread takes C.UTF-8's messages (glibc has it
// built in) and LANGUAGE names the language, and the cache is told that
// the catalogues changed, by the counter gettext's manual gives for this,
// as it is again when they are put back.
class reading_language {
public:
	reading_language(const char *language, locale_t messages)
	    : kept_(std::getenv("LANGUAGE") != nullptr ? std::optional<std::string>(std::getenv("LANGUAGE"))
	                                               : std::nullopt),
	      before_(::uselocale(messages))
	{
		::setenv("LANGUAGE", language, 1);
		++_nl_msg_cat_cntr;
	}
	~reading_language()
	{
		if (kept_)
			::setenv("LANGUAGE", kept_->c_str(), 1);
		else
			::unsetenv("LANGUAGE");
		++_nl_msg_cat_cntr;
		::uselocale(before_);
	}
	reading_language(const reading_language &) = delete;
	reading_language &operator=(const reading_language &) = delete;
	reading_language(reading_language &&) = delete;
	reading_language &operator=(reading_language &&) = delete;

private:
	std::optional<std::string> kept_;
	locale_t before_;
};

} // namespace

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

std::optional<std::vector<std::string>> texts_in(const char *language, std::span<const char *const> messages)
{
	const locale_t messages_locale = ::newlocale(LC_MESSAGES_MASK, "C.UTF-8", nullptr);
	if (messages_locale == nullptr)
		return std::nullopt;
	std::vector<std::string> texts;
	bool translated = false;
	{
		const reading_language reading(language, messages_locale);
		for (const char *message : messages) {
			const char *translation = ::dgettext(domain, message);
			translated = translated || translation != message;
			texts.emplace_back(translation);
		}
	}
	::freelocale(messages_locale);
	if (!translated)
		return std::nullopt;
	return texts;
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
