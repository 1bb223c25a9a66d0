// ladder-play: a ladder lottery for people, with their names along the top
// and the outcomes along the bottom.
#ifndef LADDER_PLAY_COMMAND_HPP
#define LADDER_PLAY_COMMAND_HPP

namespace play {

// Runs ladder-play with the given command line; returns the exit status.
int run_command(int argc, char **argv);

} // namespace play

#endif
