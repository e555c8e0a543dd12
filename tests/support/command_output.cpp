/*
 * Runs a command through the shell with stderr merged into stdout, returning everything printed,
 * or "" when popen fails.
 */
#include "tests/support/command_output.h"

#include <cstdio>

std::string output_of(const std::string &command)
{
    std::string text;
    if (FILE *p = popen((command + " 2>&1").c_str(), "r")) {
        char chunk[256];
        while (std::size_t n = std::fread(chunk, 1, sizeof chunk, p)) text.append(chunk, n);
        pclose(p);
    }
    return text;
}
