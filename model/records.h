// The user and group records of the account registry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/membership_list.h"

using nullable_string = std::optional<std::string>;

// A user or group id.  The system's ids are 32-bit unsigned, 0 to
// 4294967294: 4294967295, (uid_t)-1, is what its calls take for "no id" and
// no account may hold it.  The type is wider so that "not set yet"
// (no_account_id) stays apart from every id.
using account_id = int64_t;
inline constexpr account_id no_account_id = -1;
inline constexpr account_id max_account_id = 4294967294;
inline constexpr bool is_valid_account_id(account_id id) { return id >= 0 && id <= max_account_id; }

struct user_type {
    account_id uid = no_account_id;
    account_id gid = no_account_id;
    nullable_string name;
    nullable_string full_name;
    nullable_string home_directory;
    nullable_string shell;
    nullable_string primary_group;
    membership_list groups;            // all groups of the user, primary included
    int32_t last_update = 0;           // set to today by user_type_new
    int32_t may_update_days = -1;
    int32_t must_update_days = -1;
    int32_t warning_expire_days = -1;
    int32_t passwd_expire_days = -1;
    int32_t account_disable_date = -1;
    int32_t account_lock = 0;
    int32_t has_passwd = 0;
};

struct group_type {
    account_id gid = no_account_id;
    nullable_string name;
    membership_list users;
};

using user_ptr = std::unique_ptr<user_type>;
using group_ptr = std::unique_ptr<group_type>;

// A fresh record with the initial values (last_update = today's day number).
user_ptr user_type_new();
group_ptr group_type_new();
// Records are released by their owner (unique_ptr); these exist for callers
// that hold a record they took out of the registry.
inline void user_type_free(user_ptr) {}
inline void group_type_free(group_ptr) {}

void insert_group_to_user(user_type *user, const char *group_name);
void remove_group_from_user(user_type *user, const char *group_name);
void insert_user_to_group(group_type *group, const char *user_name);
void remove_user_from_group(group_type *group, const char *user_name);

// c_str() of a nullable string, or nullptr.
inline const char *c_str_or_null(const nullable_string &s) { return s ? s->c_str() : nullptr; }
