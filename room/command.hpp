// The command line of ladder-room.
#ifndef LADDER_ROOM_COMMAND_HPP
#define LADDER_ROOM_COMMAND_HPP

namespace room {

// Runs ladder-room with its arguments; returns the exit status.
int run_command(int argc, char **argv);

} // namespace room

#endif
