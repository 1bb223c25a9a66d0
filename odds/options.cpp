#include "options.hpp"

namespace odds {

std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t max) noexcept
{
	unsigned base = 10;
	if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
		base = 16;
		text.remove_prefix(2);
	}
	if (text.empty())
		return std::nullopt;
	std::uint64_t value = 0;
	for (const char c : text) {
		unsigned digit = 0;
		if (c >= '0' && c <= '9')
			digit = static_cast<unsigned>(c - '0');
		else if (base == 16 && c >= 'a' && c <= 'f')
			digit = static_cast<unsigned>(c - 'a' + 10);
		else if (base == 16 && c >= 'A' && c <= 'F')
			digit = static_cast<unsigned>(c - 'A' + 10);
		else
			return std::nullopt;
		if (value > (max - digit) / base)
			return std::nullopt;
		value = value * base + digit;
	}
	return value;
}

namespace {

std::string quoted(std::string_view text)
{
	std::string out(1, '\'');
	out += text;
	out += '\'';
	return out;
}

} // namespace

parsed_options parse_options(int argc, const char *const *argv)
{
	parsed_options result;
	options &opts = result.opts;
	const auto fail = [&](std::string message) {
		result.error = std::move(message);
		return result;
	};

	for (int i = 1; i < argc; ++i) {
		std::string_view arg = argv[i];
		std::string_view name = arg;
		std::optional<std::string_view> value;
		if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
			name = arg.substr(0, eq);
			value = arg.substr(eq + 1);
		}
		const bool takes_value =
		        name == "--from" || name == "--count" || name == "--threads" || name == "--svg";
		if (takes_value && !value) {
			if (i + 1 >= argc)
				return fail("option " + quoted(name) + " needs a value");
			value = argv[++i];
		} else if (!takes_value && value) {
			return fail("option " + quoted(name) + " takes no value");
		}

		if (name == "--from") {
			const auto n = parse_number(*value, seed_space - 1);
			if (!n)
				return fail("--from takes a seed from 0 to 4294967295, not " + quoted(*value));
			opts.from = static_cast<std::uint32_t>(*n);
		} else if (name == "--count") {
			const auto n = parse_number(*value, seed_space);
			if (!n || *n == 0)
				return fail("--count takes a number of seeds from 1 to 4294967296, not " +
				            quoted(*value));
			opts.count = *n;
		} else if (name == "--threads") {
			const auto n = parse_number(*value, max_threads);
			if (!n || *n == 0)
				return fail("--threads takes a number from 1 to " + std::to_string(max_threads) +
				            ", not " + quoted(*value));
			opts.threads = static_cast<unsigned>(*n);
		} else if (name == "--svg") {
			if (value->empty())
				return fail("--svg needs a file name");
			opts.svg_file = std::string(*value);
		} else if (name == "--csv") {
			opts.csv = true;
		} else if (name == "--help" || name == "-h") {
			opts.what = options::action::help;
		} else if (name == "--version") {
			opts.what = options::action::version;
		} else if (arg.starts_with("-") && arg != "-") {
			return fail("unknown option " + quoted(arg));
		} else {
			return fail("unexpected argument " + quoted(arg));
		}
	}
	if (opts.count > seed_space - opts.from)
		return fail(std::to_string(opts.count) + " seeds from " + std::to_string(opts.from) +
		            " run past seed 4294967295");
	return result;
}

} // namespace odds
