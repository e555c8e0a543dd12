// Running a shell command from a test and reading what it printed.
#pragma once

#include <string>

// What command wrote to stdout and stderr together ("" when it cannot run).
std::string output_of(const std::string &command);
