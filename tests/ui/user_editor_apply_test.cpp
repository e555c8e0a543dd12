// OK in the user editor: the change is sent under the progress window and
// the editor closes, or it is refused (clash, invalid input, failed script)
// and the editor stays open for a corrected retry.  The account script never
// runs: the commands are recorded.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include <string>
#include <vector>

#include "tests/support/gtk_test.h"
#include "tests/support/ui_accounts_fixture.h"
#include "tests/ui/user_editor_fixture.h"
#include "ui/main_window/main_window.h"
#include "ui/support/editor_state.h"
#include "ui/support/widget_lookup.h"
#include "ui/user_editor/user_editor.h"

namespace {

const char *const clash_text = "Cannot add/modify user name or user ID to an existing one";

class UserEditorApply : public UserEditorWithAccounts {
protected:
    void SetUp() override
    {
        UserEditorWithAccounts::SetUp();
        main_window = create_user_settings_dialog();
        user_main_dialog = main_window;
        update_users_display(main_window);
    }
    void TearDown() override
    {
        UserEditorWithAccounts::TearDown();
        gtk_widget_destroy(main_window);
        user_main_dialog = nullptr;
    }

    // Column col of the main window's user list, row by row.
    std::vector<std::string> main_user_column(int col) const
    {
        std::vector<std::string> cells;
        GtkCList *clist = GTK_CLIST(user_lookup_widget(main_window, "user_clist"));
        for (int row = 0; row < clist->rows; ++row) {
            gchar *cell = nullptr;
            gtk_clist_get_text(clist, row, col, &cell);
            cells.emplace_back(cell ? cell : "");
        }
        return cells;
    }

    GtkWidget *main_window = nullptr;
    ui_fixture::command_recorder recorder;
    gtk_test::conf_window_answerer answerer;
};

TEST_F(UserEditorApply, AppliedChangeIsSentUnderTheProgressWindowAndClosesTheEditor)
{
    open_editor(alice);
    set_text("full_user_name_entry", "Alice Liddell");
    click("user_edit_ok_button");

    ASSERT_FALSE(answerer.windows().empty());
    EXPECT_EQ(answerer.windows()[0].title, "Add/Modify user");
    EXPECT_EQ(answerer.windows()[0].message, "Please wait ...");
    EXPECT_EQ(answerer.windows()[0].mode, 1);
    EXPECT_TRUE(answerer.messages().empty());
    EXPECT_EQ(update_result, 1);

    auto users = recorder.with_word("update-users");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].table.at("user_0_account"), "alice");
    EXPECT_EQ(users[0].table.at("user_0_name"), "\"Alice Liddell\"");
    EXPECT_EQ(users[0].table.at("user_0_haspasswd"), "false");  // the mask is not a new password
    EXPECT_EQ(users[0].table.at("user_0_groups"), "alice,users,app80");

    EXPECT_FALSE(dialog_alive());
    EXPECT_EQ(current_editor_user, nullptr);
    EXPECT_EQ(gtk_grab_get_current(), nullptr);
    EXPECT_EQ(get_user("alice")->full_name, "Alice Liddell");
    EXPECT_EQ(main_user_column(2), (std::vector<std::string>{"Alice Liddell", "bob full"}));
}

TEST_F(UserEditorApply, AltOAppliesLikeAClick)
{
    open_editor(bob);
    set_text("full_user_name_entry", "Robert");
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(dialog), GDK_o, GDK_MOD1_MASK));
    gtk_test::pump();
    EXPECT_FALSE(dialog_alive());
    ASSERT_EQ(recorder.with_word("update-users").size(), 1u);
    EXPECT_EQ(recorder.with_word("update-users")[0].table.at("user_0_name"), "\"Robert\"");
}

TEST_F(UserEditorApply, RefusedClashKeepsTheEditorOpenAndACorrectedRetrySendsTheCorrectedUser)
{
    open_editor(nullptr);
    set_text("user_name_entry", "bob");
    set_text("full_user_name_entry", "Carol Jones");
    click("user_edit_ok_button");

    ASSERT_EQ(answerer.messages().size(), 1u);
    EXPECT_EQ(answerer.messages()[0].title, "Add/Modify user properties");
    EXPECT_EQ(answerer.messages()[0].message, clash_text);
    EXPECT_EQ(update_result, 0);
    EXPECT_TRUE(recorder.sent().empty());
    ASSERT_TRUE(dialog_alive());
    ASSERT_NE(current_editor_user, nullptr);
    EXPECT_EQ(current_editor_user->user->name, "bob");  // as read back
    EXPECT_EQ(users_list.size(), 2u);

    answerer.clear();
    set_text("user_name_entry", "carol");
    click("user_edit_ok_button");
    EXPECT_TRUE(answerer.messages().empty());
    auto users = recorder.with_word("update-users");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].table.at("user_0_account"), "carol");
    EXPECT_EQ(users[0].table.at("user_0_name"), "\"Carol Jones\"");
    EXPECT_FALSE(dialog_alive());
    ASSERT_NE(get_user("carol"), nullptr);
    EXPECT_EQ(main_user_column(0), (std::vector<std::string>{"alice", "bob", "carol"}));
}

