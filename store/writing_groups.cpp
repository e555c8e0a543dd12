// Sending group records and writing group changes (update_group).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/registry.h"

#include "conf/i18n.h"
#include "store/account_script.h"
#include "store/change_plan.h"
#include "store/loading.h"
#include "store/writing.h"
#include "store/writing_detail.h"
#include "store/writing_names.h"
#include "store/writing_system_accounts.h"
#include "store/writing_table.h"

bool send_group_table(const char *account, const char *new_account, group_type *group,
                      std::string *reason, const group_basis *basis)
{
    key_table table(update_groups_keys);
    if (group->gid < 0) {
        account_id id = next_free_gid();
        if (groups_list.holds(group)) groups_list.set_id(group, id);
        else group->gid = id;
    }
    if (new_account) table.set("group_0_new_account", new_account);
    table.set("group_0_account", account);
    table.set_number("group_0_gid", group->gid);
    table.set("group_0_users", list_value(group->users));
    if (basis) {
        if (is_valid_account_id(basis->gid_loaded)) table.add("group_0_gid_loaded", std::to_string(basis->gid_loaded));
        add_membership_change(table, "group_0_users", basis->members);
    }
    return table.send(cmd_update_groups, 1, reason);
}

int write_group_record(group_type *group, const char *new_name)
{
    if (!group) {
        record_change_outcome(outcome_applied());
        return 1;
    }
    change_outcome outcome = carry_out_change(
        "change to group " + group->name.value_or(""),
        [&] {
            std::string reason;
            if (send_group_table(c_str_or_null(group->name), new_name, group, &reason)) return outcome_applied();
            return change_failed(std::move(reason));
        },
        [] {});
    bool applied = outcome.status == change_status::applied;
    record_change_outcome(std::move(outcome));
    return applied ? 1 : 0;
}

namespace {

group_editor_type copy_of(const group_editor_type &e)
{
    group_editor_type copy;
    copy.old_name = e.old_name;
    copy.manually_gid = e.manually_gid;
    copy.loaded = e.loaded;
    if (e.group) copy.group = std::make_unique<group_type>(*e.group);
    return copy;
}

struct replaced_group {
    group_type *record = nullptr;
    bool half_renamed = false;  // found under the new name: an earlier rename got that far
};

// The registry group that the working copy replaces.  After an interrupted
// change the registry (re-read) may already hold the group under its new
// name, or hold the new group that was being added.
replaced_group find_replaced_group(const group_editor_type &e)
{
    const group_type &w = *e.group;
    if (e.old_name && !e.old_name->empty()) {
        if (group_type *o = get_group(e.old_name->c_str())) return {o, false};
        group_type *renamed = get_group(c_str_or_null(w.name));
        if (renamed && w.gid >= 0 && renamed->gid == w.gid) return {renamed, true};
        return {};
    }
    if (w.name && was_interrupted_new_group(*w.name)) return {get_group(w.name->c_str()), false};
    return {};
}

}  // namespace

