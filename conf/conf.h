/*
 * Configuration library: profiles read from a command's output, key/value
 * tables handed to a command, the modal message and progress window, and the
 * single-instance check.
 *
 * Commands
 * --------
 * A command line is "<program path> <command word>": it is split at the first
 * blank and executed directly (execv with argv {path, word}), never through a
 * shell, so nothing of a value can ever be evaluated.  Every command runs with
 * a bounded time; a command that overruns it is killed and counts as failed.
 *
 * Wire format (the command's stdout when reading, its stdin when writing)
 * ----------------------------------------------------------------------
 * A sequence of entries, each entry being
 *
 *     key NUL value NUL
 *
 * Keys are non-empty.  A value is any sequence of bytes other than NUL, which
 * is every value a C string can hold: newlines, quotes, "$(...)", "=", ","
 * and bytes that are not UTF-8 travel unchanged.  A table entry whose value
 * is NULL (a key that was never set) is not sent; the command treats an
 * absent key as unset.  Output that does not end on a complete entry is
 * garbage and reads as an empty profile.  In bash:
 *
 *     while IFS= read -r -d '' key && IFS= read -r -d '' value; do ...; done
 *     printf '%s\0%s\0' "$key" "$value"
 *
 * Tables and profiles
 * -------------------
 * Both are arrays of conf_pair ended by a {NULL, NULL} pair.  A table is
 * built by the caller (keys are the caller's, values are set with set_value);
 * a profile is made by create_profile and owned by the library.
 */
#ifndef USER_APPLET_CONF_CONF_H
#define USER_APPLET_CONF_CONF_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct conf_pair {
    char *key;
    char *value;
} conf_pair;

/* Runs the command and returns its key/value output as a profile.  Never
 * NULL: a command that cannot start, fails, times out or prints garbage
 * gives an empty profile (only the end pair). */
conf_pair *create_profile(const char *command_line);

/* The value stored under key, or NULL.  The string belongs to the profile.
 * Lookups in a profile made by create_profile are hashed, not walked. */
const char *get_value(conf_pair *profile, const char *key);

/* On a profile from create_profile: releases it whole.  On a caller's table:
 * releases only the values stored by set_value (and resets them to NULL),
 * not the keys or the array. */
void destroy_profile(conf_pair *profile);

/* Stores a copy of value (NULL allowed) in the entry whose key is key,
 * releasing the earlier value.  A key the table does not hold is ignored. */
void set_value(conf_pair *table, const char *key, const char *value);

/* Hands the table to the command on its stdin and waits for it.  Returns 0
 * when the command exited with status 0, non-zero otherwise.  flag is 1 for
 * update commands and 0 for deletions; both send every set entry. */
int write_profile(conf_pair *table, const char *command_line, int flag);

/* Why the last write_profile failed: the command's stderr reduced to one
 * line (or a reason of the library's own: cannot start, timed out, killed by
 * a signal).  "" after a success.  Valid until the next write_profile. */
const char *conf_last_failure_reason(void);

/* Work function of a progress window. */
typedef int (*conf_work_fn)(void *data);

/* Modal window.  mode 0: message window with title, message and an OK
 * button; returns when it is dismissed by OK, Escape or closing.  mode 1:
 * progress window with title, message and a pulsing bar, drawn before work
 * runs; calls work(data) once, destroys the window and returns work's
 * result (0 without a work function).  flag is accepted as given (always 1).
 * GTK must be initialised. */
int waitingResult(const char *title, const char *message, int mode, int flag,
                  conf_work_fn work, void *data);

/* While a progress window's work runs: shows message in place of the
 * window's own (NULL: its own again) and moves the bar.  Does nothing when
 * no progress window is on screen.  The window observer sees every new
 * message. */
void conf_progress_message(const char *message);

/* Non-zero when another live process holds the instance lock at path, zero
 * when this process now holds it (for the rest of its life).  For root the
 * directory of path is made (mode 0700) when missing and must be a real
 * directory of root's that others cannot write to; the file is opened
 * without following symbolic links and must be owned by root.  A directory
 * or file that cannot be used safely counts as another instance.  A process
 * that is not root creates nothing; a file it cannot reach counts as none. */
int chech_proc(const char *path);

/* Test seams ---------------------------------------------------------------
 * Observer of every window waitingResult shows, called once the window is
 * on screen (mode 0: before waiting for the answer; mode 1: before the work
 * runs, and again for each new message of conf_progress_message).  The
 * observer may dismiss a message window with conf_dismiss_window(window).  NULL restores the default. */
typedef void (*conf_window_observer)(const char *title, const char *message,
                                     int mode, void *window, void *user_data);
void conf_set_window_observer(conf_window_observer observer, void *user_data);
void conf_dismiss_window(void *window);

/* Time limit of a command, in seconds (default 600). */
void conf_set_command_timeout(int seconds);

/* Replaces running the command in write_profile: the hook receives the
 * command line, the table as handed over (NULL values included) and the flag,
 * and returns the status write_profile reports; a non-zero status takes
 * reason (may be NULL) as the failure reason.  NULL restores running. */
typedef int (*conf_write_hook)(const char *command_line, const conf_pair *table,
                               int flag, const char **reason, void *user_data);
void conf_set_write_hook(conf_write_hook hook, void *user_data);

/* Replaces running the command in create_profile: the hook receives the
 * command line and returns the status the command would have had (0:
 * success), its stdout in *output and *length.  The bytes stay the hook's;
 * the profile keeps a copy.  NULL restores running. */
typedef int (*conf_read_hook)(const char *command_line, const char **output, size_t *length,
                              void *user_data);
void conf_set_read_hook(conf_read_hook hook, void *user_data);

#ifdef __cplusplus
}
#endif

#endif
