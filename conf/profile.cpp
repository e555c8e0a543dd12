// Profiles read from a command's output, and the key/value tables callers
// fill with set_value.
#include "conf/command_runner.h"
#include "conf/conf.h"
#include "conf/wire_format.h"

#include <glib.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// A profile made by create_profile.  Keys and values point into the
// command's output, which keeps the NUL after each of them; values replaced
// by set_value are tracked in stored_values below.
struct profile {
    std::string raw;
    std::vector<conf_pair> pairs;
    std::unordered_map<std::string_view, std::size_t> index;  // key -> first pair
};

conf_read_hook read_hook = nullptr;
void *read_hook_data = nullptr;

// Profiles owned by the library, by the address of their first pair.
std::unordered_map<const conf_pair *, std::unique_ptr<profile>> &profiles()
{
    static std::unordered_map<const conf_pair *, std::unique_ptr<profile>> all;
    return all;
}

// Every value that set_value stored and that is not released yet; only these
// are ever freed, so a caller's table may hold values of its own as well.
std::unordered_set<char *> &stored_values()
{
    static std::unordered_set<char *> all;
    return all;
}

profile *find_profile(const conf_pair *pairs)
{
    auto it = profiles().find(pairs);
    return it == profiles().end() ? nullptr : it->second.get();
}

bool is_end(const conf_pair &p)
{
    return !p.key && !p.value;
}

void release_value(conf_pair &p)
{
    if (p.value && stored_values().erase(p.value)) {
        g_free(p.value);
        p.value = nullptr;
    }
}

conf_pair *register_profile(std::unique_ptr<profile> p)
{
    conf_pair *pairs = p->pairs.data();
    profiles().emplace(pairs, std::move(p));
    return pairs;
}

std::unique_ptr<profile> profile_from_output(std::string output)
{
    auto p = std::make_unique<profile>();
    p->raw = std::move(output);
    // Decoded only now that raw sits at its final address.
    auto entries = conf::decode_entries(p->raw);
    if (entries) {
        p->pairs.reserve(entries->size() + 1);
        p->index.reserve(entries->size());
        for (const auto &e : *entries) {
            p->index.emplace(e.key, p->pairs.size());
            p->pairs.push_back({const_cast<char *>(e.key.data()), const_cast<char *>(e.value.data())});
        }
    } else {
        g_debug("command output is not a list of key/value entries; read as empty");
    }
    p->pairs.push_back({nullptr, nullptr});
    return p;
}

}  // namespace

extern "C" conf_pair *create_profile(const char *command_line)
{
    if (read_hook) {
        const char *output = nullptr;
        std::size_t length = 0;
        const int status = read_hook(command_line, &output, &length, read_hook_data);
        std::string out = status == 0 && output ? std::string(output, length) : std::string();
        return register_profile(profile_from_output(std::move(out)));
    }
    conf::command_result result = conf::run_command(command_line, {});
    if (!result.succeeded()) {
        g_debug("%s: %s", command_line ? command_line : "(null)",
                !result.own_failure.empty() ? result.own_failure.c_str()
                : result.signal             ? "killed by a signal"
                                            : "exited with a failure status");
        result.out.clear();
    }
    return register_profile(profile_from_output(std::move(result.out)));
}

extern "C" const char *get_value(conf_pair *table, const char *key)
{
    if (!table || !key)
        return nullptr;
    if (profile *p = find_profile(table)) {
        auto it = p->index.find(key);
        return it == p->index.end() ? nullptr : p->pairs[it->second].value;
    }
    for (conf_pair *p = table; !is_end(*p); ++p)
        if (p->key && std::strcmp(p->key, key) == 0)
            return p->value;
    return nullptr;
}

extern "C" void set_value(conf_pair *table, const char *key, const char *value)
{
    if (!table || !key)
        return;
    conf_pair *entry = nullptr;
    if (profile *p = find_profile(table)) {
        auto it = p->index.find(key);
        if (it != p->index.end())
            entry = &p->pairs[it->second];
    } else {
        for (conf_pair *p = table; !is_end(*p) && !entry; ++p)
            if (p->key && std::strcmp(p->key, key) == 0)
                entry = p;
    }
    if (!entry)
        return;
    // Copied before the old value goes, in case value points into it.
    char *copy = g_strdup(value);
    release_value(*entry);
    entry->value = copy;
    if (copy)
        stored_values().insert(copy);
}

extern "C" void destroy_profile(conf_pair *table)
{
    if (!table)
        return;
    auto it = profiles().find(table);
    if (it != profiles().end()) {
        for (conf_pair &p : it->second->pairs)
            release_value(p);
        profiles().erase(it);
        return;
    }
    for (conf_pair *p = table; !is_end(*p); ++p)
        release_value(*p);
}

extern "C" void conf_set_read_hook(conf_read_hook hook, void *user_data)
{
    read_hook = hook;
    read_hook_data = hook ? user_data : nullptr;
}
