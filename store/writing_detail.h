// Pieces shared by the store's writing code; not used outside store/.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "model/editor_types.h"
#include "store/change_outcome.h"

// Makes outcome the one last_change_outcome() reports.
void record_change_outcome(change_outcome outcome);

inline change_outcome outcome_applied() { return {change_status::applied, {}}; }
inline change_outcome outcome_clash() { return {change_status::clash, {}}; }
inline change_outcome outcome_invalid(std::string why) { return {change_status::invalid, std::move(why)}; }

// Why id, given as the ID of a kind ("User", "Group"), cannot be stored;
// nothing when it can (0 to max_account_id).
std::optional<std::string> account_id_problem(account_id id, const char *kind);

// A send failed: re-reads the registry from the account databases (every
// pointer into the registry is stale afterwards) and reports reason.
change_outcome change_failed(std::string reason);

// The writers behind update_user and update_group.  They never touch
// last_change_outcome(), so update_group can run user changes inside its own.
change_outcome write_user_change(user_editor_type *editor);
change_outcome write_group_change(group_editor_type *editor);

// Sends one "update-groups": group_0_account = account, group_0_new_account
// = new_account (null: not set), the group's gid (a negative gid is first
// replaced by next_free_gid(), through the registry when the group is in it)
// and its members.  false with *reason when the script refused or failed.
bool send_group_table(const char *account, const char *new_account, group_type *group,
                      std::string *reason);

// Names of accounts and groups being added whose change failed part-way: the
// script may have made the account before it failed.  Sending the same
// change again takes that account as the one being replaced instead of
// refusing its name as taken.
bool was_interrupted_new_user(const std::string &name);
void set_interrupted_new_user(const std::string &name, bool interrupted);
bool was_interrupted_new_group(const std::string &name);
void set_interrupted_new_group(const std::string &name, bool interrupted);
