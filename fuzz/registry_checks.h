// What loading promises of the registry it fills, whatever the accounts.
#pragma once

#include "fuzz/fuzz_support.h"
#include "model/registry.h"

namespace fuzz {

inline bool group_named_lists(const char *group_name, const std::string &user_name)
{
    for (const group_type *g : groups_list)
        if (g->name && *g->name == group_name && g->users.contains(user_name)) return true;
    return false;
}

// The registry on stderr, for the report of a broken check.
inline void dump_registry()
{
    auto text = [](const nullable_string &s) { return s ? "'" + *s + "'" : std::string("(none)"); };
    for (const user_type *u : users_list) {
        std::string groups;
        for (const member_name n : u->groups) groups += " '" + std::string(n) + "'";
        std::fprintf(stderr, "user %s uid %lld gid %lld primary %s groups%s\n", text(u->name).c_str(),
                     static_cast<long long>(u->uid), static_cast<long long>(u->gid),
                     text(u->primary_group).c_str(), groups.c_str());
    }
    for (const group_type *g : groups_list) {
        std::string users;
        for (const member_name n : g->users) users += " '" + std::string(n) + "'";
        std::fprintf(stderr, "group %s gid %lld users%s\n", text(g->name).c_str(),
                     static_cast<long long>(g->gid), users.c_str());
    }
}

#define REGISTRY_CHECK(condition)      \
    do {                               \
        if (!(condition)) {            \
            ::fuzz::dump_registry();   \
            FUZZ_CHECK(condition);     \
        }                              \
    } while (0)

// Both sides of every membership agree: a group lists only users, each of
// whom has the group among theirs; a user's groups each list the user; a
// user whose gid is a group's has that group as its primary group, and the
// group lists the user.  A group named "" may list users (its gid is their
// primary gid), but no user has "" among its groups, and no group lists a
// user named "".
inline void check_linked_registry()
{
    for (const group_type *g : groups_list) {
        for (const member_name m : g->users) {
            const user_type *u = get_user(m.c_str());
            REGISTRY_CHECK(u);
            if (g->name && !g->name->empty()) REGISTRY_CHECK(u->groups.contains(*g->name));
        }
    }
    for (const user_type *u : users_list) {
        if (!u->name || u->name->empty()) continue;
        for (const member_name n : u->groups) REGISTRY_CHECK(group_named_lists(n.c_str(), *u->name));
        const group_type *primary = get_group_by_gid(u->gid);
        if (primary && primary->name && !primary->name->empty()) {
            REGISTRY_CHECK(u->primary_group == primary->name);
            REGISTRY_CHECK(primary->users.contains(*u->name));
        }
    }
}

}  // namespace fuzz
