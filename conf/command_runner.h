// Running a command line "<path> <word>" directly (no shell) with data on its
// stdin, collecting its stdout and stderr, within a time limit.
#pragma once

#include <string>
#include <string_view>

namespace conf {

struct command_result {
    bool finished = false;    // the command ran and exited by itself
    int exit_status = -1;     // its exit status when it exited normally, else -1
    int signal = 0;           // the signal that ended it, else 0
    std::string out;          // everything it wrote to stdout
    std::string err;          // what it wrote to stderr (bounded)
    std::string own_failure;  // why the library gave up on it ("" when it didn't)

    bool succeeded() const { return finished && exit_status == 0 && own_failure.empty(); }
};

// Runs command_line with input on its stdin.  Never throws; a command that
// cannot start, overruns the time limit or writes more than 64 MiB to stdout
// comes back with own_failure set.  The command runs in its own process
// group; when it ends, all it started ends too, also what left the group,
// and pipes a child of it still holds are read for 2 s at most.
command_result run_command(const char *command_line, std::string_view input);

// Called now and then while a command runs (at most every 100 ms), so that a
// window on screen can show it is busy.  The previous tick is returned so
// that nested users can restore it.
using busy_tick_fn = void (*)(void *data);
struct busy_tick {
    busy_tick_fn fn = nullptr;
    void *data = nullptr;
};
busy_tick set_busy_tick(busy_tick tick);

}  // namespace conf
