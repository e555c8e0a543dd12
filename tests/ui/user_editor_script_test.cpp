// The user editor against the real account script and shadow-utils, in the
// throw-away sandbox: what OK sends ends up in the account databases, and a
// failure of the script reaches the administrator with its reason.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <shadow.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/editor_types.h"
#include "store/loading.h"
#include "tests/support/gtk_test.h"
#include "tests/ui/user_editor_fixture.h"
#include "ui/main_window/main_window.h"
#include "ui/support/editor_state.h"
#include "ui/support/widget_lookup.h"
#include "ui/user_editor/user_editor.h"

namespace {

const char *const account_files[] = {"/etc/passwd", "/etc/group", "/etc/shadow", "/etc/gshadow"};

std::string account_files_text()
{
    std::string text;
    for (const char *file : account_files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        text += s.str();
    }
    return text;
}

bool group_lists(const char *group, const char *member)
{
    struct group *g = getgrnam(group);
    if (!g)
        return false;
    for (char **m = g->gr_mem; *m; ++m)
        if (std::string(*m) == member)
            return true;
    return false;
}

// Every user, as the editor would show and send it, and every group, one
// line each by name: what a fresh load must give after any change.
std::map<std::string, std::string> registry_lines()
{
    std::map<std::string, std::string> lines;
    for (const user_type *u : users_list) {
        const user_editor_ptr e = user_editor_type_new(u);
        const user_type &w = *e->user;
        std::vector<std::string> groups;
        for (const member_name g : w.groups) groups.emplace_back(g);
        std::sort(groups.begin(), groups.end());
        std::ostringstream s;
        s << w.uid << ":" << w.gid << ":" << w.full_name.value_or("(null)") << ":"
          << w.primary_group.value_or("(null)") << ": changed " << e->last_update_text.value_or("(null)")
          << ": password " << e->password.value_or("(null)") << ": lock " << w.account_lock
          << ": admin " << e->is_administrator << ": expiry ";
        if (e->enable_expire) s << w.account_disable_date; else s << "none";
        s << ": ageing ";
        if (e->enable_passwd_expire)
            s << w.may_update_days << "," << w.must_update_days << "," << w.warning_expire_days << ","
              << w.passwd_expire_days;
        else
            s << "off";
        s << ": groups ";
        for (const std::string &g : groups) s << g << ",";
        lines["user " + w.name.value_or("(null)")] = s.str();
    }
    for (const group_type *g : groups_list) {
        std::vector<std::string> users;
        for (const member_name m : g->users) users.emplace_back(m);
        std::sort(users.begin(), users.end());
        std::ostringstream s;
        s << g->gid << ": members ";
        for (const std::string &m : users) s << m << ",";
        lines["group " + g->name.value_or("(null)")] = s.str();
    }
    return lines;
}

class UserEditorScript : public UserEditorTest {
protected:
    void SetUp() override
    {
        if (!getenv("USER_APPLET_SANDBOX"))
            GTEST_SKIP() << "changes accounts: runs only inside the sandbox";
        UserEditorTest::SetUp();
        load_users_groups();
        main_window = create_user_settings_dialog();
        user_main_dialog = main_window;
        update_users_display(main_window);
    }
    void TearDown() override
    {
        if (!main_window)
            return;
        unlock_account_files();
        UserEditorTest::TearDown();
        gtk_widget_destroy(main_window);
        user_main_dialog = nullptr;
    }

    // shadow-utils' own lock files, held in the name of this live process.
    void lock_account_files()
    {
        for (const char *file : account_files)
            std::ofstream(std::string(file) + ".lock") << getpid();
    }
    void unlock_account_files()
    {
        for (const char *file : account_files)
            std::remove((std::string(file) + ".lock").c_str());
    }

    // Both tests share one sandbox: each adds an account of its own.
    void fill_new_account(const char *name)
    {
        open_editor(nullptr);
        set_text("user_name_entry", name);
        set_text("full_user_name_entry", "Carol Jones");
        type_password("Tr1cky pass");
        click_group_row("users");
    }

    // The same text in both password entries.
    void type_password(const char *password)
    {
        set_text("user_password_entry", password);
        set_text("confirm_user_password_entry", password);
    }

    // Presses OK: only progress windows open, and the editor closes.
    void ok_applies()
    {
        click("user_edit_ok_button");
        for (const auto &w : answerer.windows())
            EXPECT_EQ(w.mode, 1) << w.title << ": " << w.message;
        EXPECT_FALSE(dialog_alive());
    }

