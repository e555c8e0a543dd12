// Makes one change of each kind through the store, as the program's windows
// do, or completes an interrupted one, as the program does when it starts:
// the program side of the fault sweeps.  Runs on the sweeps' fixture
// (fault_lib.sh), inside the test sandbox.
//
//   change_driver KIND     one change; prints "applied" or the reason
//   change_driver recover  what the program's start would say, if anything
//   change_driver kinds    the kinds, one per line
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "model/registry.h"
#include "store/change_outcome.h"
#include "store/change_sending.h"
#include "store/loading.h"
#include "store/writing.h"
#include "store/writing_password.h"

namespace {

// The user editor's OK on the working copy edit makes of account name (a
// new one when name is null).
bool change_user(const char *name, const std::function<void(user_editor_type &)> &edit)
{
    user_editor_ptr e = user_editor_type_new(name ? get_user(name) : nullptr);
    if (name && !e->old_name) {
        std::fprintf(stderr, "change_driver: no user %s\n", name);
        return false;
    }
    edit(*e);
    return update_user(e.get()) == 1;
}

bool change_group(const char *name, const std::function<void(group_editor_type &)> &edit)
{
    group_editor_ptr e = group_editor_type_new(name ? get_group(name) : nullptr);
    edit(*e);
    return update_group(e.get()) == 1;
}

const std::map<std::string, std::function<bool()>> &kinds()
{
    static const std::map<std::string, std::function<bool()>> all = {
        {"add-user-private-group",
         [] {
             return change_user(nullptr, [](user_editor_type &e) {
                 e.user->name = "frank";
                 e.user->full_name = "Frank F.";
                 e.auto_group = 1;
                 e.password = "Frank's pw 1";
                 insert_group_to_user(e.user.get(), "devs");
                 insert_group_to_user(e.user.get(), "ops");
             });
         }},
        {"modify-user-groups",
         [] {
             return change_user("alice", [](user_editor_type &e) {
                 remove_group_from_user(e.user.get(), "devs");
                 remove_group_from_user(e.user.get(), "ops");
                 insert_group_to_user(e.user.get(), "qa");
                 insert_group_to_user(e.user.get(), "docs");
             });
         }},
        {"rename-user",
         [] {
             return change_user("erin", [](user_editor_type &e) {
                 e.user->name = "erika";
                 e.user->full_name = "Erika E.";
             });
         }},
        {"lock-and-password",
         [] {
             return change_user("bob", [](user_editor_type &e) {
                 e.user->account_lock = 1;
                 e.password = "Bob's new pw 2";
             });
         }},
        {"add-group-with-members",
         [] {
             return change_group(nullptr, [](group_editor_type &e) {
                 e.group->name = "team";
                 insert_user_to_group(e.group.get(), "alice");
                 insert_user_to_group(e.group.get(), "carol");
                 insert_user_to_group(e.group.get(), "erin");
             });
         }},
        {"modify-group-members",
         [] {
             return change_group("devs", [](group_editor_type &e) {
                 remove_user_from_group(e.group.get(), "alice");
                 insert_user_to_group(e.group.get(), "bob");
                 insert_user_to_group(e.group.get(), "dave");
             });
         }},
        {"rename-group-and-id",
         [] {
             // alice's own group: its primary member is rewritten too.
             return change_group("alice", [](group_editor_type &e) {
                 e.group->name = "alices";
                 e.group->gid = 2101;
                 e.manually_gid = 1;
             });
         }},
        {"delete-users",
         [] {
             remove_users({"bob", "carol"});
             return last_change_outcome().status == change_status::applied;
         }},
        {"delete-groups",
         [] {
             remove_groups({"old", "docs"});
             return last_change_outcome().status == change_status::applied;
         }},
    };
    return all;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: change_driver KIND|recover|kinds\n");
        return 2;
    }
    const std::string what = argv[1];
    if (what == "kinds") {
        for (const auto &[name, run] : kinds()) std::printf("%s\n", name.c_str());
        return 0;
    }
    if (what == "recover") {
        if (!has_interrupted_change()) return 0;
        auto told = complete_interrupted_change();
        std::printf("%s\n", told ? told->c_str() : "");
        return told && told->find(" was completed.") != std::string::npos ? 0 : 1;
    }
    auto kind = kinds().find(what);
    if (kind == kinds().end()) {
        std::fprintf(stderr, "change_driver: unknown kind %s\n", what.c_str());
        return 2;
    }
    // The same hash in every run, so that runs leave the same files.
    set_password_salt_bytes("fault sweep salt");
    load_users_groups();
    if (!kind->second()) {
        std::printf("failed: %s\n", last_change_outcome().reason.c_str());
        return 1;
    }
    std::printf("applied\n");
    return 0;
}
