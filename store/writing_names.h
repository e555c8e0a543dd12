// Checks of names and full names before they are sent: account and group
// names are joined with "," and stored in colon-separated files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Why name cannot be a new account name (what: "user" or "group"), or
// nothing when it is fine: 1 to 32 bytes of the form [a-z_][a-z0-9_-]*[$]?.
std::optional<std::string> account_name_problem(std::string_view name, const char *what);

// Why full_name cannot be stored in the password file, or nothing: it must
// hold no ":", no line break and no other control character.  Commas are
// fine ("Alice,,,").
std::optional<std::string> full_name_problem(std::string_view full_name);
