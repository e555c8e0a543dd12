// Steps that both loading paths share: the password rule, number parsing of
// script values, and the linking of users and groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/records.h"
#include "store/loading_names.h"

struct password_flags {
    int32_t account_lock;
    int32_t has_passwd;
};

// account_lock and has_passwd from a stored password text (may be null).
password_flags password_rule(const char *password);
void apply_password_rule(user_type &user, const char *password);

// Parses text as sscanf("%d") would (leading blanks, optional sign, digits,
// trailing text ignored) into *out.  Leaves *out alone and returns false for
// null or empty text, text that does not begin with a number, and numbers
// beyond the 32-bit range.
bool parse_number(const char *text, int32_t *out);
// Parses a user or group id the same way, into *out: any number from 0 to
// 4294967295 (the range of the system's ids, its "no id" included, as the
// direct path reads it) and -1 for "not set".  Other numbers are refused
// rather than wrapped into some other id.
bool parse_id(const char *text, account_id *out);

// What the linking reads of the records, by place in the registry.  Loading
// gathers it while the records it makes are fresh in the cache; of_registry
// reads it from the registry.
struct link_facts {
    names_by_place user_names;
    std::vector<account_id> user_gids;
    std::vector<uint32_t> users_in_groups;  // places of the users already in groups
    names_by_place group_names;
    std::size_t members = 0;  // in all groups

    // Room for the facts of so many users or groups, a guess.
    void reserve_users(std::size_t count);
    void reserve_groups(std::size_t count);
    // The facts of the record at the next place (null: an empty place).
    void add_user(const user_type *user);
    void add_group(const group_type *group);
    static link_facts of_registry();
};

// Links every user of the registry with its primary group and every group
// with its members, so that both sides agree; drops members that are not
// users.  Runs in time linear in the number of memberships.  facts must
// describe the registry as it is; facts for another number of records are
// not used, the registry is read instead.
void link_users_and_groups(const link_facts &facts);
inline void link_users_and_groups() { link_users_and_groups(link_facts::of_registry()); }
