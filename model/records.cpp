/*
 * Creates fresh user and group records, and adds or removes one name in a record's membership
 * list; each of the four membership calls does nothing when given a null record.
 */
#include "model/records.h"

#include "model/day_number.h"

user_ptr user_type_new()
{
    auto user = std::make_unique<user_type>();
    // Only the creation day is set here; every other field keeps the default declared in the
    // struct.
    user->last_update = today_day_number();
    return user;
}

group_ptr group_type_new()
{
    return std::make_unique<group_type>();
}

void insert_group_to_user(user_type *user, const char *group_name)
{
    if (user) user->groups.insert(group_name);
}

void remove_group_from_user(user_type *user, const char *group_name)
{
    if (user) user->groups.remove(group_name);
}

void insert_user_to_group(group_type *group, const char *user_name)
{
    if (group) group->users.insert(user_name);
}

void remove_user_from_group(group_type *group, const char *user_name)
{
    if (group) group->users.remove(user_name);
}
