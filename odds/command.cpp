#include "command.hpp"

#include "options.hpp"
#include "output_file.hpp"
#include "progress.hpp"
#include "report.hpp"
#include "signals.hpp"

#include <cli/cli.hpp>
#include <i18n/i18n.hpp>
#include <odds/sweep/kernels.hpp>
#include <odds/sweep/sweep.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace odds {

namespace {

constexpr const char *program = "ladder-odds";

// The help text, with the kernels of this build by name.
std::string help_text()
{
	// TRANSLATORS: %s is the kernels of this build, such as "portable,
	// avx2 or avx512".
	return cli::format(_("Sweep ladder seeds, check every ladder they draw, and count exactly\n"
	                     "where each path ends.\n"
	                     "\n"
	                     "  -f, --from=SEED      first seed, 0 to 4294967295 (default 0)\n"
	                     "  -n, --count=N        number of seeds, 1 to 4294967296\n"
	                     "                         (default: every seed from SEED on)\n"
	                     "  -j, --threads=N      worker threads, 1 to 4096\n"
	                     "                         (default: the CPUs this process may use)\n"
	                     "      --csv            print only the exact counts, as CSV\n"
	                     "      --svg=FILE       also write the table as an SVG heat map to FILE;\n"
	                     "                         with FILE -, it replaces the table on standard\n"
	                     "                         output\n"
	                     "      --kernel=NAME    sweep with the %s kernel\n"
	                     "                         (default: the fastest this processor runs;\n"
	                     "                         NAME help lists the kernels)\n"
	                     "  -h, --help           display this help and exit\n"
	                     "  -V, --version        output version information and exit\n"
	                     "\n"
	                     "Numbers are decimal, or hexadecimal after 0x.  Exit status: 0 if all\n"
	                     "went well, 1 if an invariant failed or an output could not be written,\n"
	                     "2 if the command line was wrong.\n"),
	                   kernel_list().c_str());
}

// The kernels of this build, one a line, each with whether this processor
// runs it.
std::string kernel_list()
{
	std::string text;
	for (const kernel &k : all_kernels()) {
		text += k.name;
		text += runs_here(k) ? std::string("\n")
		                     : std::string("\t") + _("(this processor cannot run it)") + "\n";
	}
	return text;
}

// Writes text to standard output and closes it; returns the exit status.
int write_out(std::string_view text)
{
	return cli::write_out(text, program);
}

// Writes the heat map and the report.  Both are always attempted; either
// failing fails the run.
int write_outputs(const options &opts, output_file &svg, const tally &t, const sweep_facts &facts)
{
	bool ok = true;
	if (!opts.svg_file.empty()) {
		if (const int error = svg.commit(svg_report(t, opts.from)); error != 0) {
			if (svg.is_stdout())
				cli::complain(program, _("write error: %s"), i18n::error_text(error));
			else
				cli::complain(
				        program, "%s: %s%s", cli::quote(opts.svg_file).c_str(), i18n::error_text(error),
				        svg.old_content_lost() ? _("; its old content, too large to keep, is lost")
				                               : "");
			// One line per failure: standard output has failed already.
			if (svg.is_stdout())
				return 1;
			ok = false;
		}
	}
	// With the map on standard output, closing it is all that is left.
	const std::string report = svg.is_stdout() ? "" : opts.csv ? csv_report(t) : text_report(t, opts.from, facts);
	return write_out(report) == 0 && ok ? 0 : 1;
}

int sweep_and_report(const options &opts, const row_table &table)
{
	catch_interruptions();
	output_file svg;
	if (!opts.svg_file.empty()) {
		if (const int error = svg.open(opts.svg_file); error != 0) {
			cli::complain(program, "%s: %s", cli::quote(opts.svg_file).c_str(), i18n::error_text(error));
			return 1;
		}
		// As cat refuses input that is its output: both reports in one
		// file would leave neither readable.
		if (svg.is_also_stdout()) {
			cli::complain(program, _("%s: is also standard output"), cli::quote(opts.svg_file).c_str());
			return 1;
		}
	}

	const kernel &k = opts.chosen_kernel != nullptr ? *opts.chosen_kernel : fastest_kernel();
	if (!runs_here(k)) {
		cli::complain(program, _("this processor cannot run the %.*s kernel"), static_cast<int>(k.name.size()),
		              k.name.data());
		return 1;
	}
	const unsigned threads = opts.threads != 0 ? opts.threads : usable_cpus();
	std::atomic<std::uint64_t> done{0};
	const auto start = std::chrono::steady_clock::now();
	sweep_result run;
	{
		const progress_line progress(STDERR_FILENO, done, opts.seeds());
		run = sweep(opts.from, opts.seeds(), threads, &done, k, table);
	}
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

	if (run.workers == 0) {
		cli::complain(program, _("cannot start a worker thread: %s"), i18n::error_text(run.start_error));
		return 1;
	}
	if (run.start_error != 0)
		cli::complain(program, _("swept with %u of %u threads; the others could not start: %s"), run.workers,
		              run.wanted, i18n::error_text(run.start_error));
	const tally &t = run.total;
	if (t.failed) {
		cli::complain(program, "%s", failure_report(t).c_str());
		return 1;
	}

	return write_outputs(opts, svg, t, {seconds, k.name, run.workers});
}

int run_checked(int argc, char **argv, const row_table &table)
{
	const parsed_options parsed = parse_options(argc, argv);
	if (!parsed.error.empty())
		return cli::usage_error(program, parsed.error, _(usage));
	switch (parsed.opts.what) {
	case options::action::help:
		return write_out(std::string(_(usage)) + help_text());
	case options::action::version:
		return write_out(cli::version_text(program));
	case options::action::list_kernels:
		return write_out(kernel_list());
	case options::action::sweep:
		break;
	}
	return sweep_and_report(parsed.opts, table);
}

} // namespace

int run_command(int argc, char **argv, const row_table &table)
{
	// Nothing ends the run with an abort: a failed allocation or a thread
	// that cannot start is one line and status 1, after the output file's
	// clean-up has run.
	try {
		return run_checked(argc, argv, table);
	} catch (const std::bad_alloc &) {
		cli::complain(program, "%s", _("memory exhausted"));
	} catch (const std::system_error &e) {
		cli::complain(program, "%s", e.what());
	}
	return 1;
}

} // namespace odds
