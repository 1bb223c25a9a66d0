// The reader's language: the programs' messages, help and results in it,
// from the catalogue of the "ladder" domain (po/), with English, the
// sources' own, wherever it has no translation.
//
// _("text") marks a message and gives its translation; N_("text") only
// marks one, for a table translated where it is used; n_(singular,
// plural, n) gives the form for a count.  Formats keep their printf
// checks: the compiler checks the arguments against the English.
//
// What is hashed, parsed or pasted back (a words draw's statement, words
// and commit and reveal lines, --json, the audit command, option names) is
// never translated.
#ifndef LADDER_I18N_I18N_HPP
#define LADDER_I18N_I18N_HPP

#include <string>

#ifndef __EMSCRIPTEN__
#include <optional>
#include <span>
#include <vector>
#endif

namespace i18n {

#ifndef __EMSCRIPTEN__
// Chooses the language the usual way (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG) and finds the catalogues beside the program: in
// <prefix>/share/locale for a program in <prefix>/bin or <prefix>/games,
// as in /usr, ~/.local and a build tree, or else where it was installed.
// Only the messages' category is taken from the environment: numbers,
// times and character handling stay the C locale's, so that every text
// the programs compose reads the same in every language.
void choose_language() noexcept;

// Returns the prefix the running program is installed under, PREFIX for a
// program at PREFIX/FOLDER/program (/usr for /usr/games/ladder-play, the
// build tree for one built there), or an empty string when the program's
// own path cannot be read.  The catalogues and the page are found there.
std::string installed_prefix();

// Translates each message into a language of the catalogues (as po/LINGUAS
// names it), whatever the environment's, for a server that answers each
// reader in theirs; nothing when that language's catalogue translates none
// of them.  It changes the environment for the while, so no other thread
// may translate meanwhile: call it before starting any.
std::optional<std::vector<std::string>> texts_in(const char *language, std::span<const char *const> messages);
#endif

// The C library's description of an error (strerror's) in the reader's
// language and in their terminal's character set, as LC_MESSAGES and
// LC_CTYPE of the environment say: the programs keep the C locale for
// everything else, whose ASCII would turn Hangul and kana into "?".
const char *error_text(int error) noexcept;

// The translation of a message, or the message itself.
const char *text(const char *message) noexcept __attribute__((format_arg(1)));

// The translation of a message with a count, in the form for the count.
const char *text_for(const char *singular, const char *plural, unsigned long count) noexcept
        __attribute__((format_arg(1))) __attribute__((format_arg(2)));

#ifdef __EMSCRIPTEN__
// The page has no catalogue files: it hands the module its language's
// translations, read from the same catalogue at build time, one message
// at a time (an empty table is English).
void clear_translations() noexcept;
void add_translation(const char *message, const char *translation);
#endif

} // namespace i18n

// The names are gettext's own, which xgettext and every translator's tool
// look for; a macro, since N_ must leave a literal a literal.
// NOLINTBEGIN(bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
#define _(message) ::i18n::text(message)
#define N_(message) message
#define n_(singular, plural, count) ::i18n::text_for(singular, plural, count)
// NOLINTEND(bugprone-reserved-identifier,cppcoreguidelines-macro-usage)

#endif
