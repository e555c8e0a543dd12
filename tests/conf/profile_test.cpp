// set_value, get_value and destroy_profile on a caller's table and on a
// profile made by create_profile.
#include "conf/conf.h"
#include "tests/conf/conf_test_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(conf_table, set_value_stores_copies_and_destroy_releases_only_those)
{
    char own_value[] = "the caller's own";
    char name[] = "name", gid[] = "gid", home[] = "home", shell[] = "shell";
    conf_pair table[] = {{name, nullptr}, {gid, nullptr}, {home, own_value}, {shell, nullptr},
                         {nullptr, nullptr}};

    char buffer[32];
    std::strcpy(buffer, "alice");
    set_value(table, "name", buffer);
    std::strcpy(buffer, "100");  // callers reuse their buffer at once
    set_value(table, "gid", buffer);
    std::strcpy(buffer, "changed");
    EXPECT_STREQ(get_value(table, "name"), "alice");
    EXPECT_STREQ(get_value(table, "gid"), "100");
    EXPECT_NE(table[0].value, buffer);

    set_value(table, "name", "bob");  // replaces (the old copy is released)
    EXPECT_STREQ(get_value(table, "name"), "bob");
    set_value(table, "name", get_value(table, "name"));  // value taken from the entry itself
    EXPECT_STREQ(get_value(table, "name"), "bob");
    set_value(table, "shell", "/bin/sh");
    set_value(table, "shell", nullptr);
    EXPECT_EQ(table[3].value, nullptr);

    set_value(table, "unknown", "x");  // ignored: no entry is added or changed
    EXPECT_EQ(get_value(table, "unknown"), nullptr);
    EXPECT_EQ(table[4].key, nullptr);
    EXPECT_EQ(table[4].value, nullptr);

    destroy_profile(table);
    EXPECT_EQ(table[0].value, nullptr);
    EXPECT_EQ(table[1].value, nullptr);
    EXPECT_EQ(table[2].value, own_value);  // not set_value's: left alone
    EXPECT_STREQ(table[0].key, "name");
    EXPECT_STREQ(own_value, "the caller's own");

    // The table is reusable for the next command.
    set_value(table, "home", "/home/carol");
    EXPECT_STREQ(get_value(table, "home"), "/home/carol");
    destroy_profile(table);
    EXPECT_EQ(table[2].value, nullptr);
}

TEST(conf_table, lookups_take_the_first_equal_key_and_tolerate_null)
{
    char a[] = "uid", b[] = "uid";
    conf_pair table[] = {{a, nullptr}, {b, nullptr}, {nullptr, nullptr}};
    set_value(table, "uid", "1000");
    EXPECT_STREQ(table[0].value, "1000");
    EXPECT_EQ(table[1].value, nullptr);
    EXPECT_STREQ(get_value(table, "uid"), "1000");

    EXPECT_EQ(get_value(table, nullptr), nullptr);
    EXPECT_EQ(get_value(nullptr, "uid"), nullptr);
    set_value(nullptr, "uid", "1");
    set_value(table, nullptr, "1");
    destroy_profile(nullptr);
    destroy_profile(table);
    EXPECT_EQ(table[0].value, nullptr);
}

TEST(conf_profile, profile_from_a_command_answers_lookups_and_accepts_set_value)
{
    conf_test_dir dir;
    dir.write("cmd.sh", "#!/bin/sh\nprintf 'name\\0alice\\0uid\\0%s\\0shell\\0\\0' 1000\n", 0755);
    conf_pair *profile = create_profile((dir.file("cmd.sh") + " read-users").c_str());
    ASSERT_NE(profile, nullptr);
    EXPECT_STREQ(get_value(profile, "name"), "alice");
    EXPECT_STREQ(get_value(profile, "uid"), "1000");
    EXPECT_STREQ(get_value(profile, "shell"), "");
    EXPECT_EQ(get_value(profile, "home"), nullptr);
    EXPECT_STREQ(profile[0].key, "name");
    EXPECT_EQ(profile[3].key, nullptr);

    set_value(profile, "uid", "2000");
    set_value(profile, "home", "/home/alice");  // not in the profile: ignored
    EXPECT_STREQ(get_value(profile, "uid"), "2000");
    EXPECT_STREQ(profile[1].value, "2000");
    EXPECT_EQ(get_value(profile, "home"), nullptr);
    destroy_profile(profile);  // the whole profile, the set value included
}

}  // namespace
