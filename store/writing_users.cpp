// Writing user changes (update_user): checks, ids, the private group,
// memberships, the password, then "update-users".
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/day_number.h"

#include "conf/i18n.h"
#include "model/registry.h"
#include "store/account_script.h"
#include "store/change_plan.h"
#include "store/loading.h"
#include "store/writing.h"
#include "store/writing_detail.h"
#include "store/writing_names.h"
#include "store/writing_password.h"
#include "store/writing_system_accounts.h"
#include "store/writing_table.h"

namespace {

user_editor_type copy_of(const user_editor_type &e)
{
    user_editor_type copy;
    copy.manually_uid = e.manually_uid;
    copy.enable_expire = e.enable_expire;
    copy.enable_passwd_expire = e.enable_passwd_expire;
    copy.auto_group = e.auto_group;
    copy.is_administrator = e.is_administrator;
    copy.expire_year = e.expire_year;
    copy.expire_month = e.expire_month;
    copy.expire_day = e.expire_day;
    copy.password = e.password;
    copy.last_update_text = e.last_update_text;
    copy.group_type_name = e.group_type_name;
    copy.old_name = e.old_name;
    copy.loaded = e.loaded;
    if (e.user) copy.user = std::make_unique<user_type>(*e.user);
    return copy;
}

struct replaced_user {
    user_type *record = nullptr;
    bool half_renamed = false;  // found under the new name: an earlier rename got that far
    bool half_added = false;    // an account being added that an interrupted send made
};

// The registry record that the working copy replaces.  After an interrupted
// change the registry (re-read) may already hold the account under its new
// name, or hold the new account that was being added.
replaced_user find_replaced_user(const user_editor_type &e)
{
    const user_type &w = *e.user;
    if (e.old_name && !e.old_name->empty()) {
        if (user_type *r = get_user(e.old_name->c_str())) return {r, false, false};
        user_type *renamed = get_user(c_str_or_null(w.name));
        if (renamed && w.uid >= 0 && renamed->uid == w.uid) return {renamed, true, false};
        return {};
    }
    if (w.name && was_interrupted_new_user(*w.name))
        if (user_type *made = get_user(w.name->c_str())) return {made, false, true};
    return {};
}

// The first group among those the change sends (the primary group, the
// user's groups before and after) whose stored gid the script would refuse.
std::optional<std::string> groups_id_problem(const user_type *r, const user_type &w)
{
    const auto problem = [](const group_type *g) -> std::optional<std::string> {
        // An unset gid is replaced by a free one when the group is sent.
        if (!g || g->gid == no_account_id || is_valid_account_id(g->gid)) return std::nullopt;
        return text_format(_("Group %s has the group ID %lld, which is not valid: give the group an ID from 0 to "
                             "%lld first."),
                           g->name.value_or("").c_str(), static_cast<long long>(g->gid),
                           static_cast<long long>(max_account_id));
    };
    if (auto p = problem(get_group(c_str_or_null(w.primary_group)))) return p;
    for (const membership_list *groups : {r ? &r->groups : nullptr, &w.groups}) {
        if (!groups) continue;
        for (const member_name group_name : *groups)
            if (auto p = problem(get_group(group_name.c_str()))) return p;
    }
    return std::nullopt;
}

bool is_new_password(const nullable_string &text)
{
    return text && !text->empty() && *text != password_mask;
}

// The ids a private group gets: the group named like the account when there
// is one, else a new group with the uid as gid, or the next free gid when
// that one is taken.
struct private_group_plan {
    group_type *existing = nullptr;
    account_id gid = no_account_id;
};

private_group_plan plan_private_group(const std::string &name, account_id uid)
{
    if (group_type *g = get_group(name.c_str())) return {g, g->gid};
    return {nullptr, get_group_by_gid(uid) ? next_free_gid() : uid};
}

}  // namespace

