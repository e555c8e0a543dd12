/*
 * Converts a conf_pair table, ended by a pair whose key and value are both NULL, to a flat string
 * of NUL-terminated key and value entries, and splits such a string back into entries.
 * decode_entries returns views into its input, so that input must outlive them.
 */
#include "conf/wire_format.h"

#include <cstring>

namespace conf {

std::string encode_table(const conf_pair *table)
{
    std::string out;
    if (!table)
        return out;
    for (const conf_pair *p = table; p->key || p->value; ++p) {
        // Pairs with an empty key or no value are left out, because decode_entries rejects an
        // empty key and a NULL value has no bytes to send.
        if (!p->key || !*p->key || !p->value)
            continue;
        out.append(p->key, std::strlen(p->key) + 1);
        out.append(p->value, std::strlen(p->value) + 1);
    }
    return out;
}

std::optional<std::vector<wire_entry>> decode_entries(std::string_view data)
{
    std::vector<wire_entry> entries;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t key_end = data.find('\0', pos);
        if (key_end == std::string_view::npos || key_end == pos)
            return std::nullopt;
        std::size_t value_end = data.find('\0', key_end + 1);
        if (value_end == std::string_view::npos)
            return std::nullopt;
        entries.push_back({data.substr(pos, key_end - pos),
                           data.substr(key_end + 1, value_end - key_end - 1)});
        pos = value_end + 1;
    }
    return entries;
}

}  // namespace conf
