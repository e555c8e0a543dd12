/*
 * Picks one loading path by the real user id, not the effective one.
 */
#include "store/loading.h"

#include <unistd.h>

void load_users_groups()
{
    if (getuid() == 0)
        load_users_groups_from_system();
    else
        load_users_groups_from_script();
}
