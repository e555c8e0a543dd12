// A small registry built in memory for the main window's tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/registry.h"

namespace main_window_fixture {

// One user for fill_registry. A null full_name or primary_group leaves that field as user_type_new
// made it.
struct user_row {
    account_id uid;
    const char *name;
    const char *full_name;      // null: no full name
    const char *primary_group;  // null: no primary group
};

struct group_row {
    account_id gid;
    const char *name;
};

// Empties the registry first, then appends users and then groups in the given order. The display
// tests rely on that order being the order the lists show. Nothing here checks for duplicate ids
// or names.
inline void fill_registry(const std::vector<user_row> &users, const std::vector<group_row> &groups)
{
    user_free_resource();
    for (const auto &u : users) {
        user_ptr user = user_type_new();
        user->uid = u.uid;
        user->name = u.name;
        // A skipped field keeps its default, which the window shows as an empty cell.
        if (u.full_name) user->full_name = u.full_name;
        if (u.primary_group) user->primary_group = u.primary_group;
        users_list.append(std::move(user));
    }
    for (const auto &g : groups) {
        group_ptr group = group_type_new();
        group->gid = g.gid;
        group->name = g.name;
        groups_list.append(std::move(group));
    }
}

// A workstation's accounts, as a loaded registry would hold them.
inline void fill_workstation()
{
    // The users are in uid order, so a row index in an unsorted list names an account: root 0,
    // daemon 1, www-data 2, alice 3, bob 4. sudo is group row 3. "build" has no full name.
    fill_registry(
        {
            {0, "root", "root", "root"},
            {1, "daemon", "daemon", "daemon"},
            {33, "www-data", "www-data", "www-data"},
            {1000, "alice", "Alice Martin,,,", "alice"},
            {1001, "bob", "Bob Stone", "bob"},
            {1002, "carol", "Carol Díaz", "users"},
            {1003, "build", nullptr, "users"},
            {65534, "nobody", "nobody", "nogroup"},
        },
        {
            {0, "root"}, {1, "daemon"}, {4, "adm"}, {27, "sudo"}, {33, "www-data"},
            {100, "users"}, {1000, "alice"}, {1001, "bob"}, {65534, "nogroup"},
        });
}

}  // namespace main_window_fixture
