// A key/value table handed to the account script: fixed keys in a fixed
// order, every value null until set.
#pragma once

#include <array>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "conf/conf.h"

class key_table {
public:
    explicit key_table(std::span<const char *const> keys);
    ~key_table();
    key_table(const key_table &) = delete;
    key_table &operator=(const key_table &) = delete;

    // Stores a copy of value (null allowed) under key, which the table holds.
    void set(const char *key, const char *value);
    void set(const char *key, const std::string &value) { set(key, value.c_str()); }
    void set_number(const char *key, long value) { set(key, std::to_string(value)); }
    void set_flag(const char *key, bool value) { set(key, value ? "true" : "false"); }
    // Adds key, one of the optional keys, after the fixed ones with a copy of
    // value.  A table without optional keys is handed over as before.
    void add(const std::string &key, const std::string &value);

    // Hands the table to command_line; false with *reason when the command
    // refused or failed.
    bool send(const char *command_line, int flag, std::string *reason);

private:
    std::deque<std::string> keys_;  // stable: pairs_ points into them
    std::vector<conf_pair> pairs_;  // keys_ entries, then the (null, null) end
};

// The twenty keys of "update-users" and the four of "update-groups", in the
// order the script receives them.
inline constexpr std::array<const char *, 20> update_users_keys = {
    "user_0_account",           "user_0_new_account",          "user_0_name",
    "user_0_home_directory",    "user_0_shell",                "user_0_manally_uid",
    "user_0_uid",               "user_0_auto_group",           "user_0_gid",
    "user_0_passwd_experation", "user_0_may_update_days",      "user_0_must_update_days",
    "user_0_warning_expire_days", "user_0_passwd_expire_days", "user_0_account_lock",
    "user_0_enable_expire",     "user_0_account_disable_date", "user_0_haspasswd",
    "user_0_passwd",            "user_0_groups",
};

inline constexpr std::array<const char *, 4> update_groups_keys = {
    "group_0_account", "group_0_new_account", "group_0_gid", "group_0_users",
};