TEST_F(UserEditorApply, UidOfAnotherUserIsAClashToo)
{
    open_editor(bob);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget("uid_spinbutton")), 500);  // alice's
    click("user_edit_ok_button");
    ASSERT_EQ(answerer.messages().size(), 1u);
    EXPECT_EQ(answerer.messages()[0].message, clash_text);
    EXPECT_TRUE(recorder.sent().empty());
    EXPECT_TRUE(dialog_alive());
    EXPECT_EQ(get_user("bob")->uid, 501);
}

// Types text over what the entry shows, as a person does: the old text
// goes, the new comes, even when both are the same.
void type_over(GtkWidget *entry, const char *text)
{
    gtk_editable_delete_text(GTK_EDITABLE(entry), 0, -1);
    gint at = 0;
    gtk_editable_insert_text(GTK_EDITABLE(entry), text, -1, &at);
}

// A number typed into a spin button is the one sent, the end of the range
// included, even where the stored value lies beyond that end and was shown
// there.
TEST_F(UserEditorApply, NumbersTypedAtTheEndOfASpinRangeAreSentAsTyped)
{
    struct case_t {
        const char *spin;
        const char *typed;
        const char *key;
    } cases[] = {
        {"uid_spinbutton", "4294967294", "user_0_uid"},                    // stored 4294967295
        {"days_after_spinbutton", "1000", "user_0_must_update_days"},      // stored 99999
        {"days_disable_spinbutton", "0", "user_0_passwd_expire_days"},     // stored -1
        {"days_before_spinbutton", "0", "user_0_may_update_days"},         // stored 1
    };
    for (const case_t &c : cases) {
        user_type *stored = get_user("bob");
        stored->may_update_days = 1;
        stored->must_update_days = 99999;
        stored->passwd_expire_days = -1;
        recorder.clear();
        open_editor(stored);
        // The stored uid lies beyond the spin button's end only for the
        // uid's own case: the writer refuses it, as it should.
        if (std::string(c.spin) == "uid_spinbutton") current_editor_user->user->uid = 4294967295;
        update_edit_user_display(dialog, current_editor_user.get(), 1);
        type_over(widget(c.spin), c.typed);
        click("user_edit_ok_button");
        EXPECT_TRUE(answerer.messages().empty()) << c.spin << ": " << answerer.messages().front().message;
        auto users = recorder.with_word("update-users");
        ASSERT_EQ(users.size(), 1u) << c.spin;
        EXPECT_EQ(users[0].table.at(c.key), c.typed) << c.spin;
        EXPECT_FALSE(dialog_alive()) << c.spin;
    }
}

// A typed text that is no whole number of the range is refused with a
// message, and the editor stays open with the text as typed: never another
// value in its place.
TEST_F(UserEditorApply, TypedTextOutsideASpinRangeIsRefusedWithAMessage)
{
    struct case_t {
        const char *spin;
        const char *typed;
        const char *message;
    } cases[] = {
        {"uid_spinbutton", "4294967295", "UID 4294967295 is out of range: give a number from 0 to 4294967294."},
        {"uid_spinbutton", "5000000000", "UID 5000000000 is out of range: give a number from 0 to 4294967294."},
        {"uid_spinbutton", "-1", "UID -1 is out of range: give a number from 0 to 4294967294."},
        {"uid_spinbutton", "abc", "UID \"abc\" is not a whole number: give one from 0 to 4294967294."},
        {"uid_spinbutton", "12.5", "UID \"12.5\" is not a whole number: give one from 0 to 4294967294."},
        {"uid_spinbutton", "", "UID \"\" is not a whole number: give one from 0 to 4294967294."},
        {"days_after_spinbutton", "5000",
         "Days before change required 5000 is out of range: give a number from 0 to 1000."},
        {"days_warning_spinbutton", "7 days",
         "Days warning before change \"7 days\" is not a whole number: give one from 0 to 1000."},
    };
    get_user("bob")->may_update_days = 1;  // ageing on: its spin buttons take input
    for (const case_t &c : cases) {
        answerer.clear();
        open_editor(get_user("bob"));
        type_over(widget(c.spin), c.typed);
        click("user_edit_ok_button");
        ASSERT_EQ(answerer.messages().size(), 1u) << c.spin << " " << c.typed;
        EXPECT_EQ(answerer.messages()[0].title, "Add/Modify user properties");
        EXPECT_EQ(answerer.messages()[0].message, c.message);
        EXPECT_TRUE(recorder.sent().empty()) << c.typed;
        ASSERT_TRUE(dialog_alive());
        EXPECT_EQ(text(c.spin), c.typed);
        click("user_edit_cancel_button");
    }
    EXPECT_EQ(get_user("bob")->uid, 501);
}

