// A caller's table, filled with set_value, encoded for a command and read
// back: the bytes decode to exactly the set entries with a key, in order,
// and the profile read from them finds for each key the first value the
// table set.  destroy_profile then releases every value set_value stored and
// nothing else.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conf/conf.h"
#include "conf/wire_format.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string_view output;

int answer(const char *, const char **out, size_t *length, void *)
{
    *out = output.data();
    *length = output.size();
    return 0;
}

// What a table entry should hold: the caller's own value, one stored by
// set_value, or none.
struct expected_entry {
    std::string key;
    std::optional<std::string> value;
    bool own = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::input_reader in(data, size);
    const std::size_t count = in.byte() % 24;
    // Keys and the caller's own values live here; C strings end at a NUL.
    std::vector<std::unique_ptr<char[]>> strings;
    auto c_string = [&strings](const std::string &s) {
        strings.push_back(std::make_unique<char[]>(s.size() + 1));
        std::memcpy(strings.back().get(), s.data(), s.size() + 1);
        return strings.back().get();
    };
    std::vector<conf_pair> table;
    std::vector<expected_entry> expected;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t shape = in.byte();
        // A pair without a key still continues the table when it has a value.
        char *key = (shape & 7) == 0 ? nullptr : c_string(in.string());
        char *value = (shape & 8) ? c_string(in.string()) : nullptr;
        if (!key && !value) value = c_string("");
        table.push_back({key, value});
        expected.push_back({key ? key : "", value ? std::optional<std::string>(value) : std::nullopt,
                            value != nullptr});
        if (!key) expected.back().key = std::string("\0", 1);  // matches no lookup
    }
    table.push_back({nullptr, nullptr});

    // set_value on the first entry of a key, with a value, NULL, or a value
    // taken from the table itself.
    while (!in.done()) {
        const uint8_t op = in.byte();
        std::string key = count && (op & 1) ? expected[op % count].key : in.string();
        key = key.c_str();  // what the C string holds
        const char *value = nullptr;
        std::string text;
        if ((op & 6) == 2) {
            text = in.string();
            value = text.c_str();
        } else if ((op & 6) == 4) {
            value = get_value(table.data(), key.c_str());
        }
        const std::optional<std::string> stored = value ? std::optional<std::string>(value) : std::nullopt;
        set_value(table.data(), key.c_str(), value);
        for (expected_entry &e : expected)
            if (e.key == key) {
                e.value = stored;
                e.own = false;
                break;
            }
    }

    std::vector<const expected_entry *> sent;
    for (const expected_entry &e : expected)
        if (e.value && !e.key.empty() && e.key[0] != '\0') sent.push_back(&e);
    const std::string bytes = conf::encode_table(table.data());
    const auto entries = conf::decode_entries(bytes);
    FUZZ_CHECK(entries && entries->size() == sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        FUZZ_CHECK((*entries)[i].key == sent[i]->key);
        FUZZ_CHECK((*entries)[i].value == *sent[i]->value);
    }

    output = bytes;
    conf_set_read_hook(answer, nullptr);
    conf_pair *profile = create_profile("/fuzz read-back");
    conf_set_read_hook(nullptr, nullptr);
    for (const expected_entry *e : sent) {
        const expected_entry *first = nullptr;
        for (const expected_entry *f : sent)
            if (f->key == e->key) { first = f; break; }
        const char *found = get_value(profile, e->key.c_str());
        FUZZ_CHECK(found && *first->value == found);
    }
    destroy_profile(profile);

    destroy_profile(table.data());
    for (std::size_t i = 0; i < count; ++i) {
        if (expected[i].own) FUZZ_CHECK(table[i].value && *expected[i].value == table[i].value);
        else FUZZ_CHECK(table[i].value == nullptr);
    }
    return 0;
}
