// The editors' working copies: a deep copy of a record (or a fresh one for
// an account being added) with the options and texts the editors show.
#pragma once

#include <memory>
#include <string>

#include "model/records.h"

struct user_editor_type {
    int manually_uid = 0;
    int enable_expire = 0;
    int enable_passwd_expire = 0;
    int auto_group = 0;
    int is_administrator = 0;
    int expire_year = 0;
    int expire_month = 0;
    int expire_day = 0;
    nullable_string password;          // null, the mask "********", typed text or hash
    nullable_string last_update_text;  // "%4d-%02d-%02d"
    std::string group_type_name;
    nullable_string old_name;          // null for an account being added
    user_ptr user;
    // The registry record as it was when the copy was made (null for an
    // account being added).  Writing compares the account as it now stands
    // in the system with it, and sends memberships as changes against it.
    std::shared_ptr<const user_type> loaded;
};

struct group_editor_type {
    nullable_string old_name;          // null for a group being added
    int manually_gid = 0;
    group_ptr group;
    // The registry group as it was when the copy was made (null for a group
    // being added); see user_editor_type::loaded.
    std::shared_ptr<const group_type> loaded;
};

using user_editor_ptr = std::unique_ptr<user_editor_type>;
using group_editor_ptr = std::unique_ptr<group_editor_type>;

inline constexpr const char *password_mask = "********";

// source may be null (a new account); it is only read.
user_editor_ptr user_editor_type_new(const user_type *source);
group_editor_ptr group_editor_type_new(const group_type *source);
