// Runs a shell command line as a person would type it, with the built
// ladder-play and ladder-replay first on PATH.
#ifndef LADDER_TESTS_PLAY_SHELL_HPP
#define LADDER_TESTS_PLAY_SHELL_HPP

#include "process.hpp"

#include <string>

inline testing_process::outcome play_shell(const std::string &command)
{
	const std::string play = LADDER_PLAY_EXE;
	const std::string replay = LADDER_REPLAY_EXE;
	const std::string path = play.substr(0, play.rfind('/')) + ":" + replay.substr(0, replay.rfind('/'));
	return testing_process::run({"/bin/sh", "-c", "PATH=" + path + ":$PATH; " + command});
}

#endif
