// What ladder-odds does when a signal ends it mid-run: the new file it was
// making is removed, a file it was writing in place gets its old content
// back, a progress line is cleared, and the program dies by the same
// signal, as if it had never been caught.  The handler touches only plain
// storage set before it matters, and reaches files by descriptor and name,
// never by a path it would have to resolve again.
#ifndef LADDER_ODDS_SIGNALS_HPP
#define LADDER_ODDS_SIGNALS_HPP

#include <csignal>
#include <cstddef>

namespace odds {

// Catches every signal whose default action ends the process, as GNU sort
// does (ALRM, HUP, INT, PIPE, QUIT, TERM, USR1, USR2, VTALRM, PROF, XCPU,
// POLL), except those ignored when the program started, which stay
// ignored.  SIGXFSZ is ignored instead, so that a file size limit fails the
// write, which then cleans up, rather than killing the program mid-file.
void catch_interruptions() noexcept;

// The signals catch_interruptions catches, for a thread to block them.
sigset_t interruptions() noexcept;

// The new file the handler removes: name, within the folder open as
// folder_fd.  The name is copied; names past NAME_MAX are refused.
bool note_temporary(int folder_fd, const char *name) noexcept;
void forget_temporary() noexcept;

// A file being written in place, and its old content, which the handler
// writes back.  The content must outlive the note.
void note_in_place(int fd, const char *old_content, std::size_t size) noexcept;
void forget_in_place() noexcept;

// What the handler clears: the progress line of the given width on the
// given terminal, or nothing when width is 0.
void note_progress_line(int fd, int width) noexcept;

// Puts the old content of a file written in place back, as the handler
// does.  Returns 0 or an errno value.
int put_back(int fd, const char *old_content, std::size_t size) noexcept;

} // namespace odds

#endif
