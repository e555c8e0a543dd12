// A command's output read as a profile: the profile holds exactly the
// entries the wire format gives (none for garbage), lookups find the first
// of equal keys and nothing else, and set_value and destroy_profile work on
// it without leaking.
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    output = std::string_view(reinterpret_cast<const char *>(data), size);
    conf_set_read_hook(answer, nullptr);
    conf_pair *profile = create_profile("/fuzz read-users");
    conf_set_read_hook(nullptr, nullptr);
    FUZZ_CHECK(profile);

    const auto entries = conf::decode_entries(output);
    std::size_t count = 0;
    while (profile[count].key || profile[count].value) ++count;
    FUZZ_CHECK(count == (entries ? entries->size() : 0));

    std::unordered_map<std::string_view, std::string_view> first;
    for (std::size_t i = 0; i < count; ++i) {
        const conf::wire_entry &e = (*entries)[i];
        // Each key and value is a C string of exactly the entry's bytes.
        FUZZ_CHECK(!e.key.empty());
        FUZZ_CHECK(std::string_view(profile[i].key) == e.key);
        FUZZ_CHECK(std::string_view(profile[i].value) == e.value);
        first.emplace(e.key, e.value);
    }
    for (const auto &[key, value] : first) {
        const std::string k(key);
        const char *found = get_value(profile, k.c_str());
        FUZZ_CHECK(found && std::string_view(found) == value);
        // A longer key that no entry has is not found.
        const std::string longer = k + "\x01";
        if (!first.count(longer)) FUZZ_CHECK(get_value(profile, longer.c_str()) == nullptr);
    }
    FUZZ_CHECK(get_value(profile, "") == nullptr);
    FUZZ_CHECK(get_value(profile, nullptr) == nullptr);

    // A value replaced with set_value, also by a copy of itself, is read back
    // and released with the profile.
    if (count > 0) {
        const std::string k(profile[0].key);
        set_value(profile, k.c_str(), get_value(profile, k.c_str()));
        FUZZ_CHECK(std::string_view(get_value(profile, k.c_str())) == first.at(k));
        set_value(profile, k.c_str(), "replaced");
        FUZZ_CHECK(std::strcmp(get_value(profile, k.c_str()), "replaced") == 0);
    }
    destroy_profile(profile);
    return 0;
}