change_outcome write_group_change(group_editor_type *e)
{
    if (!e || !e->group) return outcome_invalid(_("There is no group to write."));
    // The group must still be the one the editor started from.
    if (auto what = group_changed_elsewhere(*e)) return changed_elsewhere(*what);
    group_type *w = e->group.get();
    const std::string n = w->name.value_or("");
    const replaced_group found = find_replaced_group(*e);
    group_type *o = found.record;
    const bool adding = !e->old_name || e->old_name->empty();
    // The name the members' records carry for this group now.
    const std::string replaced_name = o ? o->name.value_or("") : e->old_name.value_or("");
    const bool name_changed = !(o && o->name && *o->name == n);

    if (name_changed)
        if (auto problem = account_name_problem(n, "group")) return outcome_invalid(*problem);
    if (e->manually_gid)
        if (auto problem = account_id_problem(w->gid, "Group")) return outcome_invalid(*problem);

    if (!o && !e->manually_gid) w->gid = next_free_gid();
    else if (o && w->gid < 0) w->gid = o->gid;  // a group being added, made by an interrupted send

    // Clashes with the registry: refused, nothing sent, nothing changed but
    // the id chosen above.  The group's own gid never clashes, even when an
    // earlier group shares it.
    const bool gid_taken_on = !(o && w->gid == o->gid);
    if (group_type *holder = get_group(n.c_str()); holder && holder != o) return outcome_clash();
    if (group_type *holder = get_group_by_gid(w->gid); gid_taken_on && holder && holder != o)
        return outcome_clash();
    // Clashes with what another tool stored since the registry was read.
    if (name_changed && system_has_group(n)) return changed_elsewhere(taken_by_another_program(_("the name %s was taken by another program"), n));
    if (auto holder = system_group_name_of_gid(w->gid); gid_taken_on && holder && !(o && *holder == replaced_name))
        return changed_elsewhere(taken_by_another_program(_("the group ID %s was taken by another program"), std::to_string(w->gid)));
    // Members another program changed are kept; the registry is re-read
    // afterwards to show them.
    const bool members_as_loaded = !e->loaded || group_members_as_expected(*e->loaded);
    std::optional<group_basis> basis;
    if (e->loaded && o) basis.emplace(group_basis{e->loaded->gid, membership_changes(e->loaded->users, w->users)});

    // Sends are recorded in the change's plan (see update_group); a failure
    // before the plan is sent re-reads the registry this change has edited.
    auto fail = [](std::string reason) { return change_failed(std::move(reason)); };

    // Members' records follow the group; primary members of a re-numbered
    // group are rewritten as users afterwards (kept by name: every send may
    // replace records).
    std::vector<std::string> changed_users;
    // Each as it was before this change: the account its rewrite starts from.
    std::map<std::string, std::shared_ptr<const user_type>> changed_users_loaded;
    if (o) {
        for (const member_name member : o->users)
            if (user_type *u = get_user(member.c_str())) remove_group_from_user(u, replaced_name.c_str());
        for (const member_name member : w->users) {
            user_type *u = get_user(member.c_str());
            if (!u) continue;
            remove_group_from_user(u, replaced_name.c_str());
            insert_group_to_user(u, n.c_str());
            if (u->primary_group && *u->primary_group == replaced_name) {
                u->primary_group = n;
                if (u->gid != w->gid) {
                    auto before = std::make_shared<user_type>(*u);
                    before->primary_group = replaced_name;
                    remove_group_from_user(before.get(), n.c_str());
                    insert_group_to_user(before.get(), replaced_name.c_str());
                    changed_users_loaded[std::string(member)] = std::move(before);
                    u->gid = w->gid;
                    changed_users.emplace_back(member);
                }
            }
        }
    } else {
        for (const member_name member : w->users)
            if (user_type *u = get_user(member.c_str())) insert_group_to_user(u, n.c_str());
    }

    if (o) groups_list.replace(o, std::move(e->group));
    else groups_list.append(std::move(e->group));

    std::string reason;
    bool sent = adding ? send_group_table(n.c_str(), nullptr, w, &reason)
                       : send_group_table(found.half_renamed ? n.c_str() : e->old_name->c_str(),
                                          n.c_str(), w, &reason, basis ? &*basis : nullptr);
    if (!sent) return fail(std::move(reason));

    for (const std::string &name : changed_users) {
        user_type *member = get_user(name.c_str());
        if (!member) continue;
        user_editor_ptr copy = user_editor_type_new(member);
        copy->loaded = changed_users_loaded[name];
        change_outcome done = write_user_change(copy.get(), &n);
        if (done.status != change_status::applied) {
            // Nothing has been sent yet: the whole change stops here.
            std::string why =
                done.reason.empty()
                    ? text_format(_("The group was not changed: its member %s could not be given the new group ID."),
                                  name.c_str())
                    : text_format(_("The group was not changed: its member %s could not be given the new group ID: %s"),
                                  name.c_str(), done.reason.c_str());
            return fail(std::move(why));
        }
    }
    set_interrupted_new_group(n, false);
    if (!members_as_loaded) after_plan_sent([] { load_users_groups(); });
    return outcome_applied();
}

int update_group(group_editor_type *editor)
{
    change_outcome outcome = outcome_invalid(_("There is no group to write."));
    if (editor && editor->group) {
        const std::string name = editor->group->name.value_or("");
        const std::string old_name = editor->old_name.value_or("");
        const bool adding = old_name.empty();
        std::string what = adding ? "addition of group " + name : "change to group " + old_name;
        if (!adding && old_name != name) what += " (renamed " + name + ")";
        group_editor_type saved = copy_of(*editor);  // as the caller gave it, for a failed send
        outcome = carry_out_change(std::move(what), [&] { return write_group_change(editor); },
                                   [&] {
                                       *editor = std::move(saved);
                                       if (adding) set_interrupted_new_group(name, true);
                                   });
    }
    bool applied = outcome.status == change_status::applied;
    record_change_outcome(std::move(outcome));
    return applied ? 1 : 0;
}
