// Showing a working copy in the user editor and reading it back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/gtk_test.h"
#include "tests/ui/user_editor_fixture.h"
#include "ui/support/editor_state.h"
#include "ui/user_editor/user_editor.h"

namespace {

using UserEditorDisplay = UserEditorWithAccounts;

void read_back(GtkWidget *dialog)
{
    update_edit_user_display(dialog, current_editor_user.get(), 0);
}

double spin_value(GtkWidget *spin)
{
    return gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin));
}

TEST_F(UserEditorDisplay, NewAccountShowsUid500InsensitiveAndOkWaitsForAName)
{
    open_editor(nullptr);
    EXPECT_EQ(spin_value(widget("uid_spinbutton")), 500);
    EXPECT_FALSE(sensitive("uid_spinbutton"));
    EXPECT_FALSE(sensitive("user_edit_ok_button"));
    EXPECT_EQ(text("user_name_entry"), "");
    EXPECT_EQ(text("user_password_entry"), "");
    EXPECT_EQ(text("confirm_user_password_entry"), "");
    EXPECT_TRUE(active("create_user_group_checkbutton"));
    EXPECT_FALSE(sensitive("primary_group_combo"));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widget("password_last_update_label"))),
                 "Password Last Time Update: unknown");
    // No groups yet: the primary-group list stays empty.
    EXPECT_EQ(GTK_LIST(GTK_COMBO(widget("primary_group_combo"))->list)->children, nullptr);

    set_text("user_name_entry", "carol");
    EXPECT_TRUE(sensitive("user_edit_ok_button"));

    // Read back with the uid box off: -1 whatever the spin button shows.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget("uid_spinbutton")), 777);
    read_back(dialog);
    EXPECT_EQ(current_editor_user->user->uid, -1);
    EXPECT_EQ(current_editor_user->user->name, "carol");
}

TEST_F(UserEditorDisplay, ExistingUserShowsItsValuesAndTheMaskInBothPasswordFields)
{
    alice->uid = 1234;
    open_editor(alice);
    EXPECT_EQ(text("user_name_entry"), "alice");
    EXPECT_EQ(text("full_user_name_entry"), "alice full");
    EXPECT_EQ(spin_value(widget("uid_spinbutton")), 1234);
    EXPECT_TRUE(sensitive("uid_spinbutton"));
    EXPECT_TRUE(active("uid_manually_checkbutton"));
    EXPECT_EQ(text("user_password_entry"), "********");
    EXPECT_EQ(text("confirm_user_password_entry"), "********");
    EXPECT_TRUE(sensitive("user_edit_ok_button"));
    EXPECT_EQ(gtk_label_get_text(GTK_LABEL(widget("password_last_update_label"))),
              "Password Last Time Update: " + *current_editor_user->last_update_text);

    // Primary group: picked from the user's own groups, the box off, the combo open.
    EXPECT_EQ(text("primary_group_entry"), "alice");
    EXPECT_FALSE(active("create_user_group_checkbutton"));
    EXPECT_TRUE(sensitive("primary_group_combo"));
    std::vector<std::string> offered;
    for (GList *l = GTK_LIST(GTK_COMBO(widget("primary_group_combo"))->list)->children; l; l = l->next)
        offered.emplace_back(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(l->data)))));
    EXPECT_EQ(offered, (std::vector<std::string>{"alice", "users", "app80"}));
    // Filling the combo while showing ran its handler but changed no membership.
    EXPECT_EQ(working_groups(), (std::vector<std::string>{"alice", "users", "app80"}));
    EXPECT_EQ(current_editor_user->user->primary_group, "alice");

    // Reading back without retyping keeps the mask and the shown values.
    read_back(dialog);
    EXPECT_EQ(current_editor_user->password, "********");
    EXPECT_EQ(current_editor_user->user->uid, 1234);
    EXPECT_EQ(current_editor_user->user->gid, 500);
    EXPECT_EQ(current_editor_user->user->full_name, "alice full");
    EXPECT_EQ(working_groups(), (std::vector<std::string>{"alice", "users", "app80"}));
}

TEST_F(UserEditorDisplay, AccountWithoutPasswordShowsEmptyFieldsAndOk)
{
    open_editor(bob);
    EXPECT_EQ(text("user_password_entry"), "");
    EXPECT_EQ(text("confirm_user_password_entry"), "");
    EXPECT_TRUE(sensitive("user_edit_ok_button"));
    read_back(dialog);
    EXPECT_EQ(current_editor_user->password, "");
}

