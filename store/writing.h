// Writing user and group changes and deletions through the account script,
// keeping the registry in step.
#pragma once

#include <string>
#include <vector>

#include "model/editor_types.h"

// 1 when the change was sent and the registry updated; 0 otherwise, with
// last_change_outcome() telling why (clash, invalid input, script failure).
int update_user(user_editor_type *editor);
int update_group(group_editor_type *editor);

account_id next_free_uid();
account_id next_free_gid();

// Sends one "update-groups" for group (null: nothing).  Returns 1 when the
// script stored it, 0 when it failed (reason in last_change_outcome()).
int write_group_record(group_type *group, const char *new_name);

// Deletes the named accounts with one command; an empty list sends nothing.
void remove_users(const std::vector<std::string> &names);
void remove_groups(const std::vector<std::string> &names);