    bool main_list_has(const char *name) const
    {
        GtkCList *clist = GTK_CLIST(user_lookup_widget(main_window, "user_clist"));
        for (int row = 0; row < clist->rows; ++row) {
            gchar *cell = nullptr;
            gtk_clist_get_text(clist, row, 0, &cell);
            if (cell && std::string(cell) == name)
                return true;
        }
        return false;
    }

    GtkWidget *main_window = nullptr;
    gtk_test::conf_window_answerer answerer;
};

TEST_F(UserEditorScript, NewAccountFromTheEditorIsStoredWithItsPrivateGroupAndMemberships)
{
    fill_new_account("carol");
    ok_applies();

    struct passwd *pw = getpwnam("carol");
    ASSERT_NE(pw, nullptr);
    EXPECT_STREQ(pw->pw_gecos, "Carol Jones");
    struct group *own = getgrnam("carol");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->gr_gid, pw->pw_gid);
    EXPECT_TRUE(group_lists("users", "carol"));

    user_type *stored = get_user("carol");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->uid, int32_t(pw->pw_uid));
    EXPECT_EQ(stored->gid, int32_t(pw->pw_gid));
    EXPECT_TRUE(main_list_has("carol"));
    EXPECT_EQ(std::system("pwck -r -q >/dev/null 2>&1"), 0);
    EXPECT_EQ(std::system("grpck -r >/dev/null 2>&1"), 0);
}

TEST_F(UserEditorScript, LockedAccountFilesFailTheScriptAndTheRetryCompletesTheAccount)
{
    fill_new_account("dave");
    lock_account_files();
    click("user_edit_ok_button");

    const std::vector<gtk_test::shown_window> shown = answerer.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Add/Modify user properties");
    EXPECT_NE(shown[0].message.find("lock"), std::string::npos) << shown[0].message;
    EXPECT_EQ(shown[0].message.find('\n'), std::string::npos);
    ASSERT_TRUE(dialog_alive());
    EXPECT_EQ(getpwnam("dave"), nullptr);
    EXPECT_EQ(get_user("dave"), nullptr);
    EXPECT_FALSE(main_list_has("dave"));

    // The administrator waits for the other tool and presses OK again.
    unlock_account_files();
    answerer.clear();
    ok_applies();
    ASSERT_NE(getpwnam("dave"), nullptr);
    EXPECT_TRUE(group_lists("users", "dave"));
    EXPECT_TRUE(main_list_has("dave"));
}

// The expiry check button is never shown, so an account without an expiry
// must keep none however often it is changed: a new account, and one made
// by another tool, each locked and unlocked again.
TEST_F(UserEditorScript, AccountsWithoutExpiryKeepNoneThroughRepeatedChanges)
{
    fill_new_account("frank");
    ok_applies();
    ASSERT_EQ(std::system("useradd --no-user-group --gid users -- gina && echo gina:Gina.pass1 | chpasswd"), 0);
    load_users_groups();
    update_users_display(main_window);
    for (const char *name : {"frank", "gina"}) {
        for (const bool locked : {true, false}) {
            open_editor(get_user(name));
            set_active("user_enable_checkbutton", locked);
            ok_applies();
        }
        struct spwd *sp = getspnam(name);
        ASSERT_NE(sp, nullptr) << name;
        EXPECT_NE(sp->sp_pwdp[0], '!') << name;
        EXPECT_EQ(sp->sp_expire, -1) << name;
    }
}

// An account holding what the editor's widgets cannot show: a uid and
// ageing values beyond the spin buttons' ranges, a full name that is not
// UTF-8 (Latin-1 here), and an expiry on day 0, which disables it.  Locking
// it leaves all of them as they are stored.
TEST_F(UserEditorScript, ValuesTheWidgetsCannotShowSurviveAnUnrelatedChange)
{
    const std::string latin1_name = "J\xfcrgen M\xfcller";
    ASSERT_EQ(std::system(("useradd --uid 150000 --no-user-group --gid users --comment '" + latin1_name +
                           "' -- erin && chage --mindays 1 --maxdays 99999 --inactive -1 --expiredate 0 -- erin")
                              .c_str()),
              0);
    load_users_groups();
    update_users_display(main_window);
    open_editor(get_user("erin"));
    set_active("user_enable_checkbutton", true);
    ok_applies();

    struct passwd *pw = getpwnam("erin");
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(pw->pw_gecos, latin1_name);
    EXPECT_EQ(pw->pw_uid, 150000u);
    struct spwd *sp = getspnam("erin");
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->sp_pwdp[0], '!');
    EXPECT_EQ(sp->sp_min, 1);
    EXPECT_EQ(sp->sp_max, 99999);
    EXPECT_EQ(sp->sp_inact, -1);
    EXPECT_EQ(sp->sp_expire, 0);
}