struct type_case {
    const char *type_name;
    std::vector<std::string> gids;
};

TEST_F(UserEditorDisplay, EachGroupTypeListsItsGidRangeAndNeverGidZero)
{
    open_editor(alice);
    const type_case cases[] = {
        {"System Group", {"1", "79"}},
        {"Applet Group", {"80", "99"}},
        {"Normal User Group", {"100", "500", "600"}},
        {"system group", {"100", "500", "600"}},  // exact names only; anything else is normal
    };
    for (const type_case &c : cases) {
        current_editor_user->group_type_name = c.type_name;
        update_user_group_clist(widget("user_group_clist"), current_editor_user.get(), 1);
        std::vector<std::string> gids;
        for (const auto &row : group_rows())
            gids.push_back(row[2]);
        EXPECT_EQ(gids, c.gids) << c.type_name;
    }
}

TEST_F(UserEditorDisplay, MembershipIsMarkedByNameWhateverTheUsersGid)
{
    open_editor(alice);  // alice's gid is 500; she is also in users (100)
    auto rows = group_rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::array<std::string, 3>{"yes", "users", "100"}));
    EXPECT_EQ(rows[1], (std::array<std::string, 3>{"yes", "alice", "500"}));
    EXPECT_EQ(rows[2], (std::array<std::string, 3>{"", "staff", "600"}));

    current_editor_user->group_type_name = "Applet Group";
    update_edit_user_display(dialog, current_editor_user.get(), 1);
    rows = group_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::array<std::string, 3>{"yes", "app80", "80"}));
    EXPECT_EQ(rows[1], (std::array<std::string, 3>{"", "app99", "99"}));
    EXPECT_EQ(GTK_CLIST(widget("user_group_clist"))->selection, nullptr);
}

TEST_F(UserEditorDisplay, AdministratorBoxAddsAndRemovesTheGidZeroGroupOnce)
{
    groups_list.set_name(get_group_by_gid(0), std::string("wheel"));  // found by gid, not by name
    open_editor(bob);
    EXPECT_FALSE(active("user_root_checkbutton"));

    set_active("user_root_checkbutton", true);
    read_back(dialog);
    read_back(dialog);
    EXPECT_EQ(current_editor_user->is_administrator, 1);
    EXPECT_EQ(working_groups(), (std::vector<std::string>{"staff", "users", "wheel"}));

    set_active("user_root_checkbutton", false);
    read_back(dialog);
    EXPECT_EQ(current_editor_user->is_administrator, 0);
    EXPECT_EQ(working_groups(), (std::vector<std::string>{"staff", "users"}));
}

TEST_F(UserEditorDisplay, PrivateGroupBoxKeepsPrimaryGroupWhateverTheComboShows)
{
    open_editor(nullptr);
    current_editor_user->user->primary_group = "users";
    current_editor_user->user->gid = 100;
    set_text("primary_group_entry", "staff");
    read_back(dialog);
    EXPECT_EQ(current_editor_user->auto_group, 1);
    EXPECT_EQ(current_editor_user->user->primary_group, "users");
    EXPECT_EQ(current_editor_user->user->gid, 100);

    // With the box off the combo decides, and an unknown group changes nothing.
    set_active("create_user_group_checkbutton", false);
    read_back(dialog);
    EXPECT_EQ(current_editor_user->user->primary_group, "staff");
    EXPECT_EQ(current_editor_user->user->gid, 600);
    set_text("primary_group_entry", "nosuch");
    read_back(dialog);
    EXPECT_EQ(current_editor_user->user->primary_group, "staff");
    EXPECT_EQ(current_editor_user->user->gid, 600);
}

