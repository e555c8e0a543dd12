#include "store/writing_table.h"

key_table::key_table(std::span<const char *const> keys) : keys_(keys.begin(), keys.end())
{
    pairs_.reserve(keys_.size() + 1);
    for (std::string &k : keys_) pairs_.push_back(conf_pair{k.data(), nullptr});
    pairs_.push_back(conf_pair{nullptr, nullptr});
}

key_table::~key_table()
{
    destroy_profile(pairs_.data());
}

void key_table::set(const char *key, const char *value)
{
    set_value(pairs_.data(), key, value);
}

bool key_table::send(const char *command_line, int flag, std::string *reason)
{
    if (write_profile(pairs_.data(), command_line, flag) == 0) return true;
    const char *why = conf_last_failure_reason();
    *reason = why && *why ? why : "The account script failed without giving a reason.";
    return false;
}
