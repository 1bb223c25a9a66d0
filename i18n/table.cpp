// The page's catalogue: a table the page fills from the translations its
// build read out of the catalogue, since the module has no files to open.
#include "i18n.hpp"

#include <cstring>
#include <string>
#include <unordered_map>

namespace i18n {

namespace {

std::unordered_map<std::string, std::string> &translations()
{
	static std::unordered_map<std::string, std::string> table;
	return table;
}

} // namespace

const char *text(const char *message) noexcept
{
	const auto &table = translations();
	const auto found = table.find(message);
	return found == table.end() ? message : found->second.c_str();
}

// The page's languages have one form for every count, or the English two;
// a translated plural is the message for its singular.
const char *text_for(const char *singular, const char *plural, unsigned long count) noexcept
{
	const auto &table = translations();
	const auto found = table.find(singular);
	if (found != table.end())
		return found->second.c_str();
	return count == 1 ? singular : plural;
}

// The module's C library has its descriptions in English only.
const char *error_text(int error) noexcept
{
	return std::strerror(error);
}

void clear_translations() noexcept
{
	translations().clear();
}

void add_translation(const char *message, const char *translation)
{
	translations().insert_or_assign(message, translation);
}

} // namespace i18n
