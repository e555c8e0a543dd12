// Loading from the account script's three read commands, whose outputs are
// the input's three sections (read-users, read-usershadow, read-groups,
// split by lines "%%"): any output loads, the registry's users and groups
// are linked, and nothing leaks.
#include <cstring>
#include <string>
#include <vector>

#include "conf/conf.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    outputs = fuzz::sections(data, size, 3);
    conf_set_read_hook(answer, nullptr);
    load_users_groups_from_script();
    conf_set_read_hook(nullptr, nullptr);
    fuzz::check_linked_registry();
    user_free_resource();
    return 0;
}