// The combo's entry shows the group the user has, not the first of its
// groups; a gid that names no group shows as its number and reads back
// unchanged.
TEST_F(UserEditorDisplay, PrimaryGroupShownIsTheUsersOwnAndAnUnknownGidIsKept)
{
    struct case_t {
        const char *name;
        int uid;
        const char *primary;  // nullptr: the gid names no group
        int gid;
        const char *shown;
    } cases[] = {
        {"carl", 510, "staff", 600, "staff"},
        {"dora", 511, nullptr, 4242, "4242"},
    };
    for (const case_t &c : cases) {
        user_type *u = add_user(c.name, c.uid, c.primary, {"users", "app80", "staff"});
        u->gid = c.gid;
        open_editor(u);
        EXPECT_EQ(text("primary_group_entry"), c.shown) << c.name;
        read_back(dialog);
        EXPECT_EQ(current_editor_user->user->gid, c.gid) << c.name;
        EXPECT_EQ(current_editor_user->user->primary_group.has_value(), c.primary != nullptr) << c.name;
        gtk_widget_destroy(dialog);
    }
}

TEST_F(UserEditorDisplay, NotebookEndsOnThePageItStartedOn)
{
    open_editor(alice);
    GtkNotebook *notebook = GTK_NOTEBOOK(widget("user_notebook"));
    for (int page : {1, 0}) {
        for (int direction : {1, 0}) {
            gtk_notebook_set_current_page(notebook, page);
            update_edit_user_display(dialog, current_editor_user.get(), direction);
            EXPECT_EQ(gtk_notebook_get_current_page(notebook), page) << "direction " << direction;
        }
    }
}

// A spin button shows a value outside its range at the nearest end; OK
// without touching it must not store that end in place of the value.
TEST_F(UserEditorDisplay, ValuesOutsideASpinRangeAreShownClampedAndKeptUnlessChanged)
{
    alice->uid = 4294967295;  // (uid_t)-1: past the end, which the writer refuses
    alice->may_update_days = 1;
    alice->must_update_days = 99999;
    alice->warning_expire_days = 14;
    alice->passwd_expire_days = -1;
    open_editor(alice);
    EXPECT_EQ(spin_value(widget("uid_spinbutton")), 4294967294.0);
    EXPECT_EQ(spin_value(widget("days_after_spinbutton")), 1000);
    EXPECT_EQ(spin_value(widget("days_disable_spinbutton")), 0);
    read_back(dialog);
    const user_type &read = *current_editor_user->user;
    EXPECT_EQ(read.uid, 4294967295);
    EXPECT_EQ(read.may_update_days, 1);
    EXPECT_EQ(read.must_update_days, 99999);
    EXPECT_EQ(read.warning_expire_days, 14);
    EXPECT_EQ(read.passwd_expire_days, -1);

    // A value the administrator sets is the one read, the end of the range
    // included once it has been left.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget("uid_spinbutton")), 4321);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget("days_after_spinbutton")), 90);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget("days_disable_spinbutton")), 0);
    read_back(dialog);
    EXPECT_EQ(read.uid, 4321);
    EXPECT_EQ(read.must_update_days, 90);
    EXPECT_EQ(read.passwd_expire_days, -1) << "still showing what it was given";
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget("days_disable_spinbutton")), 5);
    read_back(dialog);
    EXPECT_EQ(read.passwd_expire_days, 5);
    gtk_widget_destroy(dialog);

    // Ageing off (no minimum age): the spin buttons are insensitive and
    // their values still travel unchanged.
    alice->may_update_days = -1;
    alice->must_update_days = 5000;
    open_editor(alice);
    EXPECT_FALSE(sensitive("days_warning_spinbutton"));
    read_back(dialog);
    EXPECT_EQ(current_editor_user->user->may_update_days, -1);
    EXPECT_EQ(current_editor_user->user->must_update_days, 5000);
}

// Entries hold UTF-8 only: a name stored in Latin-1 is shown with its bad
// bytes replaced, and read back as stored unless the administrator edits it.
TEST_F(UserEditorDisplay, TextThatIsNotUtf8IsShownMadeValidAndKeptUnlessEdited)
{
    const std::string latin1 = "J\xfcrgen M\xfcller";
    alice->full_name = latin1;
    open_editor(alice);
    EXPECT_EQ(text("full_user_name_entry"), "J\uFFFDrgen M\uFFFDller");
    read_back(dialog);
    EXPECT_EQ(current_editor_user->user->full_name, latin1);
    EXPECT_EQ(current_editor_user->user->name, "alice");

    set_text("full_user_name_entry", "J\u00fcrgen M\u00fcller");
    read_back(dialog);
    EXPECT_EQ(current_editor_user->user->full_name, "J\u00fcrgen M\u00fcller");
}

