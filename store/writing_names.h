// Names and full names as they are sent, and their checks: account and group
// names are joined with "," and stored in colon-separated files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/membership_list.h"

// Why name cannot be a new account name (what: "user" or "group"), or
// nothing when it is fine: 1 to 32 ASCII letters, digits, ".", "_" and "-",
// with an optional final "$", neither beginning with "-" or "." nor made of
// digits only.
std::optional<std::string> account_name_problem(std::string_view name, const char *what);

// Why full_name cannot be stored in the password file, or nothing: it must
// hold no ":", no line break and no other control character.  Commas are
// fine ("Alice,,,").
std::optional<std::string> full_name_problem(std::string_view full_name);

// A membership list as it is sent: the names joined with ",", except those
// that hold a comma.  Such a name (useradd --badname makes one) cannot be
// told apart there, and the group file cannot list it either; sent, it would
// name other accounts, "root,x" adding root.
std::string list_value(const membership_list &list);
