/*
 * Builds the null-terminated conf_pair array that the conf functions take, from key strings the
 * table owns. Values are filled in through set_value, and the array goes to the plan recorder or
 * the account script. The destructor hands the pairs to destroy_profile.
 */
#include "store/writing_table.h"

#include "conf/i18n.h"

#include "store/change_plan.h"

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

void key_table::add(const std::string &key, const std::string &value)
{
    keys_.push_back(key);
    // Inserted before the end marker, so the (null, null) terminator stays last.
    pairs_.insert(pairs_.end() - 1, conf_pair{keys_.back().data(), nullptr});
    set(key.c_str(), value.c_str());
}

bool key_table::send(const char *command_line, int flag, std::string *reason)
{
    // If record_plan_step takes the table, the send counts as done. Otherwise write_profile runs
    // command_line, and zero means success.
    if (record_plan_step(command_line, pairs_.data(), flag)) return true;
    if (write_profile(pairs_.data(), command_line, flag) == 0) return true;
    const char *why = conf_last_failure_reason();
    *reason = why && *why ? why : _("The account script failed without giving a reason.");
    return false;
}
