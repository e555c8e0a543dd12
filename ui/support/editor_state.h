// State the windows share while an editor is open.
#pragma once

#include "model/editor_types.h"

extern user_editor_ptr current_editor_user;    // the open user editor's working copy
extern group_editor_ptr current_editor_group;  // the open group editor's working copy
extern int update_result;                      // 1: last editor update applied, 0: not
extern int is_disable_group_name_changed;      // 1 while the group editor refills itself
