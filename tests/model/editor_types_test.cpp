/*
 * Tests how user_editor_type_new and group_editor_type_new build the editor's working copy: the
 * defaults for a new account, the fields copied from an existing record, and the options derived
 * from them, such as the expiry switches, expiry date, administrator flag, password mask and
 * last-update text. The clock is fixed at noon of day 20799 for every test, so values taken from
 * "today" are known, and TearDown clears it again. Copies are also checked to share no strings or
 * member lists with their source.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/day_number.h"
#include "model/editor_types.h"

namespace {

// 2026-12-12 12:00 UTC; day 20799.
constexpr std::time_t fixed_now = 20799LL * 86400 + 43200;

class EditorTypes : public testing::Test {
protected:
    void SetUp() override { set_clock_for_tests([] { return fixed_now; }); }
    void TearDown() override { set_clock_for_tests(nullptr); }

    // All fields set: uid 1001, the groups users, root and audio, and the day values 19000 for
    // last update and 21000 for disabling, from which the editor's options are derived.
    static user_ptr sample_user()
    {
        user_ptr u = user_type_new();
        u->uid = 1001;
        u->gid = 1001;
        u->name = "alice";
        u->full_name = "Alice Liddell";
        u->home_directory = "/home/alice";
        u->shell = "/bin/bash";
        u->primary_group = "alice";
        for (const char *g : {"users", "root", "audio"}) insert_group_to_user(u.get(), g);
        u->last_update = 19000;
        u->may_update_days = 1;
        u->must_update_days = 90;
        u->warning_expire_days = 7;
        u->passwd_expire_days = 14;
        u->account_disable_date = 21000;  // 2027-07-01
        u->account_lock = 1;
        u->has_passwd = 1;
        return u;
    }
};

std::vector<std::string> names_of(const membership_list &list) { return {list.begin(), list.end()}; }

TEST_F(EditorTypes, NewAccountDefaults)
{
    // With no source the expiry date defaults to today, 2026-12-12 from the fixed clock, a new
    // private group is chosen and nothing is entered manually.
    user_editor_ptr copy = user_editor_type_new(nullptr);
    EXPECT_EQ(copy->manually_uid, 0);
    EXPECT_EQ(copy->enable_expire, 0);
    EXPECT_EQ(copy->enable_passwd_expire, 0);
    EXPECT_EQ(copy->auto_group, 1);
    EXPECT_EQ(copy->is_administrator, 0);
    EXPECT_EQ(copy->expire_year, 2026);
    EXPECT_EQ(copy->expire_month, 12);
    EXPECT_EQ(copy->expire_day, 12);
    EXPECT_FALSE(copy->password);
    EXPECT_FALSE(copy->last_update_text);
    EXPECT_EQ(copy->group_type_name, "Normal User Group");
    EXPECT_FALSE(copy->old_name);
    ASSERT_TRUE(copy->user);
    const user_type &u = *copy->user;
    // -1 marks an unset id or day count in a new record.
    EXPECT_EQ(u.uid, -1);
    EXPECT_EQ(u.gid, -1);
    EXPECT_FALSE(u.name || u.full_name || u.home_directory || u.shell || u.primary_group);
    EXPECT_TRUE(u.groups.empty());
    // Today's day number, taken from the test clock.
    EXPECT_EQ(u.last_update, 20799);
    EXPECT_EQ(u.may_update_days, -1);
    EXPECT_EQ(u.must_update_days, -1);
    EXPECT_EQ(u.warning_expire_days, -1);
    EXPECT_EQ(u.passwd_expire_days, -1);
    EXPECT_EQ(u.account_disable_date, -1);
    EXPECT_EQ(u.account_lock, 0);
    EXPECT_EQ(u.has_passwd, 0);
}

TEST_F(EditorTypes, CopyOfAnExistingUser)
{
    user_ptr source = sample_user();
    user_editor_ptr copy = user_editor_type_new(source.get());
    // From the source: an existing uid counts as entered manually, no new private group is made,
    // and membership of "root" makes is_administrator 1.
    EXPECT_EQ(copy->manually_uid, 1);
    EXPECT_EQ(copy->enable_expire, 1);
    EXPECT_EQ(copy->enable_passwd_expire, 1);
    EXPECT_EQ(copy->auto_group, 0);
    EXPECT_EQ(copy->is_administrator, 1);
    EXPECT_EQ(copy->expire_year, 2027);
    EXPECT_EQ(copy->expire_month, 7);
    EXPECT_EQ(copy->expire_day, 1);
    // has_passwd makes the password field a mask of eight asterisks rather than the stored value;
    // day 19000 is shown as 2022-01-08.
    EXPECT_EQ(copy->password, std::string("********"));
    EXPECT_EQ(copy->last_update_text, std::string("2022-01-08"));
    EXPECT_EQ(copy->group_type_name, "Normal User Group");
    EXPECT_EQ(copy->old_name, std::string("alice"));

    const user_type &u = *copy->user;
    EXPECT_NE(&u, source.get());
    EXPECT_EQ(u.uid, 1001);
    EXPECT_EQ(u.gid, 1001);
    EXPECT_EQ(u.name, std::string("alice"));
    EXPECT_EQ(u.full_name, std::string("Alice Liddell"));
    EXPECT_EQ(u.home_directory, std::string("/home/alice"));
    EXPECT_EQ(u.shell, std::string("/bin/bash"));
    EXPECT_EQ(u.primary_group, std::string("alice"));
    EXPECT_EQ(names_of(u.groups), (std::vector<std::string>{"users", "root", "audio"}));
    EXPECT_EQ(u.last_update, 19000);
    EXPECT_EQ(u.may_update_days, 1);
    EXPECT_EQ(u.must_update_days, 90);
    EXPECT_EQ(u.warning_expire_days, 7);
    EXPECT_EQ(u.passwd_expire_days, 14);
    EXPECT_EQ(u.account_disable_date, 21000);
    EXPECT_EQ(u.account_lock, 1);
    EXPECT_EQ(u.has_passwd, 1);

    // The working record shares nothing with the source.
    copy->user->groups.remove("root");
    copy->user->name->assign("bob");
    EXPECT_TRUE(source->groups.contains("root"));
    EXPECT_EQ(source->name, std::string("alice"));
}

TEST_F(EditorTypes, CopyWithNothingSetKeepsTodayAndLeavesOptionsOff)
{
    user_ptr source = user_type_new();
    source->name = "nobody";
    source->last_update = -1;
    // has_passwd is 0 here, so no masked password is set; last_update -1 is still formatted as a
    // day, 1969-12-31, not treated as unset.
    user_editor_ptr copy = user_editor_type_new(source.get());
    EXPECT_EQ(copy->manually_uid, 1);
    EXPECT_FALSE(copy->password);
    EXPECT_EQ(copy->last_update_text, std::string("1969-12-31"));
    EXPECT_FALSE(copy->user->full_name);
    EXPECT_FALSE(copy->user->primary_group);
    EXPECT_TRUE(copy->user->groups.empty());
}

TEST_F(EditorTypes, DerivedOptionsAtTheirBoundaries)
{
    struct row {
        int32_t may_update_days, must_update_days, account_disable_date;
        int enable_passwd_expire, enable_expire, year, month, day;
    };
    // The rows show enable_passwd_expire set only for may_update_days above 0 and enable_expire
    // for any account_disable_date of 0 or more, whose date then fills the expiry fields; with -1
    // the fields fall back to today.
    const row rows[] = {
        {0, 90, 0, 0, 1, 1970, 1, 1},     // expired on day 0, not "no expiry"
        {-1, -1, -1, 0, 0, 2026, 12, 12},
        {1, -1, 1, 1, 1, 1970, 1, 2},
        {5, 5, 20799, 1, 1, 2026, 12, 12},
    };
    for (const row &r : rows) {
        user_ptr source = user_type_new();
        source->name = "u";
        source->may_update_days = r.may_update_days;
        source->must_update_days = r.must_update_days;
        source->account_disable_date = r.account_disable_date;
        user_editor_ptr copy = user_editor_type_new(source.get());
        SCOPED_TRACE(testing::Message() << r.may_update_days << " " << r.account_disable_date);
        EXPECT_EQ(copy->enable_passwd_expire, r.enable_passwd_expire);
        EXPECT_EQ(copy->enable_expire, r.enable_expire);
        EXPECT_EQ(copy->expire_year, r.year);
        EXPECT_EQ(copy->expire_month, r.month);
        EXPECT_EQ(copy->expire_day, r.day);
    }
}

TEST_F(EditorTypes, AdministratorOnlyForTheExactNameRoot)
{
    // Case, prefix, suffix and trailing blank each break the match, so none of these groups makes
    // an administrator.
    for (const char *group : {"rootx", "Root", "xroot", "root "}) {
        user_ptr source = user_type_new();
        insert_group_to_user(source.get(), group);
        EXPECT_EQ(user_editor_type_new(source.get())->is_administrator, 0) << group;
    }
}

TEST_F(EditorTypes, LastUpdateTextAroundTheEpoch)
{
    // Day numbers are shown as dates on either side of the epoch, including the fixed today.
    const std::pair<int32_t, const char *> rows[] = {{0, "1970-01-01"}, {-1, "1969-12-31"}, {20799, "2026-12-12"}};
    for (const auto &[day, text] : rows) {
        user_ptr source = user_type_new();
        source->last_update = day;
        EXPECT_EQ(user_editor_type_new(source.get())->last_update_text, std::string(text));
    }
}

TEST_F(EditorTypes, GroupCopies)
{
    // A new group has gid -1, no name and no members, and its gid is not marked as entered
    // manually.
    group_editor_ptr fresh = group_editor_type_new(nullptr);
    EXPECT_FALSE(fresh->old_name);
    EXPECT_EQ(fresh->manually_gid, 0);
    ASSERT_TRUE(fresh->group);
    EXPECT_EQ(fresh->group->gid, -1);
    EXPECT_FALSE(fresh->group->name);
    EXPECT_TRUE(fresh->group->users.empty());

    group_ptr source = group_type_new();
    source->gid = 100;
    source->name = "users";
    for (const char *m : {"carol", "alice", "bob"}) insert_user_to_group(source.get(), m);
    group_editor_ptr copy = group_editor_type_new(source.get());
    EXPECT_EQ(copy->manually_gid, 1);
    EXPECT_EQ(copy->old_name, std::string("users"));
    EXPECT_EQ(copy->group->gid, 100);
    EXPECT_EQ(copy->group->name, std::string("users"));
    // Members keep their insertion order, not sorted order, and the copy's list is separate from
    // the source's.
    EXPECT_EQ(names_of(copy->group->users), (std::vector<std::string>{"carol", "alice", "bob"}));
    copy->group->users.remove("alice");
    EXPECT_TRUE(source->users.contains("alice"));
}

}  // namespace
