// Where ladder-odds writes its heat map, and what happens to it when the
// run is cut short.  The file is treated as the shell's > treats it: what
// the path names is opened, following symlinks, and written in place, so a
// regular file keeps its inode, links, owner and mode, and a FIFO or a
// device is written to, never replaced.  "-" is standard output.
#ifndef LADDER_ODDS_OUTPUT_FILE_HPP
#define LADDER_ODDS_OUTPUT_FILE_HPP

#include <string>
#include <string_view>

namespace odds {

class output_file {
public:
	output_file() = default;
	output_file(const output_file &) = delete;
	output_file &operator=(const output_file &) = delete;
	output_file(output_file &&) = delete;
	output_file &operator=(output_file &&) = delete;
	// A file that was never committed is removed if this run created it.
	~output_file();

	// Opens path for writing, creating it if absent but not yet truncating
	// it, so that every refusal comes before any work.  Returns 0 or an
	// errno value.
	int open(const std::string &path);

	[[nodiscard]] bool is_stdout() const noexcept { return standard_output_; }

	// Replaces what the file holds with text and closes it.  Returns 0 or
	// an errno value; on failure a file this run created is removed.
	int commit(std::string_view text);

private:
	void discard() noexcept;

	int fd_ = -1;
	bool standard_output_ = false;
	bool created_ = false;
};

} // namespace odds

#endif