struct invalid_case {
    const char *name;
    const char *full_name;
};

TEST_F(UserEditorApply, InvalidNamesAndFullNamesAreRefusedWithTheirReasonBeforeAnythingIsSent)
{
    const invalid_case cases[] = {
        {".carol", "Carol"},
        {"-carol", "Carol"},
        {"carol smith", "Carol"},
        {"carol,admin", "Carol"},
        {"abcdefghijklmnopqrstuvwxyz0123456", "Carol"},  // 33 bytes
        {"carol", "Carol:0:0"},
        {"carol", "Carol\nroot"},
    };
    open_editor(nullptr);
    for (const invalid_case &c : cases) {
        answerer.clear();
        set_text("user_name_entry", c.name);
        set_text("full_user_name_entry", c.full_name);
        click("user_edit_ok_button");
        ASSERT_EQ(answerer.messages().size(), 1u) << c.name;
        EXPECT_EQ(answerer.messages()[0].title, "Add/Modify user properties");
        EXPECT_NE(answerer.messages()[0].message, clash_text);
        EXPECT_FALSE(answerer.messages()[0].message.empty());
        EXPECT_TRUE(recorder.sent().empty()) << c.name;
        ASSERT_TRUE(dialog_alive());
    }
    EXPECT_EQ(users_list.size(), 2u);

    // The entry takes the names administrators use, upper case and "." too.
    answerer.clear();
    set_text("user_name_entry", "Carol.Smith");
    set_text("full_user_name_entry", "Carol");
    click("user_edit_ok_button");
    EXPECT_TRUE(answerer.messages().empty());
    auto users = recorder.with_word("update-users");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].table.at("user_0_account"), "Carol.Smith");
    EXPECT_FALSE(dialog_alive());
    EXPECT_NE(get_user("Carol.Smith"), nullptr);
}

TEST_F(UserEditorApply, ScriptFailureShowsItsReasonKeepsTheEditorAndTheListsShowTheReReadRegistry)
{
    const std::string reason = "usermod: user alice is currently used by process 4242";
    recorder.fail_with(1, reason);
    open_editor(alice);
    ASSERT_GE(row_of_group("alice"), 0);
    set_text("full_user_name_entry", "Alice Liddell");
    click("user_edit_ok_button");

    ASSERT_EQ(answerer.messages().size(), 1u);
    EXPECT_EQ(answerer.messages()[0].title, "Add/Modify user properties");
    EXPECT_EQ(answerer.messages()[0].message, reason);
    EXPECT_EQ(update_result, 0);
    ASSERT_FALSE(recorder.sent().empty());

    // The editor stays on its working copy, as read back.
    ASSERT_TRUE(dialog_alive());
    ASSERT_NE(current_editor_user, nullptr);
    EXPECT_EQ(current_editor_user->user->name, "alice");
    EXPECT_EQ(current_editor_user->user->full_name, "Alice Liddell");
    EXPECT_EQ(text("full_user_name_entry"), "Alice Liddell");

    // The registry was re-read from this system's databases (which know no
    // alice), and the main window shows it.
    EXPECT_EQ(get_user("alice"), nullptr);
    ASSERT_NE(get_user("root"), nullptr);
    std::vector<std::string> names;
    for (user_type *u : users_list)
        names.push_back(u->name.value_or(""));
    EXPECT_EQ(main_user_column(0), names);

    // The editor's own group list follows the re-read registry too.
    for (const auto &row : group_rows())
        EXPECT_NE(get_group(row[1].c_str()), nullptr) << row[1];
    EXPECT_EQ(row_of_group("alice"), -1);
}

}  // namespace
