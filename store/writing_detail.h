// Pieces shared by the store's writing code; not used outside store/.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "model/editor_types.h"

#include "store/change_outcome.h"
#include "store/writing_table.h"

// Makes outcome the one last_change_outcome() reports.
void record_change_outcome(change_outcome outcome);

inline change_outcome outcome_applied() { return {change_status::applied, {}}; }
inline change_outcome outcome_clash() { return {change_status::clash, {}}; }
inline change_outcome outcome_invalid(std::string why) { return {change_status::invalid, std::move(why)}; }

// Why id, given as the ID of a kind ("User", "Group"), cannot be stored;
// nothing when it can (0 to max_account_id).
std::optional<std::string> account_id_problem(account_id id, const char *kind);

// One change of the administrator's: check_and_plan checks it and records
// the tables it sends as a plan (changing the registry as it goes); the plan
// is then sent, journalled, and the registry reconciled.  When the plan could
// not be sent, restore puts the caller's working copy back and the registry
// is re-read.  what names the change for the administrator ("change to user
// alice").
change_outcome carry_out_change(std::string what, const std::function<change_outcome()> &check_and_plan,
                                const std::function<void()> &restore);

// A send failed: re-reads the registry from the account databases (every
// pointer into the registry is stale afterwards) and reports reason.
change_outcome change_failed(std::string reason);

// The writers behind update_user and update_group.  They never touch
// last_change_outcome(), so update_group can run user changes inside its own.
// sent_group: a group the caller has just sent in the same change (the
// group whose members are rewritten), which is not compared with the system
// again.
change_outcome write_user_change(user_editor_type *editor, const std::string *sent_group = nullptr);
change_outcome write_group_change(group_editor_type *editor);

// Sends one "update-groups": group_0_account = account, group_0_new_account
// = new_account (null: not set), the group's gid (a negative gid is first
// replaced by next_free_gid(), through the registry when the group is in it)
// and its members.  false with *reason when the script refused or failed.
// With basis (an existing group), the table also carries the gid the
// change found and the members it adds and removes, which the script applies
// to the members as they are now.
struct group_basis;
bool send_group_table(const char *account, const char *new_account, group_type *group,
                      std::string *reason, const group_basis *basis = nullptr);

// Names of accounts and groups being added whose change failed part-way: the
// script may have made the account before it failed.  Sending the same
// change again takes that account as the one being replaced instead of
// refusing its name as taken.
bool was_interrupted_new_user(const std::string &name);
void set_interrupted_new_user(const std::string &name, bool interrupted);
bool was_interrupted_new_group(const std::string &name);
void set_interrupted_new_group(const std::string &name, bool interrupted);

// Is the view still true?  What another program changed since the editor
// started from its account ("user alice was deleted by another program"),
// or nothing.  The state this change itself sets counts as unchanged, so a
// change that broke off half-way can be sent again.  No working copy of a
// loaded account (a new account): nothing.
std::optional<std::string> user_changed_elsewhere(const user_editor_type &e);
std::optional<std::string> group_changed_elsewhere(const group_editor_type &e);
// A registry group that a change sends: deleted or renumbered in the system?
std::optional<std::string> group_record_changed_elsewhere(const group_type &g);
// The same for several groups, the first that changed in their order; the
// groups are looked up together.
std::optional<std::string> group_records_changed_elsewhere(const std::vector<const group_type *> &groups);
// "the <what> was taken by another program"
std::string taken_by_another_program(const char *format, const std::string &value);
// Refused because of what: re-reads the registry (every pointer into it is
// stale afterwards) and says so.
change_outcome changed_elsewhere(const std::string &what);

// The names a change adds to and removes from a membership list.  Sent as
// "<prefix>_added" and "<prefix>_removed", they make the script change only
// those names, keeping what another program changed meanwhile.
struct membership_change {
    membership_list added;
    membership_list removed;
};
membership_change membership_changes(const membership_list &from, const membership_list &to);
struct group_basis {
    decltype(group_type::gid) gid_loaded;
    membership_change members;
};
void add_membership_change(key_table &table, const std::string &prefix, const membership_change &change);

// Before a change: does the system list the group's members, and the
// user's groups, as the record the change started from holds them?  When
// not, another program changed them; its changes are kept, so after the
// change the registry is re-read to show them.
bool group_members_as_expected(const group_type &g);
bool user_groups_as_expected(const user_type &u);
