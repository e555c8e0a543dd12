// Changes sent to the real account script and shadow-utils (in the test
// sandbox): afterwards the account databases hold exactly what the registry
// holds, pwck and grpck find nothing wrong and passwords work through PAM.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "model/registry.h"
#include "store/account_script.h"
#include "store/change_outcome.h"
#include "store/change_sending.h"
#include "store/loading.h"
#include "store/writing.h"
#include "tests/support/command_output.h"
#include "tests/store/writing_fixture.h"

using writing_fixture::registry_view;

namespace {

// std::system gives a wait status, and this turns it into the command's exit code, so exit 2 gives
// 2; it gives -1 when the shell did not exit normally, for example when a signal killed it. All
// output is thrown away.
int run_quietly(const std::string &command)
{
    int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// PAM's answer for name and password through the "login" service.  Names
// here are plain test names, safe on a command line; the password goes on
// stdin.
bool pam_accepts(const std::string &name, const std::string &password)
{
    // Opened for writing, so what is written here becomes pamtester's stdin. pclose waits for
    // pamtester and gives its wait status, and only exit code 0 counts as accepted; a failed popen
    // counts as refused.
    FILE *p = popen(("pamtester login " + name + " authenticate >/dev/null 2>&1").c_str(), "w");
    if (!p) return false;
    std::fprintf(p, "%s\n", password.c_str());
    int status = pclose(p);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the real account script against the sandbox's account files, starting from three groups
// (users 100, staff 50, audio 29) and no users.
class ScriptWriting : public writing_fixture::account_files_test {
protected:
    void SetUp() override
    {
        account_files_test::SetUp();
        // GTEST_SKIP in SetUp skips the test body, so these tests run only where the script is
        // executable.
        if (access(account_script_path, X_OK) != 0) GTEST_SKIP() << "no account script installed";
        install_accounts({}, {"users:x:100:", "staff:x:50:", "audio:x:29:"});
    }

    // The registry in memory must be what loading the databases gives, and
    // the databases must be sound.
    void expect_stored()
    {
        // An ASSERT here ends only this helper, not the test, so the calling test goes on after a
        // failure.
        ASSERT_EQ(last_change_outcome().status, change_status::applied) << last_change_outcome().reason;
        const std::string in_memory = registry_view();
        // Re-reads the databases into the registry, replacing what update_user left in memory, so
        // the comparison shows whether memory and files agree.
        load_users_groups();
        EXPECT_EQ(registry_view(), in_memory);
        // With -r both tools only read, and they must print nothing when the files are sound.
        EXPECT_EQ(output_of("pwck -r"), "");
        EXPECT_EQ(output_of("grpck -r"), "");
    }

    static user_editor_ptr new_user(const char *name, const char *full_name)
    {
        // A null user makes this an editor for a new account.
        user_editor_ptr e = user_editor_type_new(nullptr);
        e->user->name = name;
        e->user->full_name = full_name;
        return e;
    }

    static user_editor_ptr edit_user(const char *name)
    {
        user_type *u = get_user(name);
        // EXPECT rather than ASSERT: a missing user is reported, and the editor is still made from
        // the null pointer.
        EXPECT_NE(u, nullptr) << name;
        return user_editor_type_new(u);
    }

    static int add_user(const char *name, const char *password)
    {
        // Uses the editor's default settings, which the first test shows give the user a private
        // group of its own name.
        user_editor_ptr e = new_user(name, "Test User,,,");
        e->password = password;
        return update_user(e.get());
    }
};

TEST_F(ScriptWriting, NewUserWithPrivateGroupAndPasswordThenNewAndClearedPassword)
{
    ASSERT_EQ(add_user("ivy", "first Secret 1"), 1);
    expect_stored();
    EXPECT_EQ(get_user("ivy")->primary_group, "ivy");
    EXPECT_TRUE(pam_accepts("ivy", "first Secret 1"));
    // ls -A also lists dot files, so finding .bashrc shows that the home was filled from the
    // skeleton.
    EXPECT_TRUE(output_of("ls -A /home/ivy").find(".bashrc") != std::string::npos) << "no skeleton copied";

    user_editor_ptr e = edit_user("ivy");
    e->password = "second Secret 2";
    ASSERT_EQ(update_user(e.get()), 1);
    expect_stored();
    EXPECT_TRUE(pam_accepts("ivy", "second Secret 2"));
    EXPECT_FALSE(pam_accepts("ivy", "first Secret 1"));

    e = edit_user("ivy");
    // An empty password clears the password rather than being ignored: the shadow field becomes
    // empty, which cut prints as a bare newline.
    e->password = "";
    ASSERT_EQ(update_user(e.get()), 1);
    expect_stored();
    EXPECT_EQ(get_user("ivy")->has_passwd, 0);
    EXPECT_EQ(output_of("getent shadow ivy | cut -d: -f2"), "\n") << "the password was not cleared";
}

TEST_F(ScriptWriting, NewUsersWithoutPrivateGroupTakeTheIdsTheSystemGives)
{
    user_editor_ptr given = new_user("jack", "Jack");
    // No private group, a chosen uid of 1500 and staff as the primary group, so the user must get
    // staff's gid, 50.
    given->auto_group = 0;
    given->manually_uid = 1;
    given->user->uid = 1500;
    given->user->primary_group = "staff";
    ASSERT_EQ(update_user(given.get()), 1);
    expect_stored();
    EXPECT_EQ(get_user("jack")->uid, 1500);
    EXPECT_EQ(get_user("jack")->gid, 50);

    for (const char *name : {"kim", "lee"}) {
        // Neither an id nor a private group is given, so the ids come from the system's tools.
        user_editor_ptr e = new_user(name, "");
        e->auto_group = 0;
        ASSERT_EQ(update_user(e.get()), 1) << name;
        // The message treats a negative uid as one still unset; the registry must hold the id the
        // system gave.
        EXPECT_GE(get_user(name)->uid, 0) << name << " kept an unset uid";
    }
    expect_stored();
    // Two users made one after another must not get the same id.
    EXPECT_NE(get_user("kim")->uid, get_user("lee")->uid);

    // An account without a password is made locked, and unlocking it needs
    // a password: without one it is refused with its reason.
    EXPECT_EQ(get_user("kim")->account_lock, 1);
    user_editor_ptr e = edit_user("kim");
    e->user->account_lock = 0;
    // Refused as invalid, and the shadow field checked below keeps the bare lock mark.
    EXPECT_EQ(update_user(e.get()), 0);
    EXPECT_EQ(last_change_outcome().status, change_status::invalid);
    EXPECT_NE(last_change_outcome().reason.find("password"), std::string::npos);
    EXPECT_EQ(output_of("getent shadow kim | cut -d: -f2"), "!\n");
    // The same refused editor, now given a password, is sent again and goes through.
    e->password = "pw Kim 1";
    ASSERT_EQ(update_user(e.get()), 1);
    expect_stored();
    EXPECT_EQ(get_user("kim")->account_lock, 0);
    EXPECT_TRUE(pam_accepts("kim", "pw Kim 1"));
}

// Other tools lock with "!!": unlocking takes every mark off, and with no
// password behind the marks it is refused like any unlock without one.
TEST_F(ScriptWriting, AccountsLockedWithTwoMarksUnlockOrAreRefused)
{
    ASSERT_EQ(add_user("noa", "pw Noa 1"), 1);
    user_editor_ptr bare = new_user("ori", "");
    ASSERT_EQ(update_user(bare.get()), 1);
    // Locks noa the way other tools do, by putting !! in front of the existing hash; the shell
    // reads the hash from getent first.
    ASSERT_EQ(run_quietly("h=$(getent shadow noa | cut -d: -f2) && usermod -p \"!!$h\" noa"), 0);
    ASSERT_EQ(run_quietly("usermod -p '!!' ori"), 0);
    // These changes did not go through the registry, so it is re-read before any editing.
    load_users_groups();
    ASSERT_EQ(get_user("noa")->account_lock, 1);
    // PAM refuses the marked hash, which shows the lock holds before the unlock is tried.
    ASSERT_FALSE(pam_accepts("noa", "pw Noa 1"));

    user_editor_ptr e = edit_user("noa");
    e->user->account_lock = 0;
    // Unlocking takes both marks off, so the old password works again.
    ASSERT_EQ(update_user(e.get()), 1);
    expect_stored();
    EXPECT_EQ(get_user("noa")->account_lock, 0);
    EXPECT_TRUE(pam_accepts("noa", "pw Noa 1"));

    e = edit_user("ori");
    e->user->account_lock = 0;
    // ori has only the marks and no password behind them, so the unlock is refused and the field
    // keeps !!.
    EXPECT_EQ(update_user(e.get()), 0);
    EXPECT_EQ(last_change_outcome().status, change_status::invalid);
    EXPECT_EQ(output_of("getent shadow ori | cut -d: -f2"), "!!\n");
}

TEST_F(ScriptWriting, RenameLockAdministratorAndMemberships)
{
    ASSERT_EQ(add_user("mia", "pass Word 9"), 1);

    user_editor_ptr e = edit_user("mia");
    // A rename, a full name with comma-separated GECOS fields and two new groups all go in one
    // update.
    e->user->name = "maya";
    e->user->full_name = "Maya M,Room 1,,";
    insert_group_to_user(e->user.get(), "staff");
    insert_group_to_user(e->user.get(), "audio");
    ASSERT_EQ(update_user(e.get()), 1);
    expect_stored();
    // The old name is gone, and audio now lists the new name.
    EXPECT_EQ(get_user("mia"), nullptr);
    EXPECT_TRUE(get_group("audio")->users.contains("maya"));
    EXPECT_TRUE(pam_accepts("maya", "pass Word 9"));

    e = edit_user("maya");
    remove_group_from_user(e->user.get(), "audio");
    // Lock and administrator rights are set in the same update that drops audio; administrator
    // shows up as membership of root.
    e->user->account_lock = 1;
    e->is_administrator = 1;
    ASSERT_EQ(update_user(e.get()), 1);
    expect_stored();
    EXPECT_FALSE(get_group("audio")->users.contains("maya"));
    EXPECT_TRUE(get_group("root")->users.contains("maya"));
    EXPECT_EQ(get_user("maya")->account_lock, 1);
    // Locking keeps the hash, so has_passwd stays 1, yet PAM must refuse the password.
    EXPECT_EQ(get_user("maya")->has_passwd, 1);
    EXPECT_FALSE(pam_accepts("maya", "pass Word 9")) << "a locked account lets its password in";

    e = edit_user("maya");
    // Both are undone here; afterwards root no longer lists maya and the old password works again.
    e->user->account_lock = 0;
    e->is_administrator = 0;
    remove_group_from_user(e->user.get(), "root");  // as the user editor does
    ASSERT_EQ(update_user(e.get()), 1);
    expect_stored();
    EXPECT_FALSE(get_group("root")->users.contains("maya"));
    EXPECT_EQ(get_user("maya")->account_lock, 0);
    EXPECT_TRUE(pam_accepts("maya", "pass Word 9"));
}

TEST_F(ScriptWriting, GroupsAddedRenamedAndRenumberedWithPrimaryMembers)
{
    ASSERT_EQ(add_user("ned", "pw Ned 1"), 1);
    ASSERT_EQ(add_user("ora", "pw Ora 1"), 1);

    group_editor_ptr g = group_editor_type_new(nullptr);
    // A new group, from a null editor, created with two listed members.
    g->group->name = "devs";
    insert_user_to_group(g->group.get(), "ned");
    insert_user_to_group(g->group.get(), "ora");
    ASSERT_EQ(update_group(g.get()), 1);
    expect_stored();

    // ned's primary group becomes devs.
    user_editor_ptr e = edit_user("ned");
    e->user->primary_group = "devs";
    ASSERT_EQ(update_user(e.get()), 1);
    expect_stored();
    // devs got its gid from the system, and ned's gid must follow it.
    const int32_t devs_gid = get_group("devs")->gid;
    EXPECT_EQ(get_user("ned")->gid, devs_gid);

    g = group_editor_type_new(get_group("devs"));
    g->group->name = "developers";
    // Renamed and renumbered at once, with ora taken off the list; ned, whose primary group this
    // is, must follow it to 2345 and to the new name.
    g->group->gid = 2345;
    remove_user_from_group(g->group.get(), "ora");
    ASSERT_EQ(update_group(g.get()), 1);
    expect_stored();
    EXPECT_EQ(get_user("ned")->gid, 2345);
    EXPECT_EQ(get_user("ned")->primary_group, "developers");
    EXPECT_FALSE(get_user("ora")->groups.contains("developers"));

    // Saved unchanged, a private group lists nobody: its user belongs to it
    // as the primary group, as the system's own tools make it.
    g = group_editor_type_new(get_group("ora"));
    // Opened and sent without any edit.
    ASSERT_EQ(update_group(g.get()), 1);
    expect_stored();
    EXPECT_EQ(output_of("getent group ora | cut -d: -f4"), "\n");
}

// A user moved to another primary group leaves the old one as it was a
// member of it: a listing in the group file is taken off, a membership by
// the gid alone needs none, and staying in the old group takes a listing.
TEST_F(ScriptWriting, UsersMovedToAnotherPrimaryGroupLeaveOrKeepTheOldOne)
{
    // Three users whose primary group is users (gid 100) and who have no private group (-N); only
    // listed is also named in users' member field, through gpasswd -a.
    ASSERT_EQ(run_quietly("useradd -m -N -g 100 listed && gpasswd -a listed users && "
                          "useradd -m -N -g 100 unlisted && useradd -m -N -g 100 stayer"),
              0);
    load_users_groups();

    struct move {
        const char *user;
        bool stays_in_users;
    };
    // stayer keeps users as a supplementary group, so after the move it must appear in users'
    // member list; the other two must not.
    for (const move m : {move{"listed", false}, move{"unlisted", false}, move{"stayer", true}}) {
        SCOPED_TRACE(m.user);
        user_editor_ptr e = edit_user(m.user);
        e->user->primary_group = "staff";
        // The new primary group is also added to the user's set of groups.
        insert_group_to_user(e->user.get(), "staff");
        if (!m.stays_in_users) remove_group_from_user(e->user.get(), "users");
        ASSERT_EQ(update_user(e.get()), 1) << last_change_outcome().reason;
        expect_stored();
        const std::string users_members = output_of("getent group users | cut -d: -f4");
        // A substring search of the member field, which must find the user exactly when the user
        // should stay listed.
        EXPECT_EQ(users_members.find(m.user) != std::string::npos, m.stays_in_users) << users_members;
        // id -gn prints the primary group's name, which must now be staff.
        EXPECT_EQ(output_of(std::string("id -gn ") + m.user), "staff\n");
    }
}

TEST_F(ScriptWriting, DeletingUsersAndGroupsKeepsHomeDirectories)
{
    ASSERT_EQ(add_user("pat", "pw Pat 1"), 1);
    ASSERT_EQ(add_user("quinn", "pw Quinn 1"), 1);
    // nobody-here names no account, and expect_stored still requires an applied outcome, so an
    // unknown name does not stop the other two from being removed.
    remove_users({"pat", "quinn", "nobody-here"});
    expect_stored();
    EXPECT_EQ(get_user("pat"), nullptr);
    // stat returns 0 when the path exists.
    struct stat st {};
    EXPECT_EQ(stat("/home/pat", &st), 0) << "a home directory was removed";

    // The private groups the two users left behind are removed in a call of their own.
    remove_groups({"pat", "quinn"});
    expect_stored();
    EXPECT_EQ(get_group("pat"), nullptr);
    EXPECT_EQ(get_group("quinn"), nullptr);
}

// A home directory outlives its account; a new account of the same name
// must not be handed one that another uid owns, and the refusal comes
// before anything is sent (no private group left behind).
TEST_F(ScriptWriting, NewAccountsAreNotGivenAHomeDirectoryOfAnotherUid)
{
    // All four account files, printed to check that a refused change writes nothing.
    const std::string files = "cat /etc/passwd /etc/shadow /etc/group /etc/gshadow";
    ASSERT_EQ(add_user("alma", "pw Alma 1"), 1);
    ASSERT_EQ(add_user("bert", "pw Bert 1"), 1);
    const int32_t alma_uid = get_user("alma")->uid;
    // Deleting both the user and the group leaves /home/alma on disk, owned by alma's old uid.
    remove_users({"alma"});
    remove_groups({"alma"});
    expect_stored();
    const std::string home_of = "/home/alma exists and belongs to uid " + std::to_string(alma_uid);

    const std::string before = output_of(files);
    user_editor_ptr again = new_user("alma", "Alma again");
    // A default new user named alma is refused as invalid, and the reason names the directory's
    // owner uid and says that no user has it now.
    EXPECT_EQ(update_user(again.get()), 0);
    EXPECT_EQ(last_change_outcome().status, change_status::invalid);
    EXPECT_NE(last_change_outcome().reason.find(home_of + ", which no user has now"), std::string::npos)
        << last_change_outcome().reason;
    user_editor_ptr no_uid = new_user("alma", "Alma again");
    // Without a private group the same check of the home directory still applies.
    no_uid->auto_group = 0;
    EXPECT_EQ(update_user(no_uid.get()), 0);
    EXPECT_NE(last_change_outcome().reason.find(home_of), std::string::npos) << last_change_outcome().reason;
    EXPECT_EQ(output_of(files), before) << "something was sent";
    // No private group alma was made before the refusal.
    EXPECT_EQ(get_group("alma"), nullptr);

    user_editor_ptr same_uid = new_user("alma", "Alma again");
    // Giving alma the very uid that owns the directory is allowed.
    same_uid->manually_uid = 1;
    same_uid->user->uid = alma_uid;
    ASSERT_EQ(update_user(same_uid.get()), 1) << last_change_outcome().reason;
    expect_stored();

    user_editor_ptr rename = edit_user("alma");
    // After this rename /home/alma belongs to almira's uid, so a third alma is refused with the
    // current owner's name in parentheses.
    rename->user->name = "almira";
    ASSERT_EQ(update_user(rename.get()), 1) << last_change_outcome().reason;
    const std::string renamed = output_of(files);
    user_editor_ptr third = new_user("alma", "Third Alma");
    EXPECT_EQ(update_user(third.get()), 0);
    EXPECT_NE(last_change_outcome().reason.find(home_of + " (almira)"), std::string::npos)
        << last_change_outcome().reason;
    EXPECT_EQ(output_of(files), renamed) << "something was sent";
}

// toor shares uid 0 with root, and admins shares gid 10 with wheel: each can
// still be changed, as long as it keeps its own id.
TEST_F(ScriptWriting, AccountsSharingAnIdWithAnEarlierOneCanBeChanged)
{
    // install_accounts replaces the sandbox accounts: toor gets uid 0, and admins gets gid 10, the
    // same gid as wheel, which is listed before it.
    install_accounts({"toor:x:0:0:Toor:/root:/bin/sh"}, {"users:x:100:", "wheel:x:10:", "admins:x:10:"});
    user_editor_ptr e = edit_user("toor");
    e->user->full_name = "Second root";
    ASSERT_EQ(update_user(e.get()), 1) << last_change_outcome().reason;
    expect_stored();
    // The whole passwd line must come back with only the full name changed.
    EXPECT_EQ(output_of("getent passwd toor"), "toor:x:0:0:Second root:/root:/bin/sh\n");

    group_editor_ptr g = group_editor_type_new(get_group("admins"));
    g->group->name = "operators";
    insert_user_to_group(g->group.get(), "toor");
    ASSERT_EQ(update_group(g.get()), 1) << last_change_outcome().reason;
    expect_stored();
    // The renamed group keeps gid 10 and lists toor.
    EXPECT_EQ(output_of("getent group operators"), "operators:x:10:toor\n");

    // Taking on an id that another account holds is still refused.
    install_accounts({"toor:x:0:0:Toor:/root:/bin/sh", "one:x:1:100::/:/bin/sh"}, {"users:x:100:"});
    e = edit_user("toor");
    // Asks for uid 1, which belongs to one in this fresh set of accounts.
    e->user->uid = 1;
    EXPECT_EQ(update_user(e.get()), 0);
}

TEST_F(ScriptWriting, AccountsTakenByAnotherToolAreRefusedBeforeSending)
{
    // These accounts are made by shadow-utils directly, so the registry does not know rex or sam
    // yet.
    ASSERT_EQ(run_quietly("useradd --no-user-group --uid 1600 -- rex"), 0);
    ASSERT_EQ(run_quietly("groupadd --gid 1700 -- sam"), 0);
    const std::string passwd_before = output_of("cat /etc/passwd /etc/group");

    user_editor_ptr e = new_user("rex", "Rex");
    // A new user by a name that another program already took is refused as changed elsewhere, and
    // the registry is re-read.
    EXPECT_EQ(update_user(e.get()), 0);
    EXPECT_EQ(last_change_outcome().status, change_status::changed_elsewhere);
    user_editor_ptr by_uid = new_user("ray", "Ray");
    by_uid->manually_uid = 1;
    by_uid->user->uid = 1600;
    // Asks for rex's uid 1600 under another name.
    EXPECT_EQ(update_user(by_uid.get()), 0);
    EXPECT_EQ(last_change_outcome().status, change_status::clash);  // the registry knows rex now
    group_editor_ptr g = group_editor_type_new(nullptr);
    g->group->name = "tess";
    g->manually_gid = 1;
    g->group->gid = 1700;
    // A new group asking for sam's gid 1700 is also a clash.
    EXPECT_EQ(update_group(g.get()), 0);
    EXPECT_EQ(last_change_outcome().status, change_status::clash);

    EXPECT_EQ(output_of("cat /etc/passwd /etc/group"), passwd_before) << "something was sent";
    // Both refusals came after the registry was re-read from the databases.
    EXPECT_NE(get_user("rex"), nullptr) << "the registry was not re-read";
    EXPECT_NE(get_group("sam"), nullptr) << "the registry was not re-read";
}

TEST_F(ScriptWriting, GroupWhoseFilesAnotherProcessLocksFailsWithTheToolsReason)
{
    ASSERT_EQ(add_user("wes", "pw Wes 1"), 1);
    group_editor_ptr g = group_editor_type_new(get_group("audio"));
    g->group->name = "sound";
    insert_user_to_group(g->group.get(), "wes");
    {
        // shadow-utils' own lock, held by a live process (this one).
        std::ofstream lock("/etc/gshadow.lock");
        // The pid of this running process, so the lock counts as held by a live process.
        lock << getpid();
    }
    // The shadow-utils tool cannot lock /etc/gshadow, so the change fails; the lock file is
    // removed right after so the retry can go ahead.
    EXPECT_EQ(update_group(g.get()), 0);
    unlink("/etc/gshadow.lock");
    EXPECT_EQ(last_change_outcome().status, change_status::failed);
    EXPECT_NE(last_change_outcome().reason.find("/etc/gshadow"), std::string::npos) << last_change_outcome().reason;
    // After the failure the registry still has audio, and wes is not in sound.
    EXPECT_NE(get_group("audio"), nullptr);
    EXPECT_FALSE(get_user("wes")->groups.contains("sound"));
    // The editor still holds its group, so the same change can be sent again.
    ASSERT_NE(g->group, nullptr);

    ASSERT_EQ(update_group(g.get()), 1) << last_change_outcome().reason;
    expect_stored();
    EXPECT_TRUE(get_user("wes")->groups.contains("sound"));
}

// Puts a stand-in at the script's fixed path and the real script back when
// it goes.
class script_stand_in {
public:
    explicit script_stand_in(const std::string &body)
    {
        // The real script is moved aside to its path plus .real. The written script sets real to
        // that path, so its body can pass calls on with exec "$real" "$@".
        real_ = std::string(account_script_path) + ".real";
        EXPECT_EQ(rename(account_script_path, real_.c_str()), 0);
        std::ofstream out(account_script_path);
        out << "#!/bin/bash\nreal=" << real_ << "\n" << body;
        out.close();
        // Mode 0755, so the written script can be run.
        chmod(account_script_path, 0755);
    }
    // Renames the real script back, replacing the written one.
    ~script_stand_in() { rename(real_.c_str(), account_script_path); }

private:
    std::string real_;
};

TEST_F(ScriptWriting, ScriptThatFailsReportsItsReasonAndTheSameChangeCompletesLater)
{
    user_editor_ptr e = new_user("uma", "Uma");
    e->password = "pw Uma 1";
    insert_group_to_user(e->user.get(), "audio");
    {
        // Prints one line in the style of shadow-utils on stderr and exits 2 on every call; the
        // reason must be exactly that line.
        script_stand_in failing("echo 'groupadd: cannot lock /etc/group; try again later.' >&2\nexit 2\n");
        EXPECT_EQ(update_user(e.get()), 0);
        EXPECT_EQ(last_change_outcome().status, change_status::failed);
        EXPECT_EQ(last_change_outcome().reason, "groupadd: cannot lock /etc/group; try again later.");
        // A failed change leaves no new group in the registry.
        EXPECT_EQ(get_group("uma"), nullptr) << "the registry shows a group that was not stored";
    }
    // The editor keeps its user after the failure, and once the real script is back the same
    // editor completes the change.
    ASSERT_NE(e->user, nullptr);
    ASSERT_EQ(update_user(e.get()), 1) << last_change_outcome().reason;
    expect_stored();
    EXPECT_TRUE(pam_accepts("uma", "pw Uma 1"));
}

TEST_F(ScriptWriting, ChangeInterruptedHalfWayCompletesWhenSentAgain)
{
    user_editor_ptr e = new_user("vic", "Vic");
    e->password = "pw Vic 1";
    {
        // The groups are stored, the user is not.
        script_stand_in half(
            "if [ \"$1\" = update-users ]; then echo 'useradd: cannot open /etc/passwd' >&2; exit 2; fi\n"
            "exec \"$real\" \"$@\"\n");
        // Only update-users calls fail; every other call reaches the real script, so the group is
        // stored but the user is not.
        EXPECT_EQ(update_user(e.get()), 0);
        // Sent once more, then left for the next start to complete, as said.
        EXPECT_EQ(last_change_outcome().reason,
                  "useradd: cannot open /etc/passwd The change was left unfinished; User Management completes "
                  "it the next time it starts.");
        // A journal of the unfinished change is kept.
        EXPECT_TRUE(has_interrupted_change());
        EXPECT_NE(get_group("vic"), nullptr) << "the re-read registry misses the stored group";
        EXPECT_EQ(get_user("vic"), nullptr);
    }
    // Sent again with the real script, the change completes and the journal goes.
    ASSERT_EQ(update_user(e.get()), 1) << last_change_outcome().reason;
    EXPECT_FALSE(has_interrupted_change()) << "the journal outlived the change that completed it";
    expect_stored();
    // vic's primary gid is that of the group stored by the interrupted attempt.
    EXPECT_EQ(get_user("vic")->gid, get_group("vic")->gid);
    EXPECT_TRUE(pam_accepts("vic", "pw Vic 1"));

    // Renames vic's private group to victors and renumbers it to 3000.
    group_editor_ptr g = group_editor_type_new(get_group("vic"));
    g->group->name = "victors";
    g->group->gid = 3000;
    {
        // The group is renumbered and renamed, its primary member not rewritten.
        script_stand_in half(
            "if [ \"$1\" = update-users ]; then echo 'usermod: cannot lock /etc/passwd' >&2; exit 2; fi\n"
            "exec \"$real\" \"$@\"\n");
        // The group part is written, since victors exists, but rewriting vic's gid fails, so the
        // change is reported as failed.
        EXPECT_EQ(update_group(g.get()), 0);
        EXPECT_EQ(last_change_outcome().status, change_status::failed);
        EXPECT_NE(get_group("victors"), nullptr);
    }
    ASSERT_NE(g->group, nullptr);
    // Sent again with the real script, the group update now carries vic's gid to 3000.
    ASSERT_EQ(update_group(g.get()), 1) << last_change_outcome().reason;
    expect_stored();
    EXPECT_EQ(get_user("vic")->gid, 3000);
}

}  // namespace

// Ids of 2^31 and more, up to 4294967294, load as they are, and an
// unchanged save, a rename and a membership change keep them.  4294967295,
// which no account may hold, is refused with a message before anything is
// sent.
TEST_F(ScriptWriting, AccountsWith32BitIdsKeepThemThroughSavesAndRenames)
{
    const std::string account_files = "cat /etc/passwd /etc/shadow /etc/group /etc/gshadow";
    // The homes named in the passwd lines below must exist.
    ASSERT_EQ(run_quietly("mkdir -p /home/big /home/top"), 0);
    // All of these ids exceed 2147483647, the largest signed 32-bit value; 3000000000 and
    // 4294967294 must load unchanged and must not wrap to negative numbers.
    install_accounts({"big:x:3000000000:4294967294:Big:/home/big:/bin/sh",
                      "top:x:4294967294:3000000000:Top:/home/top:/bin/sh"},
                     {"huge:x:4294967294:big", "wide:x:3000000000:top", "users:x:100:top"});
    ASSERT_NE(get_user("big"), nullptr);
    EXPECT_EQ(get_user("big")->uid, 3000000000);
    EXPECT_EQ(get_user("big")->gid, 4294967294);
    // big's gid, 4294967294, resolves to the group huge.
    EXPECT_EQ(get_user("big")->primary_group, "huge");
    EXPECT_EQ(get_user("top")->uid, 4294967294);
    EXPECT_EQ(get_group("wide")->gid, 3000000000);
    EXPECT_TRUE(get_group("huge")->users.contains("big"));

    // Saved unchanged: the files stay as they were, byte for byte.
    const std::string before = output_of(account_files);
    // Each account is opened and sent with no edits.
    for (const char *name : {"big", "top"}) {
        user_editor_ptr e = edit_user(name);
        ASSERT_EQ(update_user(e.get()), 1) << name << ": " << last_change_outcome().reason;
    }
    for (const char *name : {"huge", "wide"}) {
        group_editor_ptr g = group_editor_type_new(get_group(name));
        ASSERT_EQ(update_group(g.get()), 1) << name << ": " << last_change_outcome().reason;
    }
    expect_stored();
    // Compared byte for byte with the snapshot taken before the saves.
    EXPECT_EQ(output_of(account_files), before);

    // Renamed, and joined to another group: the ids stay.
    user_editor_ptr e = edit_user("big");
    e->user->name = "bigger";
    insert_group_to_user(e->user.get(), "users");
    ASSERT_EQ(update_user(e.get()), 1) << last_change_outcome().reason;
    group_editor_ptr g = group_editor_type_new(get_group("wide"));
    g->group->name = "wider";
    ASSERT_EQ(update_group(g.get()), 1) << last_change_outcome().reason;
    expect_stored();
    EXPECT_EQ(output_of("getent passwd bigger | cut -d: -f3,4"), "3000000000:4294967294\n");
    EXPECT_EQ(output_of("getent group wider"), "wider:x:3000000000:top\n");
    EXPECT_EQ(output_of("getent group huge"), "huge:x:4294967294:bigger\n");
    // bigger joins after top, so it is appended at the end of users' member list.
    EXPECT_EQ(output_of("getent group users"), "users:x:100:top,bigger\n");
    EXPECT_EQ(output_of("getent passwd top | cut -d: -f3,4"), "4294967294:3000000000\n");

    // 4294967295 as a uid or gid: refused, nothing sent.
    const std::string renamed = output_of(account_files);
    e = edit_user("bigger");
    // One more than the highest id allowed, refused with the exact message.
    e->user->uid = 4294967295;
    EXPECT_EQ(update_user(e.get()), 0);
    EXPECT_EQ(last_change_outcome().status, change_status::invalid);
    EXPECT_EQ(last_change_outcome().reason, "User ID 4294967295 is not valid: it must be a number from 0 to 4294967294.");
    g = group_editor_type_new(get_group("wider"));
    g->group->gid = 4294967295;
    EXPECT_EQ(update_group(g.get()), 0);
    EXPECT_EQ(last_change_outcome().status, change_status::invalid);
    EXPECT_EQ(last_change_outcome().reason, "Group ID 4294967295 is not valid: it must be a number from 0 to 4294967294.");
    // The previous editor is dropped before a new one is made for a new group.
    g = group_editor_ptr();
    g = group_editor_type_new(nullptr);
    g->group->name = "last";
    g->manually_gid = 1;
    g->group->gid = 4294967295;
    EXPECT_EQ(update_group(g.get()), 0);
    EXPECT_EQ(last_change_outcome().status, change_status::invalid);
    // None of the three refusals wrote anything, and the ids in the registry are unchanged.
    EXPECT_EQ(output_of(account_files), renamed);
    EXPECT_EQ(get_user("bigger")->uid, 3000000000);
    EXPECT_EQ(get_group("wider")->gid, 3000000000);

    // A group that holds 4294967295 (another tool wrote it) is not sent
    // along with a user's change either.
    append_accounts({}, {"broken:x:4294967295:"});
    // The invalid line went into the files directly, so re-reading them puts the group broken into
    // the registry.
    load_users_groups();
    const std::string with_broken = output_of(account_files);
    e = edit_user("top");
    insert_group_to_user(e->user.get(), "broken");
    // Joining top to broken is refused, and the reason names the group and its id.
    EXPECT_EQ(update_user(e.get()), 0);
    EXPECT_EQ(last_change_outcome().reason, "Group broken has the group ID 4294967295, which is not valid: "
                                            "give the group an ID from 0 to 4294967294 first.");
    EXPECT_EQ(output_of(account_files), with_broken);
}

// Another program changes accounts while an editor is open on them.
class ChangedElsewhere : public ScriptWriting {
protected:
    // Three users: lara, with private group lara (4000) and a listing in audio, and mia and nik,
    // whose primary group is users (100).
    void SetUp() override
    {
        ScriptWriting::SetUp();
        install_accounts({"lara:x:4000:4000:Lara:/:/bin/sh", "mia:x:4001:100:Mia:/:/bin/sh",
                          "nik:x:4002:100:Nik:/:/bin/sh"},
                         {"users:x:100:", "staff:x:50:", "audio:x:29:lara", "video:x:44:", "lara:x:4000:"});
    }

    // All four account files, used to show that nothing was written.
    static std::string account_files() { return output_of("cat /etc/passwd /etc/shadow /etc/group /etc/gshadow"); }
};

// Nothing is written, the message says what changed, and the registry shows
// the accounts as they are now.
TEST_F(ChangedElsewhere, ChangesToTheAccountAnEditorStartedFromStopTheChange)
{
    // Each case holds the command another program runs after the editor has opened, the editor's
    // opening, the exact reason expected and a check that the registry now shows the other
    // program's change.
    struct case_t {
        const char *other_program;
        std::function<std::function<int()>()> open;  // opens the editor; gives its OK
        const char *message;
        std::function<bool()> re_read;
    };
    const auto lara_full_name = [] {
        // Held in a shared_ptr, which can be copied, so the closure that captures it can be stored
        // in a std::function.
        auto e = std::shared_ptr<user_editor_type>(edit_user("lara"));
        e->user->full_name = "Lara Croft";
        return std::function<int()>([e] { return update_user(e.get()); });
    };
    const auto audio_gets_mia = [] {
        auto g = std::shared_ptr<group_editor_type>(group_editor_type_new(get_group("audio")));
        insert_user_to_group(g->group.get(), "mia");
        return std::function<int()>([g] { return update_group(g.get()); });
    };
    const auto mia_joins_three = [] {
        auto e = std::shared_ptr<user_editor_type>(edit_user("mia"));
        for (const char *group : {"audio", "video", "staff"}) insert_group_to_user(e->user.get(), group);
        return std::function<int()>([e] { return update_user(e.get()); });
    };
    // Covers each kind of change the other program can make: renames, deletions, new ids or
    // primary groups, and names or ids it takes.
    const case_t cases[] = {
        {"usermod -l lana lara", lara_full_name, "user lara was renamed to lana by another program",
         [] { return get_user("lana") && !get_user("lara"); }},
        {"userdel lara", lara_full_name, "user lara was deleted by another program",
         [] { return !get_user("lara"); }},
        {"usermod -u 4100 lara", lara_full_name, "user lara was given another ID by another program",
         [] { return get_user("lara")->uid == 4100; }},
        {"usermod -g 50 lara", lara_full_name, "user lara was given another primary group by another program",
         [] { return get_user("lara")->gid == 50; }},
        {"useradd -M -N lona",
         [] {
             auto e = std::shared_ptr<user_editor_type>(edit_user("lara"));
             e->user->name = "lona";
             return std::function<int()>([e] { return update_user(e.get()); });
         },
         "the name lona was taken by another program", [] { return get_user("lona") != nullptr; }},
        {"groupdel audio",
         [] {
             // A user's change never makes the group again.
             auto e = std::shared_ptr<user_editor_type>(edit_user("mia"));
             insert_group_to_user(e->user.get(), "audio");
             return std::function<int()>([e] { return update_user(e.get()); });
         },
         "group audio was deleted by another program", [] { return !get_group("audio"); }},
        {"groupdel audio", audio_gets_mia, "group audio was deleted by another program",
         [] { return !get_group("audio"); }},
        // Many groups are looked up in one walk of the group database.
        {"groupmod -g 2900 video", mia_joins_three, "group video was given another ID by another program",
         [] { return get_group("video")->gid == 2900; }},
        {"groupdel staff", mia_joins_three, "group staff was deleted by another program",
         [] { return !get_group("staff"); }},
        {"groupmod -n sound audio", audio_gets_mia, "group audio was renamed to sound by another program",
         [] { return get_group("sound") && !get_group("audio"); }},
        {"groupmod -g 2900 audio", audio_gets_mia, "group audio was given another ID by another program",
         [] { return get_group("audio")->gid == 2900; }},
        {"groupadd -g 2950 band",
         [] {
             auto g = std::shared_ptr<group_editor_type>(group_editor_type_new(get_group("audio")));
             // Asks for gid 2950, which the other program gives to band after this editor has
             // opened.
             g->group->gid = 2950;
             return std::function<int()>([g] { return update_group(g.get()); });
         },
         "the group ID 2950 was taken by another program", [] { return get_group("band") != nullptr; }},
    };
    for (const case_t &c : cases) {
        // SetUp reinstalls the accounts each round, because every other program changes them.
        SetUp();
        // The editor is opened first, so it holds the accounts as they were before the other
        // program ran.
        std::function<int()> ok = c.open();
        ASSERT_EQ(run_quietly(c.other_program), 0) << c.other_program;
        // This snapshot is taken after the other program ran, so any later difference comes from
        // ok().
        const std::string before = account_files();
        EXPECT_EQ(ok(), 0) << c.other_program;
        EXPECT_EQ(last_change_outcome().status, change_status::changed_elsewhere) << c.other_program;
        // The reason is the case's message followed by ": nothing was changed."
        EXPECT_EQ(last_change_outcome().reason, std::string(c.message) + ": nothing was changed.");
        EXPECT_EQ(account_files(), before) << c.other_program << ": something was written";
        EXPECT_TRUE(c.re_read()) << c.other_program << ": the registry was not re-read";
    }
}

TEST_F(ChangedElsewhere, MembershipsAnotherProgramAddedStay)
{
    // The group editor takes lara off audio and puts mia on.
    group_editor_ptr g = group_editor_type_new(get_group("audio"));
    remove_user_from_group(g->group.get(), "lara");
    insert_user_to_group(g->group.get(), "mia");
    // The user editor has nik join staff.
    user_editor_ptr e = edit_user("nik");
    insert_group_to_user(e->user.get(), "staff");
    // Both editors are already open when another program adds nik to audio and video.
    ASSERT_EQ(run_quietly("gpasswd -a nik audio && gpasswd -a nik video"), 0);

    ASSERT_EQ(update_group(g.get()), 1) << last_change_outcome().reason;
    // The other program's listing of nik stays, lara's listing is gone, and mia comes after nik.
    EXPECT_EQ(output_of("getent group audio | cut -d: -f4"), "nik,mia\n");
    expect_stored();  // the registry shows nik in audio

    // nik's own update keeps audio and video, even though its editor was opened before they were
    // added.
    ASSERT_EQ(update_user(e.get()), 1) << last_change_outcome().reason;
    EXPECT_EQ(output_of("id -Gn nik"), "users staff audio video\n");  // in the group file's order
    expect_stored();
}

TEST_F(ChangedElsewhere, AccountsRenumberedSinceTheyWereLoadedAreNotDeleted)
{
    // mia is renumbered outside the registry after loading, and removing mia and nik together then
    // fails because of mia.
    ASSERT_EQ(run_quietly("usermod -u 4200 mia"), 0);
    remove_users({"mia", "nik"});
    EXPECT_EQ(last_change_outcome().status, change_status::failed);
    EXPECT_NE(last_change_outcome().reason.find("user 'mia' was given another ID by another program"),
              std::string::npos)
        << last_change_outcome().reason;
    // Only mia:4200 remains: mia was kept and nik was removed.
    EXPECT_EQ(output_of("getent passwd mia nik | cut -d: -f1,3"), "mia:4200\n");
    EXPECT_EQ(get_user("mia")->uid, 4200) << "the registry was not re-read";

    // The same holds for groups: video is renumbered and staff is not.
    ASSERT_EQ(run_quietly("groupmod -g 2800 video"), 0);
    remove_groups({"video", "staff"});
    EXPECT_EQ(last_change_outcome().status, change_status::failed);
    // video remains with its new gid, and staff is gone.
    EXPECT_EQ(output_of("getent group video staff | cut -d: -f1,3"), "video:2800\n");
}
