// Is the view still true?  The account an editor started from, and the
// groups a change sends, compared with the system's databases as they are
// now; and memberships sent as the changes the administrator made.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/registry.h"

#include "conf/i18n.h"
#include "store/loading.h"
#include "store/writing_detail.h"
#include "store/writing_names.h"
#include "store/writing_system_accounts.h"

namespace {

// format names the account first, then what it became.
std::string by_another_program(const char *format, const std::string &name, const std::string &other = {})
{
    return text_format(format, name.c_str(), other.c_str());
}

}  // namespace

change_outcome changed_elsewhere(const std::string &what)
{
    load_users_groups();  // so the windows show the accounts as they are
    return {change_status::changed_elsewhere, text_format(_("%s: nothing was changed."), what.c_str())};
}

std::optional<std::string> user_changed_elsewhere(const user_editor_type &e)
{
    if (!e.loaded || !e.old_name || e.old_name->empty() || !e.user) return std::nullopt;
    const user_type &loaded = *e.loaded;
    const user_type &w = *e.user;
    const std::string &old_name = *e.old_name;
    const std::string name = w.name.value_or("");

    // What this change sets counts as well as what was loaded: a change sent
    // again after it broke off half-way finds its own work done.
    // An id the registry never learnt (-1) says nothing.
    const auto uid_expected = [&](auto uid) {
        return !is_valid_account_id(loaded.uid) || uid == loaded.uid || (e.manually_uid && uid == w.uid);
    };
    const auto gid_expected = [&](auto gid) {
        if (!is_valid_account_id(loaded.gid) || gid == loaded.gid || gid == w.gid) return true;
        const group_type *primary = get_group(c_str_or_null(w.primary_group));
        return primary && gid == primary->gid;
    };

    const auto now = system_user_by_name(old_name);
    if (!now) {
        if (name != old_name)
            if (auto renamed = system_user_by_name(name); renamed && uid_expected(renamed->uid)) return std::nullopt;
        // The id held under another name that the registry did not know it
        // by: a rename.  (An id shared with an account known already says
        // nothing.)
        if (auto holder = system_user_name_of_uid(loaded.uid); holder && *holder != old_name) {
            const user_type *known = get_user(holder->c_str());
            if (!known || known->uid != loaded.uid || !get_user(old_name.c_str()))
                return by_another_program(_("user %s was renamed to %s by another program"), old_name, *holder);
        }
        return by_another_program(_("user %s was deleted by another program"), old_name);
    }
    if (!uid_expected(now->uid)) return by_another_program(_("user %s was given another ID by another program"), old_name);
    if (!gid_expected(now->gid)) return by_another_program(_("user %s was given another primary group by another program"), old_name);
    return std::nullopt;
}

std::optional<std::string> group_changed_elsewhere(const group_editor_type &e)
{
    if (!e.loaded || !e.old_name || e.old_name->empty() || !e.group) return std::nullopt;
    const group_type &loaded = *e.loaded;
    const group_type &w = *e.group;
    const std::string &old_name = *e.old_name;
    const std::string name = w.name.value_or("");
    const auto gid_expected = [&](auto gid) {
        return !is_valid_account_id(loaded.gid) || gid == loaded.gid || gid == w.gid;
    };

    const auto now = system_group_gid(old_name);
    if (!now) {
        if (name != old_name)
            if (auto renamed = system_group_gid(name); renamed && gid_expected(*renamed)) return std::nullopt;
        if (auto holder = system_group_name_of_gid(loaded.gid); holder && *holder != old_name) {
            const group_type *known = get_group(holder->c_str());
            if (!known || known->gid != loaded.gid || !get_group(old_name.c_str()))
                return by_another_program(_("group %s was renamed to %s by another program"), old_name, *holder);
        }
        return by_another_program(_("group %s was deleted by another program"), old_name);
    }
    if (!gid_expected(*now)) return by_another_program(_("group %s was given another ID by another program"), old_name);
    return std::nullopt;
}

namespace {

std::optional<std::string> group_changed(const group_type &g, std::optional<account_id> now)
{
    if (!now) return by_another_program(_("group %s was deleted by another program"), *g.name);
    if (*now != g.gid) return by_another_program(_("group %s was given another ID by another program"), *g.name);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> group_record_changed_elsewhere(const group_type &g)
{
    if (!g.name) return std::nullopt;
    return group_changed(g, system_group_gid(*g.name));
}

std::optional<std::string> group_records_changed_elsewhere(const std::vector<const group_type *> &groups)
{
    std::vector<std::string> names;
    for (const group_type *g : groups)
        if (g && g->name) names.push_back(*g->name);
    const auto gids = system_group_gids(names);
    for (const group_type *g : groups) {
        if (!g || !g->name) continue;
        const auto found = gids.find(*g->name);
        if (auto what = group_changed(*g, found == gids.end() ? std::nullopt : std::optional(found->second)))
            return what;
    }
    return std::nullopt;
}

std::string taken_by_another_program(const char *format, const std::string &value)
{
    return text_format(format, value.c_str());
}

membership_change membership_changes(const membership_list &from, const membership_list &to)
{
    membership_change change;
    for (const member_name name : to)
        if (!from.contains(name)) change.added.insert(std::string(name).c_str());
    for (const member_name name : from)
        if (!to.contains(name)) change.removed.insert(std::string(name).c_str());
    return change;
}

void add_membership_change(key_table &table, const std::string &prefix, const membership_change &change)
{
    table.add(prefix + "_added", list_value(change.added));
    table.add(prefix + "_removed", list_value(change.removed));
}

bool group_members_as_expected(const group_type &g)
{
    if (!g.name) return true;
    const auto listed = system_group_members(*g.name);
    if (!listed) return false;
    // Sorted views of the listed names: a group of 100,000 members is
    // looked through without a set of 100,000 copies.
    std::vector<std::string_view> now(listed->begin(), listed->end());
    std::sort(now.begin(), now.end());
    // Names listed that are no users are not read as members.
    for (const std::string &member : *listed)
        if (member.find(',') == std::string::npos && !g.users.contains(member) && system_user_by_name(member))
            return false;
    for (const member_name member : g.users) {
        if (std::binary_search(now.begin(), now.end(), std::string_view(member))) continue;
        // A user belongs to its primary group without being listed there.
        const user_type *u = get_user(member.c_str());
        if (!u || u->gid != g.gid) return false;
    }
    return true;
}

bool user_groups_as_expected(const user_type &u)
{
    if (!u.name) return true;
    const auto listed = system_group_ids_of_user(*u.name, u.gid);
    if (!listed) return false;
    const std::unordered_set<int64_t> now(listed->begin(), listed->end());
    std::unordered_set<int64_t> expected{u.gid};
    for (const member_name name : u.groups)
        if (const group_type *g = get_group(std::string(name).c_str())) expected.insert(g->gid);
    return now == expected;
}
