// Where ladder-odds writes its heat map, and what happens to what was there
// when the run fails or is cut short.
//
// The path is followed as the shell's > follows it, symlinks included, to a
// folder and a name in it.  A regular file there with one link, or no file
// at all, is replaced the way careful editors save: the map is written to a
// new file in the same folder, flushed to disk, given the old file's mode,
// owner, group and extended attributes (ACLs among them), and renamed over
// it, so that until the rename the old content stands whole, and after it
// the new one.  Where renaming would break something the user has (a file
// with more than one link, an owner the process cannot give, a folder it
// cannot write in), the file is written in place, and its old content, kept
// in memory, is put back if the write fails or a signal ends the run.  A
// FIFO or a device is written to and never replaced; "-" is standard output.
#ifndef LADDER_ODDS_OUTPUT_FILE_HPP
#define LADDER_ODDS_OUTPUT_FILE_HPP

#include <io/descriptor.hpp>

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace odds {

class output_file {
public:
	output_file() = default;
	output_file(const output_file &) = delete;
	output_file &operator=(const output_file &) = delete;
	output_file(output_file &&) = delete;
	output_file &operator=(output_file &&) = delete;
	// A file never committed is removed, and one half written in place gets
	// its old content back.
	~output_file();

	// Follows path and opens what is there for writing, or makes the new
	// file that will take its place, without yet changing anything the
	// user sees, so that every refusal comes before any work.  Returns 0 or
	// an errno value.
	int open(const std::string &path);

	[[nodiscard]] bool is_stdout() const noexcept { return how_ == way::standard_output; }

	// Whether the file is the same regular file as standard output, which
	// would then hold two reports at once.
	[[nodiscard]] bool is_also_stdout() const noexcept;

	// Puts text where the old content was.  Returns 0 or an errno value;
	// on failure the old content is as it was, unless old_content_lost().
	int commit(std::string_view text);

	// After a failed commit: the file was written in place, and its old
	// content, too large to keep or to put back, is gone.
	[[nodiscard]] bool old_content_lost() const noexcept { return lost_; }

	// Past this size, a file written in place cannot have its old content
	// put back.
	static constexpr std::size_t kept_content_limit = std::size_t{64} << 20;

private:
	enum class way { none, standard_output, replace, in_place, stream };

	int replace(std::string_view text);
	int write_in_place(std::string_view text);
	// Reads the old content whole into old_content_; returns 0 or an
	// errno value (EACCES for a file that can be written but not read).
	int keep_old_content(std::size_t size);
	int make_temporary();
	void drop_temporary() noexcept;
	void close_all() noexcept;

	way how_ = way::none;
	io::descriptor folder_; // the folder that holds the file, opened once
	std::string name_;      // the file's name in it
	io::descriptor file_;   // the file as it is, when there is one
	bool exists_ = false;
	struct stat old_ {};            // what it was when opened
	io::descriptor temporary_file_; // the new file that will take its place
	std::string temporary_;         // its name in the same folder
	std::string old_content_;       // kept for putting back, when written in place
	bool lost_ = false;
};

} // namespace odds

#endif
