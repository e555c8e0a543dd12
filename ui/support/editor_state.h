// State the windows share while an editor is open.
#pragma once

#include "model/editor_types.h"

extern user_editor_ptr current_editor_user;    // the open user editor's working copy
extern group_editor_ptr current_editor_group;  // the open group editor's working copy
extern int update_result;                      // 1: last editor update applied, 0: not
extern int is_disable_group_name_changed;      // 1 while the group editor refills itself

// After an editor closed: the memory its lists and working copy held (tens
// of megabytes at 100,000 accounts) goes back to the system, not only to
// the allocator's free lists.
void give_back_freed_memory();
