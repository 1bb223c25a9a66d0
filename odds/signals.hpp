// What ladder-odds does when a signal ends it mid-run: the file this run
// created is removed, a progress line is cleared, and the program dies by
// the same signal.  Only plain storage set before it matters is touched by
// the handler.
#ifndef LADDER_ODDS_SIGNALS_HPP
#define LADDER_ODDS_SIGNALS_HPP

#include <string>

namespace odds {

// Catches SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGQUIT, except those ignored
// when the program started.  SIGXFSZ is ignored, so that a file size limit
// fails the write instead of killing the program mid-file.
void catch_interruptions() noexcept;

// The file the handler removes: this run created it and has not finished
// it.  Remembered by its real path, so that a symlink that led to it is
// never removed instead.
void note_created_file(const std::string &path) noexcept;

// The created file is finished, or already removed: leave it alone.
void forget_created_file() noexcept;

// Removes the created file now, if there is one still to remove.
void remove_created_file() noexcept;

// What the handler clears: the progress line of the given width on the
// given terminal, or nothing when width is 0.
void note_progress_line(int fd, int width) noexcept;

} // namespace odds

#endif