// Ids of 2^31 and more show as themselves and read back unchanged.
TEST_F(UserEditorDisplay, UidsOf32BitsAreShownAndReadBack)
{
    for (account_id uid : {account_id{2147483648}, account_id{3000000000}, account_id{4294967294}}) {
        alice->uid = uid;
        open_editor(alice);
        EXPECT_EQ(spin_value(widget("uid_spinbutton")), double(uid));
        EXPECT_EQ(text("uid_spinbutton"), std::to_string(uid));
        read_back(dialog);
        EXPECT_EQ(current_editor_user->user->uid, uid);
        gtk_widget_destroy(dialog);
    }
}

// A new account's offered 500 is a value like any other once the box is on.
TEST_F(UserEditorDisplay, NewAccountWithTheUidBoxOnReadsTheOffered500)
{
    open_editor(nullptr);
    set_text("user_name_entry", "carol");
    set_active("uid_manually_checkbutton", true);
    read_back(dialog);
    EXPECT_EQ(current_editor_user->user->uid, 500);
}

TEST_F(UserEditorDisplay, UidTypedButNotYetCommittedIsTheOneReadBack)
{
    open_editor(alice);
    GtkWidget *spin = widget("uid_spinbutton");
    gtk_entry_set_text(GTK_ENTRY(spin), "4321");  // typed; Enter not pressed, focus not left
    read_back(dialog);
    EXPECT_EQ(current_editor_user->user->uid, 4321);
}

// The expiry date shown comes from a day number in UTC; reading it back must
// give that same day number in every time zone.
class UserEditorExpiry : public UserEditorWithAccounts, public testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        const char *old = std::getenv("TZ");
        saved_tz_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TZ", GetParam(), 1);
        tzset();
        UserEditorWithAccounts::SetUp();
    }
    void TearDown() override
    {
        UserEditorWithAccounts::TearDown();
        if (saved_tz_)
            setenv("TZ", saved_tz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    void set_date(int year, int month, int day)
    {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget("user_account_expire_year_spinbutton")), year);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget("user_account_expire_month_spinbutton")), month);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget("user_account_expire_day_spinbutton")), day);
    }
    std::optional<std::string> saved_tz_;
};

TEST_P(UserEditorExpiry, UnchangedDateReadsBackAsTheDayItWasShownFrom)
{
    for (int32_t day : {1, 59, 11016, 19723, 20000, 47482, 376199}) {
        alice->account_disable_date = day;
        open_editor(alice);
        EXPECT_TRUE(active("user_account_expire_checkbutton"));
        EXPECT_TRUE(sensitive("user_account_expire_year_spinbutton"));
        read_back(dialog);
        EXPECT_EQ(current_editor_user->enable_expire, 1);
        EXPECT_EQ(current_editor_user->user->account_disable_date, day) << "zone " << GetParam();
        gtk_widget_destroy(dialog);
    }
}

TEST_P(UserEditorExpiry, ChosenDatesGiveTheirDayNumbersAndImpossibleOnesZero)
{
    open_editor(alice);
    set_active("user_account_expire_checkbutton", true);
    struct date_case {
        int year, month, day;
        int32_t expected;
    };
    const date_case cases[] = {
        {1970, 1, 2, 1},       {2000, 2, 29, 11016}, {2024, 1, 1, 19723}, {2100, 1, 1, 47482},
        {1969, 12, 31, -1},    {2030, 2, 29, 0},     {2024, 4, 31, 0},    {2100, 2, 29, 0},
    };
    for (const date_case &c : cases) {
        set_date(c.year, c.month, c.day);
        read_back(dialog);
        EXPECT_EQ(current_editor_user->user->account_disable_date, c.expected)
            << c.year << "-" << c.month << "-" << c.day << " in " << GetParam();
    }
    set_active("user_account_expire_checkbutton", false);
    EXPECT_FALSE(sensitive("user_account_expire_day_spinbutton"));
    set_date(2024, 1, 1);
    read_back(dialog);
    EXPECT_EQ(current_editor_user->enable_expire, 0);
    EXPECT_EQ(current_editor_user->user->account_disable_date, 0);
}

INSTANTIATE_TEST_SUITE_P(Zones, UserEditorExpiry,
                         testing::Values("UTC", "America/Los_Angeles", "Asia/Tokyo", "Pacific/Kiritimati"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (c == '/')
                                     c = '_';
                             return name;
                         });

}  // namespace
