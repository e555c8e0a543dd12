/*
 * Supplies registry contents and a command recorder for the dialog tests. fill_registry rebuilds
 * users_list and groups_list from plain rows and links them. For its lifetime, command_recorder
 * installs a conf write hook that captures each command line and its set key-value pairs, then
 * returns a chosen status. clist_rows and select_clist_rows read and drive GtkCList widgets by row
 * text.
 */
#include "tests/support/ui_accounts_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "conf/conf.h"
#include "model/registry.h"
#include "store/writing_system_accounts.h"

namespace ui_fixture {

void fill_registry(const std::vector<user_row> &users, const std::vector<group_row> &groups)
{
    user_free_resource();
    for (const group_row &g : groups) {
        group_ptr group = group_type_new();
        group->name = g.name;
        group->gid = g.gid;
        groups_list.append(std::move(group));
    }
    for (const user_row &u : users) {
        user_ptr user = user_type_new();
        user->name = u.name;
        user->uid = u.uid;
        user->gid = u.gid;
        user->home_directory = "/home/" + u.name;
        user->shell = "/bin/bash";
        users_list.append(std::move(user));
    }
    for (const group_row &g : groups) {
        group_type *group = get_group(g.name.c_str());
        // Listed members are inserted first, then users whose gid equals the group's gid, matching
        // the order the header gives for loading.
        for (const std::string &member : g.listed) insert_user_to_group(group, member.c_str());
        for (user_type *user : users_list)
            if (user->gid == g.gid) insert_user_to_group(group, user->name->c_str());
    }
    // Each user names exactly the groups that name it, in registry order.
    for (group_type *group : groups_list) {
        // Member names with no registered user are skipped. The user's primary group is the group
        // whose gid equals the user's gid.
        for (const member_name member : group->users) {
            user_type *user = get_user(member.c_str());
            if (!user) continue;
            insert_group_to_user(user, group->name->c_str());
            if (user->gid == group->gid) user->primary_group = group->name;
        }
    }
}

command_recorder::command_recorder()
{
    conf_set_write_hook(hook, this);
    set_system_accounts_from_registry(true);
}

command_recorder::~command_recorder()
{
    conf_set_write_hook(nullptr, nullptr);
    set_system_accounts_from_registry(false);
}

int command_recorder::hook(const char *command_line, const conf_pair *table, int flag,
                           const char **reason, void *self)
{
    auto *recorder = static_cast<command_recorder *>(self);
    // A null command line is recorded as empty. The table is read up to the first entry with a
    // null key, and entries with a null value are dropped.
    sent_command sent{command_line ? command_line : "", {}, flag};
    for (const conf_pair *p = table; p && p->key; ++p)
        if (p->value) sent.table[p->key] = p->value;
    recorder->sent_.push_back(std::move(sent));
    // reason is set only on failure, and it points into reason_, so it stays valid until fail_with
    // replaces it or the recorder is destroyed.
    if (recorder->status_ != 0 && reason) *reason = recorder->reason_.c_str();
    return recorder->status_;
}

std::vector<sent_command> command_recorder::with_word(const std::string &word) const
{
    std::vector<sent_command> found;
    // Matches by suffix only: any command line whose last characters equal word is returned, in
    // the order sent.
    for (const sent_command &c : sent_)
        if (c.command_line.size() >= word.size() &&
            c.command_line.compare(c.command_line.size() - word.size(), word.size(), word) == 0)
            found.push_back(c);
    return found;
}

std::vector<std::string> clist_rows(GtkWidget *clist, int column)
{
    std::vector<std::string> texts;
    for (int r = 0; r < GTK_CLIST(clist)->rows; ++r) {
        gchar *text = nullptr;
        gtk_clist_get_text(GTK_CLIST(clist), r, column, &text);
        texts.emplace_back(text ? text : "");
    }
    return texts;
}

// Selects each name's row found in column 0. ASSERT_NE returns only from this function, so a
// caller that must stop on a missing name has to check for a fatal failure itself.
void select_clist_rows(GtkWidget *clist, const std::vector<std::string> &names)
{
    const auto all = clist_rows(clist);
    for (const auto &name : names) {
        auto at = std::find(all.begin(), all.end(), name);
        ASSERT_NE(at, all.end()) << name;
        gtk_clist_select_row(GTK_CLIST(clist), int(at - all.begin()), 0);
    }
}

}  // namespace ui_fixture
