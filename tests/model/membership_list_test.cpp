/*
 * Checks membership_list, an ordered list of names in which insert moves an existing name to the
 * end, remove drops it, and null or empty names are ignored. Small cases pin down that order,
 * byte-exact matching, arguments that point into the list itself, copy and move behaviour, and the
 * comma-joined text. Long randomized runs compare the list after every change against a plain
 * vector that applies the same rule. That covers lists with and without reserved room, batch
 * inserts and lists that grow and shrink repeatedly. The last test covers the helpers that edit a
 * user's groups and a group's users.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/membership_list.h"
#include "model/records.h"

namespace {

// Builds the strings from the list's iterator range, so every comparison below checks the order
// the list iterates in.
std::vector<std::string> names_of(const membership_list &list)
{
    return {list.begin(), list.end()};
}

// Names go through insert one by one, so a name repeated in the initializer ends up only once, at
// its last position.
membership_list list_of(std::initializer_list<const char *> names)
{
    membership_list list;
    for (const char *n : names) list.insert(n);
    return list;
}

using names = std::vector<std::string>;

TEST(MembershipList, InsertAppendsAndMovesAnExistingNameToTheEnd)
{
    // Trace: {users, audio} plus users gives {audio, users}; then video gives {audio, users,
    // video}, and audio moves to the end, giving {users, video, audio}.
    membership_list list = list_of({"users", "audio"});
    list.insert("users");
    EXPECT_EQ(names_of(list), (names{"audio", "users"}));
    list.insert("video");
    list.insert("audio");
    EXPECT_EQ(names_of(list), (names{"users", "video", "audio"}));
    // Size 3 confirms that moving a name never leaves a second copy behind.
    EXPECT_EQ(list.size(), 3u);
}

TEST(MembershipList, NullAndEmptyNamesAreIgnored)
{
    membership_list list = list_of({"a", "b"});
    list.insert(nullptr);
    list.insert("");
    list.remove(nullptr);
    list.remove("");
    EXPECT_EQ(names_of(list), (names{"a", "b"}));
    EXPECT_FALSE(list.contains(""));
    // The view is three bytes long, so contains must compare the whole length and not stop at the
    // NUL as if the name were "a".
    EXPECT_FALSE(list.contains(std::string_view("a\0b", 3)));  // no name holds a NUL
}

TEST(MembershipList, RemoveTakesOutOnlyThatNameAndIgnoresAbsentOnes)
{
    membership_list empty;
    // Removing from an empty list is a no-op and leaves it empty.
    empty.remove("a");
    EXPECT_TRUE(empty.empty());

    membership_list list = list_of({"a", "b", "c"});
    list.remove("x");
    list.remove("B");  // names compare as exact bytes
    EXPECT_EQ(names_of(list), (names{"a", "b", "c"}));
    list.remove("b");
    EXPECT_EQ(names_of(list), (names{"a", "c"}));
    EXPECT_FALSE(list.contains("b"));
    // A second removal of the same name finds nothing and changes nothing.
    list.remove("b");
    EXPECT_EQ(names_of(list), (names{"a", "c"}));
}

TEST(MembershipList, AcceptsItsOwnEntryAsTheArgument)
{
    membership_list list = list_of({"a", "b", "c"});
    list.insert(list.begin()->c_str());  // the entry itself is dropped before the append
    EXPECT_EQ(names_of(list), (names{"b", "c", "a"}));
    // After the insert above, the first entry is "b"; removing it through its own storage turns
    // {b, c, a} into {c, a}.
    list.remove(list.begin()->c_str());
    EXPECT_EQ(names_of(list), (names{"c", "a"}));
    EXPECT_TRUE(list.contains("a"));
    EXPECT_FALSE(list.contains("b"));
}

TEST(MembershipList, CopiesAreIndependentAndKeepTheOrder)
{
    membership_list original = list_of({"x", "y", "z"});
    // The copy is changed and the original is not: {x, y, z} loses y, giving {x, z}, and then x
    // moves to the end, giving {z, x}.
    membership_list copy(original);
    copy.remove("y");
    copy.insert("x");
    EXPECT_EQ(names_of(original), (names{"x", "y", "z"}));
    EXPECT_EQ(names_of(copy), (names{"z", "x"}));

    membership_list assigned = list_of({"q"});
    // Assignment replaces the old contents entirely, so "q" is gone afterwards.
    assigned = original;
    EXPECT_EQ(names_of(assigned), (names{"x", "y", "z"}));
    EXPECT_TRUE(assigned.contains("y"));
    EXPECT_FALSE(assigned.contains("q"));

    // The moved-to list takes {z, x}; inserting z then moves it to the end, giving {x, z}.
    membership_list moved(std::move(copy));
    moved.insert("z");
    EXPECT_EQ(names_of(moved), (names{"x", "z"}));
    EXPECT_TRUE(moved.contains("x"));
}

TEST(MembershipList, JoinedWithCommas)
{
    // An empty list joins to an empty string, and a single name gets no comma.
    EXPECT_EQ(membership_list().joined(), "");
    EXPECT_EQ(list_of({"adm"}).joined(), "adm");
    EXPECT_EQ(list_of({"adm", "audio", "video"}).joined(), "adm,audio,video");
}

// The list against a plain vector that follows the documented steps literally:
// insert drops the first equal entry and appends; remove drops the first equal.
// Room reserved for many names gives even a short list an index for a while;
// it must behave the same.  Names of 254 to 300 characters cross the longest
// length that an entry keeps in its first byte.
TEST(MembershipList, AgreesWithALiteralListOverRandomOperations)
{
    // A fixed seed makes every run draw the same operations, so a reported failing step can be
    // reproduced.
    std::mt19937 random(20261212);
    // The empty name is in the pool on purpose; the model below skips it, just as the list ignores
    // it.
    std::vector<std::string> pool = {"a", "b", "c", "d", "e", "f", "g", "", "a-long-name-beyond-sso-size",
                                     std::string(254, 'k'), std::string(255, 'l'), std::string(300, 'm')};
    for (const bool reserved : {false, true}) {
        membership_list list;
        // Both passes must give identical results; only the second reserves room in advance.
        if (reserved) list.reserve(64, 4096);
        std::vector<std::string> literal;
        for (int step = 0; step < 20000; ++step) {
            const std::string &name = pool[random() % pool.size()];
            // About two steps in three insert and one in three removes.
            const bool insert = random() % 3 != 0;
            if (!name.empty()) {
                auto first = std::find(literal.begin(), literal.end(), name);
                if (first != literal.end()) literal.erase(first);
                if (insert) literal.push_back(name);
            }
            if (insert) list.insert(name.c_str()); else list.remove(name.c_str());
            // The whole order is compared after every single step, not just at the end.
            ASSERT_EQ(names_of(list), literal) << "step " << step;
            // Requiring a count of exactly one also checks that the model never holds a name
            // twice.
            for (const std::string &n : pool)
                ASSERT_EQ(list.contains(n), std::count(literal.begin(), literal.end(), n) == 1) << n;
        }
    }
}

// Inserting a batch at once ends as inserting its names one at a time, in
// lists with and without an index, with names repeated, moved and missing.
TEST(MembershipList, InsertAllEqualsInsertingOneAtATime)
{
    std::mt19937 random(13);
    std::vector<std::string> pool;
    // 400 short distinct names plus one 300-character name.
    for (int i = 0; i < 400; ++i) pool.push_back("member" + std::to_string(i));
    pool.push_back(std::string(300, 'x'));
    for (const bool reserved : {false, true}) {
        membership_list batched, single;
        // Only the batched list reserves room, so in the second pass a list with reserved room is
        // compared against one without.
        if (reserved) batched.reserve(1000, 12000);
        for (int round = 0; round < 40; ++round) {
            std::vector<const char *> batch;
            // Batch sizes run from 0 to 119, so empty batches also occur.
            for (std::size_t k = random() % 120; k > 0; --k) {
                const unsigned pick = random() % 50;
                // About one pick in 50 is null and one in 50 is empty. Pool names can repeat
                // within a batch, and the later occurrence must decide the final position, as with
                // sequential inserts.
                batch.push_back(pick == 0 ? nullptr : pick == 1 ? "" : pool[random() % pool.size()].c_str());
            }
            batched.insert_all(batch);
            for (const char *name : batch) single.insert(name);
            ASSERT_EQ(names_of(batched), names_of(single)) << "round " << round;
            // Every fifth round removes the same name from both lists before the next batch.
            if (round % 5 == 0) {  // holes in an indexed list
                const char *gone = pool[random() % pool.size()].c_str();
                batched.remove(gone);
                single.remove(gone);
            }
        }
        for (const std::string &n : pool) EXPECT_EQ(batched.contains(n), single.contains(n)) << n;
    }
}

// Long lists are kept differently from short ones; growing and shrinking a
// list across that boundary again and again must not change what it holds.
TEST(MembershipList, LongListsAgreeWithALiteralListWhileGrowingAndShrinking)
{
    std::mt19937 random(7);
    std::vector<std::string> pool;
    // Every 25th name is long: for example, i = 0 gives 250 'n's plus "0", and i = 125 gives 260
    // 'n's plus "125". The rest alternate between a short "m" prefix and a longer one.
    for (int i = 0; i < 150; ++i)
        pool.push_back(i % 25 == 0 ? std::string(250 + i / 25 * 2, 'n') + std::to_string(i)
                                   : (i % 3 ? "m" : "a-member-name-beyond-sso-") + std::to_string(i));
    membership_list list;
    std::vector<std::string> literal;
    for (int step = 0; step < 30000; ++step) {
        // Phases of 2500 steps alternate between growing and shrinking.
        const bool growing = (step / 2500) % 2 == 0;
        const std::string &name = pool[random() % pool.size()];
        // Growing phases insert with probability 16/20 and shrinking phases with only 1/20; the
        // rest of the steps remove.
        const bool insert = random() % 20 < (growing ? 16u : 1u);  // toward ~120 or ~8 names
        auto first = std::find(literal.begin(), literal.end(), name);
        if (first != literal.end()) literal.erase(first);
        if (insert) literal.push_back(name);
        if (insert) list.insert(name.c_str()); else list.remove(name.c_str());
        ASSERT_EQ(list.size(), literal.size()) << "step " << step;
        // The full checks cost a pass over the whole pool, so they run only every 97 steps; the
        // size is checked at every step.
        if (step % 97 == 0) {
            ASSERT_EQ(names_of(list), literal) << "step " << step;
            for (const std::string &n : pool)
                ASSERT_EQ(list.contains(n), std::find(literal.begin(), literal.end(), n) != literal.end()) << n;
            if (!literal.empty()) {
                // Stepping back from end must land on the most recently inserted name.
                ASSERT_EQ(*std::prev(list.end()), literal.back());
            }
            std::vector<std::string> backwards;
            // Walking backwards by decrementing from end must visit exactly the forward order
            // reversed.
            for (auto it = list.end(); it != list.begin();) backwards.emplace_back(*--it);
            ASSERT_TRUE(std::equal(backwards.rbegin(), backwards.rend(), literal.begin(), literal.end()));
        }
    }

    membership_list copy(list);
    membership_list moved(std::move(list));
    // The test expects the moved-from list to be empty; it is reused at the end of the test.
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(names_of(copy), literal);
    EXPECT_EQ(names_of(moved), literal);
    // Inserting every pool name makes moved hold all 150 names, whatever it held before.
    for (const std::string &n : pool) moved.insert(n.c_str());
    // Assigns onto a list that already holds names.
    copy = moved;
    EXPECT_EQ(names_of(copy), names_of(moved));
    EXPECT_EQ(copy.size(), pool.size());
    for (const std::string &n : pool) EXPECT_TRUE(copy.contains(n)) << n;
    // The moved-from list still accepts inserts and holds only the new name.
    list.insert("reused");
    EXPECT_EQ(names_of(list), (names{"reused"}));
}

TEST(MembershipList, RecordHelpersWorkOnTheRightListAndToleratesNullRecords)
{
    user_ptr user = user_type_new();
    group_ptr group = group_type_new();
    // Groups go into user->groups and users into group->users; the expectations below check each
    // helper edited the right list.
    insert_group_to_user(user.get(), "audio");
    insert_group_to_user(user.get(), "video");
    remove_group_from_user(user.get(), "audio");
    insert_user_to_group(group.get(), "alice");
    insert_user_to_group(group.get(), "bob");
    remove_user_from_group(group.get(), "bob");
    EXPECT_EQ(names_of(user->groups), (names{"video"}));
    EXPECT_EQ(names_of(group->users), (names{"alice"}));

    // With null records, these calls only need to return without failing.
    insert_group_to_user(nullptr, "audio");
    remove_group_from_user(nullptr, "audio");
    insert_user_to_group(nullptr, "alice");
    remove_user_from_group(nullptr, "alice");
}

}  // namespace
