// Deleting users and groups: the records leave the registry, then one
// command carries every name.
#include <string>
#include <vector>

#include "conf/conf.h"
#include "model/registry.h"
#include "store/account_script.h"
#include "store/writing.h"
#include "store/writing_detail.h"

namespace {

// Sends "<prefix>_<k>_account" = names[k] for every name; the keys and the
// values are copies owned here for the call.
bool send_deletion(const char *prefix, const std::vector<std::string> &names,
                   const char *command_line, std::string *reason)
{
    std::vector<std::string> keys;
    std::vector<std::string> values(names);
    keys.reserve(names.size());
    for (std::size_t k = 0; k < names.size(); ++k)
        keys.push_back(std::string(prefix) + "_" + std::to_string(k) + "_account");
    std::vector<conf_pair> table;
    table.reserve(names.size() + 1);
    for (std::size_t k = 0; k < names.size(); ++k) table.push_back(conf_pair{keys[k].data(), values[k].data()});
    table.push_back(conf_pair{nullptr, nullptr});
    if (write_profile(table.data(), command_line, 0) == 0) return true;
    const char *why = conf_last_failure_reason();
    *reason = why && *why ? why : "The account script failed without giving a reason.";
    return false;
}

void finish(bool sent, std::string reason)
{
    record_change_outcome(sent ? outcome_applied() : change_failed(std::move(reason)));
}

}  // namespace

void remove_users(const std::vector<std::string> &names)
{
    if (names.empty()) {
        record_change_outcome(outcome_applied());
        return;
    }
    for (const std::string &name : names)
        if (user_type *u = get_user(name.c_str())) users_list.take(u);
    std::string reason;
    bool sent = send_deletion("user", names, cmd_delete_users, &reason);
    if (sent)
        for (group_type *g : groups_list)
            for (const std::string &name : names) remove_user_from_group(g, name.c_str());
    finish(sent, std::move(reason));
}

void remove_groups(const std::vector<std::string> &names)
{
    if (names.empty()) {
        record_change_outcome(outcome_applied());
        return;
    }
    for (const std::string &name : names)
        if (group_type *g = get_group(name.c_str())) groups_list.take(g);
    std::string reason;
    bool sent = send_deletion("group", names, cmd_delete_groups, &reason);
    finish(sent, std::move(reason));
}
