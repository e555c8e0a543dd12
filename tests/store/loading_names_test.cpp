// The name table the linking looks names up in, against a plain search,
// with names whose hashes are the same.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/loading_names.h"

namespace {

// Two different names with the same hash, found by trying names in turn.
std::pair<std::string, std::string> names_sharing_a_hash(const std::string &prefix)
{
    std::unordered_map<uint32_t, std::string> seen;
    for (int i = 0;; ++i) {
        std::string name = prefix + std::to_string(i);
        const auto [at, added] = seen.emplace(place_by_name::hash_of(name), name);
        if (!added) return {at->second, name};
    }
}

// The first place with name, or none.
uint32_t first_place(const std::vector<std::optional<std::string>> &places, std::string_view name)
{
    for (std::size_t place = 0; place < places.size(); ++place)
        if (places[place] && *places[place] == name) return static_cast<uint32_t>(place);
    return place_by_name::none;
}

TEST(PlaceByName, FindsTheFirstPlaceOfEachNameAsAPlainSearchWould)
{
    const auto [shared, sharing] = names_sharing_a_hash("user");
    const auto [kept, absent] = names_sharing_a_hash("grp");
    ASSERT_EQ(place_by_name::hash_of(shared), place_by_name::hash_of(sharing));
    ASSERT_EQ(place_by_name::hash_of(kept), place_by_name::hash_of(absent));

    // A name held twice, an empty name, places without a name, and names
    // that share their hash with a name held before or with one not held.
    const std::vector<std::optional<std::string>> places = {
        "alice", std::nullopt, shared, "bob", "", "alice", sharing, kept, std::nullopt, sharing, "a-long-name-of-forty-characters-or-more!",
    };
    names_by_place names;
    for (const auto &name : places) names.push_back(name);
    const place_by_name table(names);

    for (std::size_t place = 0; place < places.size(); ++place)
        EXPECT_EQ(table.first_of_name(place), places[place] && first_place(places, *places[place]) == place) << place;

    std::vector<std::string> queries = {"alice", shared, sharing, "bob", "", kept, absent, "carol", "a-long-name-of-forty-characters-or-more!", "alic"};
    // Enough lookups for the batched search to run ahead of itself.
    for (int i = 0; i < 3; ++i) queries.insert(queries.end(), queries.begin(), queries.begin() + 10);
    const std::vector<std::string_view> views(queries.begin(), queries.end());
    std::vector<uint32_t> found(views.size());
    table.find(views, found.data());
    for (std::size_t i = 0; i < views.size(); ++i) {
        EXPECT_EQ(found[i], first_place(places, views[i])) << views[i];
        EXPECT_EQ(table.find(views[i]), first_place(places, views[i])) << views[i];
    }
}

}  // namespace
