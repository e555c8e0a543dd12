// Loading from the account script's three read commands, whose outputs are
// the input's three sections (read-users, read-usershadow, read-groups,
// split by lines "%%"): any output loads, every account the outputs name
// is a record, the registry's users and groups are linked, and nothing
// leaks.
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "conf/conf.h"
#include "conf/wire_format.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/registry_checks.h"
#include "model/registry.h"
#include "store/account_script.h"
#include "store/loading.h"

namespace {

std::vector<std::string> outputs;

int answer(const char *command_line, const char **out, size_t *length, void *)
{
    const char *const commands[] = {cmd_read_users, cmd_read_usershadow, cmd_read_groups};
    for (std::size_t i = 0; i < 3; ++i)
        if (std::strcmp(command_line, commands[i]) == 0) {
            *out = outputs[i].data();
            *length = outputs[i].size();
            return 0;
        }
    FUZZ_CHECK(!"a read command of the account script");
    return 1;
}

// The accounts a read command's output names: the values of
// <prefix>_0_account, <prefix>_1_account, ... up to the first that is
// missing or empty (the first of equal keys counts).
std::vector<std::string> named_accounts(const std::string &output, const char *prefix)
{
    std::vector<std::string> names;
    const auto entries = conf::decode_entries(output);
    if (!entries) return names;
    std::unordered_map<std::string_view, std::string_view> first;
    for (const conf::wire_entry &e : *entries) first.emplace(e.key, e.value);
    for (std::size_t i = 0;; ++i) {
        const auto it = first.find(std::string(prefix) + "_" + std::to_string(i) + "_account");
        if (it == first.end() || it->second.empty()) break;
        names.emplace_back(it->second);
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    outputs = fuzz::sections(data, size, 3);
    conf_set_read_hook(answer, nullptr);
    load_users_groups_from_script();
    conf_set_read_hook(nullptr, nullptr);

    // Every account read-users and read-groups name is a record, in order.
    const std::vector<std::string> users = named_accounts(outputs[0], "user");
    const std::vector<std::string> groups = named_accounts(outputs[2], "group");
    FUZZ_CHECK(users_list.size() == users.size());
    FUZZ_CHECK(groups_list.size() == groups.size());
    std::size_t i = 0;
    for (const user_type *u : users_list) FUZZ_CHECK(u->name == users[i++]);
    i = 0;
    for (const group_type *g : groups_list) FUZZ_CHECK(g->name == groups[i++]);
    fuzz::check_linked_registry();
    user_free_resource();
    return 0;
}
