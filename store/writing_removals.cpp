// Deleting users and groups: the records leave the registry, then one
// command carries every name.
#include <optional>
#include <string>
#include <vector>

#include "conf/conf.h"

#include "conf/i18n.h"
#include "model/registry.h"
#include "store/account_script.h"
#include "store/change_plan.h"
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
    if (record_plan_step(command_line, table.data(), 0)) return true;
    if (write_profile(table.data(), command_line, 0) == 0) return true;
    const char *why = conf_last_failure_reason();
    *reason = why && *why ? why : _("The account script failed without giving a reason.");
    return false;
}

// "deletion of user alice", "deletion of users alice, bob and 3 more".
std::string deletion_of(const char *kind, const std::vector<std::string> &names)
{
    constexpr std::size_t named_max = 5;
    std::string what = std::string("deletion of ") + kind + (names.size() == 1 ? " " : "s ");
    for (std::size_t k = 0; k < names.size() && k < named_max; ++k) what += (k ? ", " : "") + names[k];
    if (names.size() > named_max) what += " and " + std::to_string(names.size() - named_max) + " more";
    return what;
}

// Takes the named records out of the registry and plans one deletion of them
// all, with the ids the registry held.
template <class Registry, class Lookup>
change_outcome plan_deletion(const char *prefix, const char *id_key, const std::vector<std::string> &names,
                             Registry &registry, Lookup lookup, const char *command_line)
{
    std::vector<std::optional<account_id>> loaded_ids;
    for (const std::string &name : names) {
        auto *record = lookup(name.c_str());
        std::optional<account_id> id;
        if (record && is_valid_account_id(record_id(*record))) id = record_id(*record);
        loaded_ids.push_back(id);
        if (record) registry.take(record);
    }
    std::string reason;
    if (!send_deletion(prefix, id_key, names, loaded_ids, command_line, &reason))
        return change_failed(std::move(reason));
    return outcome_applied();
}

}  // namespace

void remove_users(const std::vector<std::string> &names)
{
    if (names.empty()) {
        record_change_outcome(outcome_applied());
        return;
    }
    record_change_outcome(carry_out_change(
        deletion_of("user", names),
        [&] {
            change_outcome planned = plan_deletion("user", "uid", names, users_list, get_user, cmd_delete_users);
            after_plan_sent([&names] {
                for (group_type *g : groups_list)
                    for (const std::string &name : names) remove_user_from_group(g, name.c_str());
            });
            return planned;
        },
        [] {}));
}

void remove_groups(const std::vector<std::string> &names)
{
    if (names.empty()) {
        record_change_outcome(outcome_applied());
        return;
    }
    record_change_outcome(carry_out_change(
        deletion_of("group", names),
        [&] { return plan_deletion("group", "gid", names, groups_list, get_group, cmd_delete_groups); }, [] {}));
}
