// The whole run of ladder-odds, from its command line to its exit status.
#ifndef LADDER_ODDS_COMMAND_HPP
#define LADDER_ODDS_COMMAND_HPP

#include <odds/sweep/rows.hpp>

namespace odds {

// Reads the command line, sweeps, writes the reports, and returns the exit
// status: 0 when all went well, 1 when an invariant failed or an output
// could not be written, 2 when the command line was wrong.  The kernels
// trace through the given row table: the ladder's own, or in tests a
// broken one whose failures the run must report.
int run_command(int argc, char **argv, const row_table &table = ladder_rows);

} // namespace odds

#endif
