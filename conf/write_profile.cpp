// Handing a key/value table to a command, and why it last failed.
#include "conf/command_runner.h"

#include "conf/i18n.h"
#include "conf/conf.h"
#include "conf/wire_format.h"

#include <glib.h>

#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t max_reason_bytes = 512;

std::string failure_reason;
conf_write_hook write_hook = nullptr;
void *write_hook_data = nullptr;

// The last non-blank line of a command's stderr, as valid UTF-8 without
// control characters and of bounded length, fit for a message window.
std::string one_line(std::string_view text)
{
    auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // For "a\nerr: x  \n", end stops just after "x" and begin lands just after the last newline
    // before it, giving "err: x".
    std::size_t end = text.size();
    while (end > 0 && is_blank(text[end - 1]))
        --end;
    std::size_t begin = text.rfind('\n', end == 0 ? 0 : end - 1);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    while (begin < end && is_blank(text[begin]))
        ++begin;
    std::string line(text.substr(begin, end - begin));
    for (char &c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    gchar *valid = g_utf8_make_valid(line.data(), static_cast<gssize>(line.size()));
    std::string out = valid;
    g_free(valid);
    if (out.size() > max_reason_bytes) {
        // Searching back from one byte past the limit finds the start of the last character
        // beginning at or before byte 512, so the cut never splits a multi-byte character and
        // keeps at most 512 bytes.
        const char *cut = g_utf8_find_prev_char(out.c_str(), out.c_str() + max_reason_bytes + 1);
        out.resize(static_cast<std::size_t>(cut - out.c_str()));
    }
    return out;
}

std::string command_word(const char *command_line)
{
    std::string_view line = command_line ? command_line : "";
    // Everything after the first space or tab, so "run tool --x" gives "tool --x"; a line with no
    // blank is used whole.
    auto blank = line.find_first_of(" \t");
    return std::string(blank == std::string_view::npos ? line : line.substr(blank + 1));
}

std::string reason_of(const conf::command_result &r, const char *command_line)
{
    // The runner's own failure comes first, then the command's stderr, and only when both are
    // empty a message built from the signal or exit status.
    if (!r.own_failure.empty())
        return one_line(r.own_failure);
    std::string from_stderr = one_line(r.err);
    if (!from_stderr.empty())
        return from_stderr;
    std::string word = command_word(command_line);
    if (r.signal) {
        const char *name = sigabbrev_np(r.signal);
        const std::string signal = name ? std::string("SIG") + name : std::to_string(r.signal);
        return text_format(_("%s was killed by signal %s"), word.c_str(), signal.c_str());
    }
    return text_format(_("%s failed with exit status %d"), word.c_str(), r.exit_status);
}

int status_of(const conf::command_result &r)
{
    if (!r.own_failure.empty())
        return -1;
    // Shell convention: a command killed by SIGTERM (15) reports 143.
    if (r.signal)
        return 128 + r.signal;
    return r.exit_status;
}

}  // namespace

extern "C" int write_profile(conf_pair *table, const char *command_line, int flag)
{
    // Cleared first so that conf_last_failure_reason only ever describes this call.
    failure_reason.clear();
    if (write_hook) {
        const char *reason = nullptr;
        int status = write_hook(command_line, table, flag, &reason, write_hook_data);
        if (status != 0)
            failure_reason = reason ? reason : "";
        return status;
    }
    conf::command_result result = conf::run_command(command_line, conf::encode_table(table));
    if (result.succeeded())
        return 0;
    failure_reason = reason_of(result, command_line);
    int status = status_of(result);
    // A failed run whose status works out to 0 still returns -1, so callers can test for non-zero.
    return status != 0 ? status : -1;
}

extern "C" const char *conf_last_failure_reason(void)
{
    // The pointer stays valid until the next write_profile call changes the reason.
    return failure_reason.c_str();
}

extern "C" void conf_set_write_hook(conf_write_hook hook, void *user_data)
{
    write_hook = hook;
    write_hook_data = hook ? user_data : nullptr;
}
