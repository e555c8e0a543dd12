// Locks that other programs hold on the account files, and a bounded wait
// for them, so that a change never sits through every tool's own 15-second
// lock retry in silence.
#pragma once

#include <chrono>
#include <optional>
#include <string>

// Who holds the account files now, as the administrator reads it
// ("process 1234 (vipw), which holds /etc/.pwd.lock"): the shadow lock that
// every shadow-utils tool takes (lckpwdf), or a tool's lock file
// (/etc/passwd.lock, ...) of a live process.  Nothing when they are free.
std::optional<std::string> account_files_holder();

// Waits while another program holds the account files, at most limit,
// showing what it waits for in the progress window on screen.  Nothing
// when they are free (now or within the limit); else who holds them still.
std::optional<std::string> wait_for_account_files(std::chrono::milliseconds limit);

// How long one change waits in all for locks held by others (30 s).
std::chrono::milliseconds account_files_wait_limit();
void set_account_files_wait_limit(std::chrono::milliseconds limit);
