// The account script and its command lines.
#pragma once

// Must contain no blank: record_plan_step takes everything after the first blank of a command line
// as the command word, and plan_step_command_line rebuilds the line from this path.
inline constexpr const char *account_script_path = "/etc/X11/XFce/KestoAddons/KestoUser.sh";

// Each line is the script path, one blank and a command word; a journalled step keeps only the
// word.
inline constexpr const char *cmd_read_users = "/etc/X11/XFce/KestoAddons/KestoUser.sh read-users";
inline constexpr const char *cmd_read_usershadow = "/etc/X11/XFce/KestoAddons/KestoUser.sh read-usershadow";
inline constexpr const char *cmd_read_groups = "/etc/X11/XFce/KestoAddons/KestoUser.sh read-groups";
inline constexpr const char *cmd_update_users = "/etc/X11/XFce/KestoAddons/KestoUser.sh update-users";
inline constexpr const char *cmd_update_groups = "/etc/X11/XFce/KestoAddons/KestoUser.sh update-groups";
inline constexpr const char *cmd_delete_users = "/etc/X11/XFce/KestoAddons/KestoUser.sh delete-users";
inline constexpr const char *cmd_delete_groups = "/etc/X11/XFce/KestoAddons/KestoUser.sh delete-groups";
