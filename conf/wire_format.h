// The wire format of conf.h: a sequence of "key NUL value NUL" entries.
#pragma once

#include "conf/conf.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace conf {

// The table's entries with a non-empty key and a non-NULL value, in order.
std::string encode_table(const conf_pair *table);

struct wire_entry {
    std::string_view key;
    std::string_view value;
};

// Splits data into its entries; the views point into data, each followed by
// its NUL terminator there.  Empty data gives no entries; data that does not
// end on a complete entry, or has an empty key, gives nullopt.
std::optional<std::vector<wire_entry>> decode_entries(std::string_view data);

}  // namespace conf
