/*
 * Defines the editors' shared state and hands freed heap memory back to the system.
 */
#include "ui/support/editor_state.h"

#include <malloc.h>

user_editor_ptr current_editor_user;
group_editor_ptr current_editor_group;
int update_result = 0;
int is_disable_group_name_changed = 0;

void give_back_freed_memory()
{
    malloc_trim(0);
}
