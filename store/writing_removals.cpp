// Deleting users and groups: the records leave the registry, then one
// command carries every name.
#include <optional>
#include <string>
#include <vector>

#include "conf/conf.h"
#include "model/registry.h"
#include "store/account_script.h"
#include "store/writing.h"
#include "store/writing_detail.h"

namespace {

// Sends "<prefix>_<k>_account" = names[k] for every name, and for each
// account the registry held "<prefix>_<k>_<id_key>_loaded" = its id then, so
// that an account another program renumbered meanwhile is not deleted.  The
// keys and the values are copies owned here for the call.
bool send_deletion(const char *prefix, const char *id_key, const std::vector<std::string> &names,
                   const std::vector<std::optional<account_id>> &loaded_ids, const char *command_line,
                   std::string *reason)
{
    std::vector<std::string> keys;
    std::vector<std::string> values(names);
    keys.reserve(2 * names.size());
    values.reserve(2 * names.size());
    for (std::size_t k = 0; k < names.size(); ++k)
        keys.push_back(std::string(prefix) + "_" + std::to_string(k) + "_account");
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (!loaded_ids[k]) continue;
        keys.push_back(std::string(prefix) + "_" + std::to_string(k) + "_" + id_key + "_loaded");
        values.push_back(std::to_string(*loaded_ids[k]));
    }
    std::vector<conf_pair> table;
    table.reserve(keys.size() + 1);
    for (std::size_t k = 0; k < keys.size(); ++k) table.push_back(conf_pair{keys[k].data(), values[k].data()});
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
    std::vector<std::optional<account_id>> loaded_ids;
    for (const std::string &name : names) {
        user_type *u = get_user(name.c_str());
        loaded_ids.push_back(u && is_valid_account_id(u->uid) ? std::optional<account_id>(u->uid) : std::nullopt);
        if (u) users_list.take(u);
    }
    std::string reason;
    bool sent = send_deletion("user", "uid", names, loaded_ids, cmd_delete_users, &reason);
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
    std::vector<std::optional<account_id>> loaded_ids;
    for (const std::string &name : names) {
        group_type *g = get_group(name.c_str());
        loaded_ids.push_back(g && is_valid_account_id(g->gid) ? std::optional<account_id>(g->gid) : std::nullopt);
        if (g) groups_list.take(g);
    }
    std::string reason;
    bool sent = send_deletion("group", "gid", names, loaded_ids, cmd_delete_groups, &reason);
    finish(sent, std::move(reason));
}
