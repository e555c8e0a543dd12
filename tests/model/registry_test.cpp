/*
 * Tests the global users_list and groups_list registries, whose lookups by name or id return the
 * first match in list order. The small tests show that rule holding through renames, id changes,
 * replace, take, appends made during a loop, and user_free_resource. check_against_walk drives a
 * registry with random operations and compares every indexed lookup against a linear walk of the
 * expected order. The fixture empties both global lists before and after each test, so no state
 * leaks from one test into the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/registry.h"

namespace {

class Registry : public testing::Test {
protected:
    // Both lists are global, so each test must start from empty.
    void SetUp() override { user_free_resource(); }
    void TearDown() override { user_free_resource(); }

    // A null name leaves the record unnamed. append takes ownership and returns a pointer to the
    // record now held in the list.
    static user_type *add_user(const char *name, account_id uid)
    {
        user_ptr u = user_type_new();
        if (name) u->name = name;
        u->uid = uid;
        return users_list.append(std::move(u));
    }

    static group_type *add_group(const char *name, account_id gid)
    {
        group_ptr g = group_type_new();
        if (name) g->name = name;
        g->gid = gid;
        return groups_list.append(std::move(g));
    }

    // Snapshots the list's iteration order as pointers.
    static std::vector<user_type *> user_order() { return {users_list.begin(), users_list.end()}; }
};

TEST_F(Registry, LookupsReturnTheFirstMatchInListOrder)
{
    // The unnamed user has uid -1; it is found by id but never by name.
    user_type *nameless = add_user(nullptr, -1);
    user_type *first = add_user("alice", 1000);
    user_type *second = add_user("alice", 1001);
    user_type *other = add_user("bob", 1000);

    EXPECT_EQ(get_user("alice"), first);
    EXPECT_EQ(get_user("bob"), other);
    EXPECT_EQ(get_user("Alice"), nullptr);
    EXPECT_EQ(get_user(nullptr), nullptr);  // even though a record has no name
    // The string is second's, yet the result is first, because matching is by value and the
    // earlier record wins.
    EXPECT_EQ(get_user(second->name->c_str()), first);
    EXPECT_EQ(get_user_by_uid(1000), first);
    EXPECT_EQ(get_user_by_uid(1001), second);
    // The id -1 is looked up like any other value.
    EXPECT_EQ(get_user_by_uid(-1), nameless);
    EXPECT_EQ(get_user_by_uid(7), nullptr);
    EXPECT_EQ(user_order(), (std::vector<user_type *>{nameless, first, second, other}));

    group_type *g1 = add_group("users", 100);
    group_type *g2 = add_group("users", 101);
    group_type *g3 = add_group("staff", 100);
    EXPECT_EQ(get_group("users"), g1);
    EXPECT_EQ(get_group("staff"), g3);
    EXPECT_EQ(get_group(nullptr), nullptr);
    EXPECT_EQ(get_group_by_gid(100), g1);
    EXPECT_EQ(get_group_by_gid(101), g2);
    EXPECT_EQ(get_group_by_gid(-1), nullptr);
}

TEST_F(Registry, RenamesAndIdChangesMoveTheFirstMatch)
{
    user_type *a = add_user("alice", 10);
    user_type *b = add_user("alice", 10);

    // Renaming a away from "alice" makes b the first "alice".
    users_list.set_name(a, std::string("carol"));
    EXPECT_EQ(get_user("alice"), b);
    EXPECT_EQ(get_user("carol"), a);
    users_list.set_name(a, std::string("alice"));  // back in front of b
    EXPECT_EQ(get_user("alice"), a);
    EXPECT_EQ(get_user("carol"), nullptr);
    // Clearing a's name makes b the only "alice".
    users_list.set_name(a, std::nullopt);
    EXPECT_EQ(get_user("alice"), b);

    users_list.set_id(a, 20);
    // After a moves to 20, b is the only record left with uid 10.
    EXPECT_EQ(get_user_by_uid(10), b);
    EXPECT_EQ(get_user_by_uid(20), a);
    users_list.set_id(b, 20);
    EXPECT_EQ(get_user_by_uid(20), a);  // a stays nearer the head
    EXPECT_EQ(get_user_by_uid(10), nullptr);
}

TEST_F(Registry, ReplaceKeepsThePlaceAndTakeLetsTheNextMatchThrough)
{
    user_type *a = add_user("alice", 10);
    user_type *b = add_user("alice", 11);
    user_type *c = add_user("carol", 12);

    user_ptr fresh = user_type_new();
    fresh->name = "alice";
    fresh->uid = 13;
    user_type *f = fresh.get();
    // replace hands back ownership of the old record and puts the new one in the same position.
    user_ptr old = users_list.replace(a, std::move(fresh));
    EXPECT_EQ(old.get(), a);
    EXPECT_EQ(user_order(), (std::vector<user_type *>{f, b, c}));
    EXPECT_EQ(get_user("alice"), f);
    // Uid 10 belonged only to a, which has left the list.
    EXPECT_EQ(get_user_by_uid(10), nullptr);
    EXPECT_EQ(get_user_by_uid(13), f);

    user_ptr renamed = user_type_new();
    renamed->name = "dave";
    renamed->uid = 11;
    user_type *r = renamed.get();
    users_list.replace(f, std::move(renamed));
    // f's replacement is no longer named "alice", so b becomes the first "alice".
    EXPECT_EQ(get_user("alice"), b);
    EXPECT_EQ(get_user("dave"), r);
    EXPECT_EQ(get_user_by_uid(11), r);  // r holds f's place, ahead of b

    // take returns ownership and removes the record from both name and id lookups.
    user_ptr taken = users_list.take(r);
    EXPECT_FALSE(users_list.holds(r));
    EXPECT_EQ(get_user("dave"), nullptr);
    EXPECT_EQ(get_user_by_uid(11), b);
    user_type *back = users_list.append(std::move(taken));  // now behind b and c
    EXPECT_EQ(user_order(), (std::vector<user_type *>{b, c, back}));
    // b is now ahead of back, so b wins uid 11.
    EXPECT_EQ(get_user_by_uid(11), b);
    EXPECT_EQ(get_user("dave"), back);
}

TEST_F(Registry, LoopsSurviveAppendsAndTakesOnTheWay)
{
    user_type *a = add_user("alice", 1);
    user_type *b = add_user("bob", 2);
    user_type *c = add_user("carol", 3);
    std::vector<user_type *> seen;
    user_type *d = nullptr;
    // Taking b before the loop reaches it means b is skipped; the record appended during the loop
    // is still visited.
    for (user_type *u : users_list) {
        seen.push_back(u);
        if (u == a) users_list.take(b);          // not reached any more
        if (u == c) d = add_user("dave", 4);     // reached at the end
    }
    EXPECT_EQ(seen, (std::vector<user_type *>{a, c, d}));
    EXPECT_EQ(users_list.size(), 3u);
    EXPECT_EQ(*std::prev(users_list.end()), d);
    EXPECT_EQ(*--std::prev(users_list.end()), c);  // over the place b left

    user_ptr stranger = user_type_new();
    // holds checks whether this very record is in the list, not whether a record with its id is.
    stranger->uid = 1;  // a's id, yet not held
    EXPECT_FALSE(users_list.holds(stranger.get()));
    // Taking a record the list does not hold throws std::out_of_range.
    EXPECT_THROW(users_list.take(stranger.get()), std::out_of_range);

    // Taking every record leaves begin equal to end; appending afterwards works as on a fresh
    // list.
    for (user_type *u : std::vector<user_type *>{a, c, d}) users_list.take(u);
    EXPECT_TRUE(users_list.empty());
    EXPECT_EQ(users_list.begin(), users_list.end());
    user_type *e = add_user("erin", 5);
    EXPECT_EQ(user_order(), (std::vector<user_type *>{e}));
    EXPECT_EQ(get_user_by_uid(5), e);
}

TEST_F(Registry, FreeResourceEmptiesBothLists)
{
    user_free_resource();  // on an empty registry
    EXPECT_TRUE(users_list.empty());
    add_user("alice", 1);
    add_group("users", 100);
    // A single call empties both lists and their lookups.
    user_free_resource();
    EXPECT_TRUE(users_list.empty());
    EXPECT_TRUE(groups_list.empty());
    EXPECT_EQ(get_user("alice"), nullptr);
    EXPECT_EQ(get_user_by_uid(1), nullptr);
    EXPECT_EQ(get_group("users"), nullptr);
    EXPECT_EQ(get_group_by_gid(100), nullptr);
}

// The indexed lookups against a walk from the head, over random appends,
// replacements, removals, renames and id changes with many duplicates.
template <class Record>
void check_against_walk(record_registry<Record> &registry, unsigned seed, int keys, int steps)
{
    // The first name is long and the rest are a letter plus a number: for example, i = 27 gives
    // 'b' and "1", so "b1"; with keys = 5 the names are the long one, "b0", "c0", "d0" and "e0".
    std::vector<std::string> names = {"long-name-that-is-not-inline"};
    for (int i = 1; i < keys; ++i) names.push_back(std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i / 26));
    std::vector<const char *> pool;
    for (const std::string &n : names) pool.push_back(n.c_str());
    // Ids sharing their low bits, ids of 2^31 and more, and ids whose low
    // 32 bits are another's: -1 and 4294967295, 7 and 2^32 + 7.
    std::vector<account_id> ids = {-1, 4294967295, 4294967294, 2147483648, 3000000000, 7, (account_id{1} << 32) + 7};
    // Odd i stay as they are and even i are multiplied by 1024: i = 2 gives 2048 and i = 3 gives
    // 3.
    for (int i = 1; i < keys; ++i) ids.push_back(i % 2 ? i : i * 1024);
    std::mt19937 random(seed);
    // One draw in pool.size() + 1 gives no name at all.
    auto pick_name = [&]() -> nullable_string {
        std::size_t i = random() % (pool.size() + 1);
        return i == pool.size() ? nullable_string() : nullable_string(pool[i]);
    };
    auto make = [&]() {
        auto r = std::make_unique<Record>();
        r->name = pick_name();
        assign_record_id(*r, ids[random() % ids.size()]);
        return r;
    };
    std::vector<Record *> walk;  // the expected list order
    for (int step = 0; step < steps; ++step) {
        // An empty walk always appends. Ops 0 and 1 both append, so appends are twice as likely as
        // each other op.
        const unsigned op = walk.empty() ? 0 : random() % 7;
        const std::size_t at = walk.empty() ? 0 : random() % walk.size();
        switch (op) {
        case 0: case 1: walk.push_back(registry.append(make())); break;
        // The walk swaps in the new pointer at the same index, matching replace keeping the
        // position.
        case 2: { auto r = make(); Record *raw = r.get(); registry.replace(walk[at], std::move(r)); walk[at] = raw; break; }
        case 3: registry.take(walk[at]); walk.erase(walk.begin() + at); break;
        case 4: registry.set_name(walk[at], pick_name()); break;
        case 5: registry.set_id(walk[at], ids[random() % ids.size()]); break;
        case 6: {  // several at once, as loading appends
            typename record_registry<Record>::batch batch;
            // Batches hold up to 299 records in long runs and up to 7 in short ones.
            for (std::size_t n = random() % (keys > 10 ? 300 : 8); n > 0; --n) {
                auto r = make();
                walk.push_back(r.get());
                batch.push_back(std::move(r));
            }
            registry.append_all(std::move(batch));
            break;
        }
        }
        if (keys > 10 && step % 200 != 0) continue;  // long runs: check now and then
        // The registry's iteration order must equal the walk exactly.
        ASSERT_EQ((std::vector<Record *>{registry.begin(), registry.end()}), walk);
        // The first record of each name and id, as a walk from the head finds it.
        std::map<std::string, Record *> first_by_name;
        std::map<account_id, Record *> first_by_id;
        std::size_t named = 0;
        for (Record *r : walk) {
            if (r->name) {
                // try_emplace keeps the earliest record for each key, which is the one a walk from
                // the head would find.
                first_by_name.try_emplace(*r->name, r);
                ++named;
            }
            first_by_id.try_emplace(record_id(*r), r);
        }
        // Records sharing a name make named exceed the distinct count: for example, "b0", "b0" and
        // "c0" give 3 against 2, so names_shared must be true.
        ASSERT_EQ(registry.names_shared(), named > first_by_name.size()) << "step " << step;
        for (const char *name : pool) {
            auto first = first_by_name.find(name);
            ASSERT_EQ(registry.find_name(name), first == first_by_name.end() ? nullptr : first->second)
                << "step " << step << " name " << name;
        }
        for (account_id id : ids) {
            auto first = first_by_id.find(id);
            ASSERT_EQ(registry.find_id(id), first == first_by_id.end() ? nullptr : first->second)
                << "step " << step << " id " << id;
        }
        // The batch lookup gives what one lookup at a time gives.
        std::vector<uint32_t> places(ids.size());
        // The batch call writes a place per id, with no_place where nothing matches.
        registry.find_id_places(ids, places.data());
        for (std::size_t i = 0; i < ids.size(); ++i)
            ASSERT_EQ(places[i] == registry.no_place ? nullptr : registry.at_place(places[i]), registry.find_id(ids[i]));
        // Every record the walk expects must still be held.
        for (Record *r : walk) ASSERT_TRUE(registry.holds(r));
    }
}

TEST_F(Registry, IndexedLookupsAgreeWithAWalkFromTheHead)
{
    check_against_walk(users_list, 1, 5, 5000);
    check_against_walk(groups_list, 2, 5, 5000);
    // This empties both global lists, so the later runs on users_list and groups_list start empty,
    // as each fresh walk expects.
    user_free_resource();
    // Many keys: the indexes grow, and removals shift long probe runs.
    check_against_walk(users_list, 3, 5000, 20000);
    // Records numbered afresh every 40 appends keep their order and matches.
    record_registry<group_type> renumbered(40);
    // A separate registry built with 40, so the renumbering described above happens during this
    // run.
    check_against_walk(renumbered, 4, 5, 5000);
    check_against_walk(groups_list, 4, 5000, 20000);
}

}  // namespace
