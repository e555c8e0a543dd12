// The system's live account databases, read at the moment of a change: the
// registry may be stale when another tool changed accounts meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/loading_steps.h"

struct system_user_ids {
    account_id uid;
    account_id gid;
};

std::optional<system_user_ids> system_user_by_name(const std::string &name);
// The name of the system's user with this uid, if there is one.
std::optional<std::string> system_user_name_of_uid(account_id uid);
// The lock and password state of the system's shadow entry of this name.
std::optional<password_flags> system_password_flags(const std::string &name);
// Whether the system's shadow entry of this name holds lock marks ("!") and
// nothing behind them: unlocking it would leave no password.
bool system_password_is_only_locks(const std::string &name);
bool system_has_group(const std::string &name);
// The gid of the system's group of this name, if there is one.
std::optional<account_id> system_group_gid(const std::string &name);
// The gids of the system's groups of these names, by name; a name without
// a group has no entry.  For many names one walk of the group database
// instead of one search of it per name.
std::unordered_map<std::string, account_id> system_group_gids(const std::vector<std::string> &names);
// The members the system's group of this name lists, in its order; nothing
// when there is no such group.
std::optional<std::vector<std::string>> system_group_members(const std::string &name);
// The name of the system's group with this gid, if there is one.
std::optional<std::string> system_group_name_of_gid(account_id gid);

// The home directory useradd gives a new account named name: the HOME of
// its defaults (/etc/default/useradd, "/home" when unset) and the name.
std::string default_home_directory(const std::string &name);
// Why a new account named name, to get the given uid (nothing: the system
// picks it), cannot have its home directory: the directory (or a file or
// symbolic link at its path) exists and is not the uid's.  Nothing when the
// path is free or the uid owns what stands there.
std::optional<std::string> home_directory_problem(const std::string &name, std::optional<account_id> uid);
// The gids of the groups the system counts user name in (its primary gid
// given), in no particular order; nothing when they cannot be read.
std::optional<std::vector<int64_t>> system_group_ids_of_user(const std::string &name, account_id primary_gid);

// Where the commands of a change are recorded instead of run (dialog tests),
// there are no account databases behind the registry: while this is on, the
// lookups above answer from the registry, and the shadow lookups find
// nothing.
void set_system_accounts_from_registry(bool on);
