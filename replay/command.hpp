// The whole run of ladder-replay, from its command line to its exit status.
#ifndef LADDER_REPLAY_COMMAND_HPP
#define LADDER_REPLAY_COMMAND_HPP

namespace replay {

// Reads the command line, writes the picture of the ladder drawn at the
// given time, and returns the exit status: 0 when it was written, 1 when
// standard output failed, 2 when the command line was wrong.
int run_command(int argc, char **argv);

} // namespace replay

#endif
