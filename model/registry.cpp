/*
 * Holds the process-wide user and group registries and looks their records up by name or by id.
 * user_free_resource empties both and bumps a counter, so a value saved from registry_generation()
 * differs after every record is released.
 */
#include "model/registry.h"

record_registry<user_type> users_list;
record_registry<group_type> groups_list;

user_type *get_user(const char *name) { return users_list.find_name(name); }
user_type *get_user_by_uid(account_id uid) { return users_list.find_id(uid); }
group_type *get_group(const char *name) { return groups_list.find_name(name); }
group_type *get_group_by_gid(account_id gid) { return groups_list.find_id(gid); }

namespace {
unsigned generation = 0;
}

unsigned registry_generation() { return generation; }

void user_free_resource()
{
    ++generation;
    users_list.clear();
    groups_list.clear();
}
