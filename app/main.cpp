// user_applet: start-up, main loop and the end of the program.
#include <gtk/gtk.h>
#include <libintl.h>
#include <unistd.h>

#include <cstdlib>

#include <optional>
#include <string>

#include "conf/conf.h"
#include "conf/i18n.h"
#include "conf/i18n.h"
#include "store/change_sending.h"
#include "store/loading.h"
#include "ui/main_window/main_window.h"

namespace {

// In a directory only root may enter, so no other user can hold it.
const char *const instance_file = "/run/user_applet/instance";

int run_complete_interrupted_change(void *told)
{
    *static_cast<std::optional<std::string> *>(told) = complete_interrupted_change();
    return 0;
}

// <prefix>/share/locale for <prefix>/sbin/user_applet, whatever the prefix
// the installation was given.
std::string locale_dir()
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "/usr/share/locale";
    std::string path(exe, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + USER_APPLET_LOCALE_FROM_BINARY;
}

int run_load_users_groups(void *)
{
    load_users_groups();
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // GLib's slice allocator (GLib before 2.76) keeps every freed slice in
    // caches of its own: the rows of an editor's lists, tens of megabytes at
    // 100,000 accounts, would stay resident after it closed.  With plain
    // malloc they go back to the system.  GLib reads G_SLICE before main
    // runs, hence the one exec; when it fails the program goes on as it is.
    if (!getenv("G_SLICE")) {
        setenv("G_SLICE", "always-malloc", 1);
        execv("/proc/self/exe", argv);
    }

    // The catalogs installed with the program, found from where it is.
    bindtextdomain("user_applet", locale_dir().c_str());
    bind_textdomain_codeset("user_applet", "UTF-8");
    textdomain("user_applet");

    gtk_set_locale();
    gtk_init(&argc, &argv);

    // Another instance already runs: leave quietly.
    if (chech_proc(instance_file))
        return 0;

    if (getuid() != 0) {
        waitingResult(_("Verify user"),
                      _("The current user has no right to execute the applet, Please login with root or an "
                        "authorized user"),
                      0, 1, nullptr, nullptr);
        return 0;
    }

    // A change that an earlier run did not see to its end is completed
    // before anything is read.
    if (has_interrupted_change()) {
        std::optional<std::string> told;
        waitingResult(_("Complete interrupted change"), _("Completing an interrupted change, Please Wait ..."), 1, 1,
                      run_complete_interrupted_change, &told);
        if (told) waitingResult(_("Interrupted change"), told->c_str(), 0, 1, nullptr, nullptr);
    }

    waitingResult(_("Load users/groups"), _("Loading user and group properties, Please Wait ..."), 1, 1,
                  run_load_users_groups, nullptr);

    user_main_dialog = create_user_settings_dialog();
    update_users_display(user_main_dialog);
    g_signal_connect(user_main_dialog, "response", G_CALLBACK(cb_user_settings_dialog_response), nullptr);
    gtk_window_set_position(GTK_WINDOW(user_main_dialog), GTK_WIN_POS_CENTER);
    gtk_widget_show(user_main_dialog);
    gtk_grab_add(user_main_dialog);

    gtk_main();
    return 0;
}