change_outcome write_user_change(user_editor_type *e, const std::string *sent_group)
{
    if (!e || !e->user) return outcome_invalid(_("There is no user to write."));
    // The account must still be the one the editor started from.
    if (auto what = user_changed_elsewhere(*e)) return changed_elsewhere(*what);
    user_type *w = e->user.get();
    const std::string name = w->name.value_or("");
    const replaced_user found = find_replaced_user(*e);
    user_type *r = found.record;
    const bool name_changed = !(r && r->name && *r->name == name);

    // Input that the account files cannot hold is refused before anything.
    if (name_changed)
        if (auto problem = account_name_problem(name, "user")) return outcome_invalid(*problem);
    if (!r || r->full_name != w->full_name)
        if (auto problem = full_name_problem(w->full_name.value_or(""))) return outcome_invalid(*problem);
    if (e->manually_uid)
        if (auto problem = account_id_problem(w->uid, "User")) return outcome_invalid(*problem);
    // Groups whose records are sent on the way, with their ids.
    if (auto problem = groups_id_problem(r, *w)) return outcome_invalid(*problem);
    // The account tools keep an account without a password locked rather
    // than open it to log in without one; unlocking it needs a password.
    // "!!" (another tool's lock) has no password behind its marks either.
    if (r && !found.half_added && r->account_lock && !w->account_lock && !is_new_password(e->password) &&
        (!r->has_passwd || system_password_is_only_locks(r->name.value_or(""))))
        return outcome_invalid(_("A user without a password cannot be unlocked: give the user a password first."));

    // The uid to send: the given one, or for a private group one chosen now
    // (the account made by an interrupted send keeps its own).
    std::optional<account_id> uid_to_send;
    if (e->manually_uid) uid_to_send = w->uid;
    else if (e->auto_group) uid_to_send = found.half_added ? r->uid : next_free_uid();

    // Clashes with the registry.  An unset uid (-1) clashes with nothing, and
    // neither does the account's own uid, even when an earlier account
    // shares it: only a uid it takes on could make a new clash.
    const auto takes_on = [&](account_id uid) { return uid >= 0 && !(r && uid == r->uid); };
    if (user_type *holder = get_user(name.c_str()); holder && holder != r) return outcome_clash();
    for (account_id uid : {w->uid, uid_to_send.value_or(no_account_id)}) {
        if (!takes_on(uid)) continue;
        if (user_type *holder = get_user_by_uid(uid); holder && holder != r) return outcome_clash();
    }
    private_group_plan group_plan;
    if (e->auto_group) group_plan = plan_private_group(name, *uid_to_send);

    // Clashes with what another tool stored since the registry was read.
    if (name_changed && system_user_by_name(name)) return changed_elsewhere(taken_by_another_program(_("the name %s was taken by another program"), name));
    for (account_id uid : {w->uid, uid_to_send.value_or(no_account_id)}) {
        if (!takes_on(uid)) continue;
        auto holder = system_user_name_of_uid(uid);
        if (holder && !(r && r->name && *holder == *r->name))
            return changed_elsewhere(taken_by_another_program(_("the user ID %s was taken by another program"), std::to_string(uid)));
    }
    if (e->auto_group && !group_plan.existing) {
        if (system_has_group(name)) return changed_elsewhere(taken_by_another_program(_("the group name %s was taken by another program"), name));
        if (system_group_name_of_gid(group_plan.gid))
            return changed_elsewhere(taken_by_another_program(_("the group ID %s was taken by another program"), std::to_string(group_plan.gid)));
    }
    // useradd would take over a home directory that stands at the new
    // account's path, whoever owns it: only the account's own is accepted.
    if (!r)
        if (auto problem = home_directory_problem(name, uid_to_send)) return outcome_invalid(*problem);
    // Every group the change sends must still be the one the registry holds:
    // sent as it stands there, a group deleted meanwhile would be made again.
    {
        std::vector<std::string> sent_groups;
        if (r)
            for (const member_name g : r->groups) sent_groups.emplace_back(g);
        for (const member_name g : w->groups) sent_groups.emplace_back(g);
        if (w->primary_group) sent_groups.push_back(*w->primary_group);
        if (e->is_administrator) sent_groups.emplace_back("root");
        if (group_plan.existing) sent_groups.push_back(*group_plan.existing->name);
        std::vector<const group_type *> checked;
        std::unordered_set<std::string> seen;
        for (const std::string &group_name : sent_groups)
            if (seen.insert(group_name).second && !(sent_group && group_name == *sent_group))
                if (const group_type *g = get_group(group_name.c_str())) checked.push_back(g);
        if (auto what = group_records_changed_elsewhere(checked)) return changed_elsewhere(*what);
    }
    // Memberships another program changed are kept; the registry is re-read
    // afterwards to show them.  (The rewrite of a group's member leaves that
    // to the group change.)
    const bool groups_as_loaded = sent_group || !e->loaded || user_groups_as_expected(*e->loaded);

    // Hash before anything is sent: a password that cannot be hashed stops
    // the whole change.
    std::optional<std::string> hash;
    if (is_new_password(e->password)) {
        std::string made, error;
        if (!hash_password(*e->password, &made, &error)) return outcome_invalid(error);
        hash = std::move(made);
    }

    // Sends are recorded in the change's plan (see update_user); a table sent
    // at once, outside a plan, that fails re-reads the registry.
    auto fail = [](std::string reason) { return change_failed(std::move(reason)); };
    std::string reason;
    key_table table(update_users_keys);

    table.set_flag("user_0_account_lock", w->account_lock != 0);
    table.set_flag("user_0_enable_expire", e->enable_expire != 0);
    if (e->enable_expire) table.set_number("user_0_account_disable_date", w->account_disable_date);
    table.set_flag("user_0_passwd_experation", e->enable_passwd_expire != 0);
    if (e->enable_passwd_expire) {
        table.set_number("user_0_may_update_days", w->may_update_days);
        table.set_number("user_0_must_update_days", w->must_update_days);
        table.set_number("user_0_warning_expire_days", w->warning_expire_days);
        table.set_number("user_0_passwd_expire_days", w->passwd_expire_days);
    }

    bool gid_sent = false;
    const group_type *made_group = nullptr;  // the private group made by this change
    if (e->auto_group) {
        if (!e->manually_uid) {
            e->manually_uid = 1;
            w->uid = *uid_to_send;
        }
        group_type *g = group_plan.existing;
        if (!g) {
            group_ptr fresh = group_type_new();
            fresh->name = name;
            fresh->gid = group_plan.gid;
            g = groups_list.append(std::move(fresh));
            made_group = g;
        }
        w->gid = group_plan.gid;
        w->primary_group = name;
        table.set_number("user_0_gid", group_plan.gid);
        gid_sent = true;
        const bool joins = !g->users.contains(name);
        insert_user_to_group(g, name.c_str());
        insert_group_to_user(w, name.c_str());
        std::optional<group_basis> basis;
        if (group_plan.existing) {
            basis.emplace(group_basis{g->gid, {}});
            if (joins) basis->members.added.insert(name.c_str());
        }
        if (!send_group_table(name.c_str(), name.c_str(), g, &reason, basis ? &*basis : nullptr))
            return fail(std::move(reason));
    } else if (group_type *primary = get_group(c_str_or_null(w->primary_group))) {
        // The record keeps the gid that is stored, not what the editor had.
        w->gid = primary->gid;
        table.set_number("user_0_gid", primary->gid);
        gid_sent = true;
    }

    const bool uid_sent = e->manually_uid != 0;
    if (uid_sent) {
        table.set("user_0_manally_uid", "true");
        table.set_number("user_0_uid", w->uid);
    }
    if (e->is_administrator) insert_group_to_user(w, "root");

    // Password keys, by the stored state and the text after hashing.
    bool cleared = false;
    if (hash) {
        e->password = *hash;
        table.set_flag("user_0_haspasswd", true);
        table.set("user_0_passwd", *hash);
        w->has_passwd = 1;
    } else if (w->has_passwd && (!e->password || e->password->empty())) {
        table.set_flag("user_0_haspasswd", true);
        table.set("user_0_passwd", e->password ? "" : nullptr);
        w->has_passwd = 0;
        cleared = true;
    } else {
        table.set_flag("user_0_haspasswd", false);
    }

    table.set("user_0_name", "\"" + w->full_name.value_or("") + "\"");
    const bool renamed = !found.half_renamed && e->old_name && !e->old_name->empty() &&
                         *e->old_name != name;
    table.set("user_0_account", renamed ? *e->old_name : name);
    if (renamed) table.set("user_0_new_account", name);

    // Only the groups the user leaves or joins are sent: a group it stays in
    // under the same name keeps its members as they are, in their order.
    const bool same_name = r && r->name && *r->name == name;
    const auto stays_in = [&](const member_name group_name) {
        if (!same_name || !r->groups.contains(group_name) || !w->groups.contains(group_name)) return false;
        const group_type *g = get_group(group_name.c_str());
        return g && g->users.contains(name);
    };
    // Those sent carry what this change does to their members (the user
    // leaves or joins): other members, and those another program added
    // meanwhile, stay.
    membership_list groups_before = e->loaded ? e->loaded->groups : r ? r->groups : membership_list();
    // A user belongs to its primary group without being listed there: when
    // the primary group changes, staying in the old one takes a listing, and
    // leaving it takes off only a listing the group file holds.
    const user_type *before = e->loaded ? e->loaded.get() : r;
    if (before && before->gid != w->gid && before->primary_group && before->name) {
        const auto listed = system_group_members(*before->primary_group);
        if (!listed || std::find(listed->begin(), listed->end(), *before->name) == listed->end())
            groups_before.remove(before->primary_group->c_str());
    }
    const membership_change groups_change = membership_changes(groups_before, w->groups);
    if (r) {
        const std::string r_name = r->name.value_or("");
        for (const member_name group_name : r->groups) {
            if (stays_in(group_name)) continue;
            group_type *g = get_group(group_name.c_str());
            if (!g) continue;
            group_basis basis{g->gid, {}};
            if (groups_change.removed.contains(group_name)) basis.members.removed.insert(r_name.c_str());
            remove_user_from_group(g, r_name.c_str());
            if (!send_group_table(c_str_or_null(g->name), nullptr, g, &reason, &basis))
                return fail(std::move(reason));
        }
    }
    for (const member_name group_name : w->groups) {
        if (stays_in(group_name)) continue;
        group_type *g = get_group(group_name.c_str());
        if (!g) continue;
        group_basis basis{g->gid, {}};
        if (!r || groups_change.added.contains(group_name)) basis.members.added.insert(name.c_str());
        insert_user_to_group(g, name.c_str());
        if (!send_group_table(c_str_or_null(g->name), nullptr, g, &reason, g == made_group ? nullptr : &basis))
            return fail(std::move(reason));
    }
    table.set("user_0_groups", list_value(w->groups));
    if (e->loaded && r) {
        if (is_valid_account_id(e->loaded->uid)) table.add("user_0_uid_loaded", std::to_string(e->loaded->uid));
        if (is_valid_account_id(e->loaded->gid)) table.add("user_0_gid_loaded", std::to_string(e->loaded->gid));
        add_membership_change(table, "user_0_groups", groups_change);
    }

    if (!table.send(cmd_update_users, 1, &reason)) return fail(std::move(reason));

    // Without an expiry the script clears the stored one.  The record says so
    // as loading would, with -1: the editor reads back 0, and day 0 is an
    // expiry of its own, which the next change would then write.
    if (!e->enable_expire) w->account_disable_date = -1;
    // A new hash is stored with today as its day of change (chpasswd), and
    // so is a cleared password behind a lock, which chpasswd writes as "!".
    if (hash || (cleared && w->account_lock)) w->last_update = today_day_number();

    if (r) e->user = users_list.replace(r, std::move(e->user));
    else users_list.append(std::move(e->user));
    set_interrupted_new_user(name, false);

    // What the tools decided is read back once the change has been sent.
    after_plan_sent([name, uid_sent, gid_sent, groups_as_loaded] {
        user_type *u = get_user(name.c_str());
        if (!u) return;
        // The lock as stored: useradd makes a new account without a password
        // locked ("!"), whatever lock was sent.
        if (auto stored = system_password_flags(name)) u->account_lock = stored->account_lock;
        // Ids left to the script: take the ones the system gave.
        if (!uid_sent || !gid_sent) {
            if (auto given = system_user_by_name(name)) {
                if (!uid_sent) users_list.set_id(u, given->uid);
                if (!gid_sent) {
                    u->gid = given->gid;
                    if (auto group_name = system_group_name_of_gid(given->gid)) u->primary_group = *group_name;
                }
            }
        }
        // The primary group lists its user, as loading links them.
        if (group_type *primary = get_group(c_str_or_null(u->primary_group)); primary && primary->gid == u->gid) {
            if (!u->groups.contains(*primary->name)) insert_group_to_user(u, primary->name->c_str());
            if (!primary->users.contains(name)) insert_user_to_group(primary, name.c_str());
        }
        if (!groups_as_loaded) load_users_groups();
    });
    return outcome_applied();
}

int update_user(user_editor_type *editor)
{
    change_outcome outcome = outcome_invalid(_("There is no user to write."));
    if (editor && editor->user) {
        const std::string name = editor->user->name.value_or("");
        const std::string old_name = editor->old_name.value_or("");
        const bool adding = old_name.empty();
        std::string what = adding ? "addition of user " + name : "change to user " + old_name;
        if (!adding && old_name != name) what += " (renamed " + name + ")";
        user_editor_type saved = copy_of(*editor);
        outcome = carry_out_change(std::move(what), [&] { return write_user_change(editor); },
                                   [&] {
                                       *editor = std::move(saved);
                                       if (adding) set_interrupted_new_user(name, true);
                                   });
    }
    bool applied = outcome.status == change_status::applied;
    record_change_outcome(std::move(outcome));
    return applied ? 1 : 0;
}
