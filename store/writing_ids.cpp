// Ids the system chooses for new accounts: one more than the largest id in
// 500..8190, or 500.
#include "model/registry.h"
#include "store/writing.h"

namespace {

constexpr int32_t first_free_id = 500;
constexpr int32_t last_counted_id = 8190;

template <class Registry>
int next_free_id(const Registry &registry)
{
    int32_t largest = first_free_id - 1;
    for (const auto *record : registry) {
        int32_t id = record_id(*record);
        if (id > largest && id <= last_counted_id) largest = id;
    }
    return largest + 1;
}

}  // namespace

int next_free_uid()
{
    return next_free_id(users_list);
}

int next_free_gid()
{
    return next_free_id(groups_list);
}