// The registry is kept in step with what each OK stored: after every
// change, each account as the editor would show and send it equals what a
// fresh load of the databases gives.
TEST_F(UserEditorScript, RegistryMatchesAFreshLoadAfterEveryChange)
{
    ASSERT_EQ(std::system("useradd --no-user-group --gid users --comment Ivy -- ivy && echo ivy:Ivy.pass1 | chpasswd && "
                          "chage --lastday 2020-01-01 --mindays 1 --maxdays 90 --warndays 5 --inactive 3 "
                          "--expiredate 2030-01-01 -- ivy"), 0);
    load_users_groups();
    update_users_display(main_window);
    auto check = [&](const char *step) {
        const auto before = registry_lines();
        load_users_groups();
        const auto after = registry_lines();
        for (const auto &[key, line] : after) {
            auto it = before.find(key);
            EXPECT_TRUE(it != before.end() && it->second == line)
                << step << ": " << key << "\n  registry " << (it == before.end() ? "(none)" : it->second)
                << "\n  loaded   " << line;
        }
        for (const auto &[key, line] : before)
            EXPECT_TRUE(after.count(key)) << step << ": " << key << " only in the registry";
        update_users_display(main_window);
    };
    fill_new_account("hank");
    set_active("user_root_checkbutton", true);
    ok_applies();
    check("add");
    open_editor(get_user("hank"));
    set_text("user_name_entry", "henry");
    ok_applies();
    check("rename");
    open_editor(get_user("henry"));
    set_active("user_enable_checkbutton", true);
    type_password("");
    ok_applies();
    check("lock and clear");
    // Unlocking it without a password is refused with its reason.
    open_editor(get_user("henry"));
    set_active("user_enable_checkbutton", false);
    answerer.clear();
    click("user_edit_ok_button");
    const std::vector<gtk_test::shown_window> shown = answerer.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].message.find("password"), std::string::npos) << shown[0].message;
    ASSERT_TRUE(dialog_alive());
    click("user_edit_cancel_button");
    answerer.clear();
    check("unlock refused");
    open_editor(get_user("henry"));
    set_active("user_enable_checkbutton", false);
    type_password("N3w pass");
    ok_applies();
    check("unlock and new password");
    open_editor(get_user("ivy"));
    set_text("full_user_name_entry", "Ivy Green");
    ok_applies();
    check("full name");
    open_editor(get_user("ivy"));
    set_active("user_root_checkbutton", true);
    click_group_row("hank");
    ok_applies();
    check("groups");
    open_editor(get_user("ivy"));
    type_password("Ivy.pass2");
    ok_applies();
    check("new password");
    // Cleared behind a lock, the password's day of change becomes today.
    ASSERT_EQ(std::system("chage --lastday 2020-01-01 -- ivy"), 0);
    load_users_groups();
    update_users_display(main_window);
    open_editor(get_user("ivy"));
    set_active("user_enable_checkbutton", true);
    type_password("");
    ok_applies();
    check("lock and clear, changed long ago");
}

// Another program renames the account while the editor is open on it: OK
// writes nothing, says what happened, keeps the editor and shows the
// accounts as they are now.
TEST_F(UserEditorScript, AccountRenamedByAnotherProgramIsNotWritten)
{
    ASSERT_EQ(std::system("useradd -m -- fern >/dev/null 2>&1"), 0);
    load_users_groups();
    update_users_display(main_window);
    open_editor(get_user("fern"));
    set_text("full_user_name_entry", "Fern Brown");
    ASSERT_EQ(std::system("usermod -l ferna -- fern >/dev/null 2>&1"), 0);
    const std::string before = account_files_text();

    click("user_edit_ok_button");
    const std::vector<gtk_test::shown_window> shown = answerer.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Add/Modify user properties");
    EXPECT_EQ(shown[0].message, "user fern was renamed to ferna by another program: nothing was changed.");
    EXPECT_TRUE(dialog_alive());
    EXPECT_EQ(account_files_text(), before);
    EXPECT_TRUE(main_list_has("ferna"));
    EXPECT_FALSE(main_list_has("fern"));
}

}  // namespace
