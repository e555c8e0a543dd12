// Ids the system chooses for new accounts: one more than the largest id in
// 500..8190, or 500; and the ids the account files can hold.
#include "model/registry.h"

#include "conf/i18n.h"
#include "store/writing.h"
#include "store/writing_detail.h"

namespace {

constexpr account_id first_free_id = 500;
constexpr account_id last_counted_id = 8190;

template <class Registry>
account_id next_free_id(const Registry &registry)
{
    account_id largest = first_free_id - 1;
    for (const auto *record : registry) {
        account_id id = record_id(*record);
        if (id > largest && id <= last_counted_id) largest = id;
    }
    return largest + 1;
}

}  // namespace

account_id next_free_uid()
{
    return next_free_id(users_list);
}

account_id next_free_gid()
{
    return next_free_id(groups_list);
}

std::optional<std::string> account_id_problem(account_id id, const char *kind)
{
    if (is_valid_account_id(id)) return std::nullopt;
    const bool user = std::string_view(kind) == "User";
    return text_format(user ? _("User ID %lld is not valid: it must be a number from 0 to %lld.")
                            : _("Group ID %lld is not valid: it must be a number from 0 to %lld."),
                       static_cast<long long>(id), static_cast<long long>(max_account_id));
}
