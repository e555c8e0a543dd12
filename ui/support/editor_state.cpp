#include "ui/support/editor_state.h"

user_editor_ptr current_editor_user;
group_editor_ptr current_editor_group;
int update_result = 0;
int is_disable_group_name_changed = 0;
