// Loading every account into the registry.
#pragma once

// Replaces the whole registry: from the system's databases when the real
// user id is 0, else from the account script's read commands.
void load_users_groups();
void load_users_groups_from_system();
void load_users_groups_from_script();
