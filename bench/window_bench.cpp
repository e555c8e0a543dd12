// Times the windows on the loaded registry, side by side with a bare GtkCList
// of the same accounts:
//
//   window_bench N
//
// Run inside the sandbox with the databases of generate_accounts N installed
// in /etc (bench/run.sh windows does both), on an X display (DISPLAY, or a
// private Xvfb).  Each line gives the wall-clock time of one action, the
// resident size after it and, for an editor, the resident size once it is
// closed again:
//
//   N=<users> action=<name> ms=<time> rss_mb=<after> [closed_rss_mb=<after closing>]
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/display_timing.h"
#include "model/registry.h"
#include "store/loading.h"
#include "ui/group_editor/group_editor.h"
#include "ui/main_window/main_window.h"
#include "ui/support/clist_find.h"
#include "ui/support/editor_state.h"
#include "ui/support/widget_lookup.h"

namespace {

int users_n = 0;

double rss_mb()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024.0) / 1024.0;
}

void pump()
{
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Until the X server has answered everything sent so far: the window is on
// the screen, not only queued.
void settle()
{
    pump();
    gdk_flush();
    pump();
}

double timed(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    settle();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void line(const char *action, double ms, double closed_rss = -1)
{
    std::printf("N=%d action=%s ms=%.1f rss_mb=%.1f", users_n, action, ms, rss_mb());
    if (closed_rss >= 0) std::printf(" closed_rss_mb=%.1f", closed_rss);
    std::printf("\n");
    std::fflush(stdout);
}

GtkWidget *visible_toplevel(const char *name)
{
    GtkWidget *found = nullptr;
    GList *all = gtk_window_list_toplevels();
    for (GList *t = all; t; t = t->next)
        if (gtk_widget_get_visible(GTK_WIDGET(t->data)) &&
            std::strcmp(gtk_widget_get_name(GTK_WIDGET(t->data)), name) == 0)
            found = GTK_WIDGET(t->data);
    g_list_free(all);
    return found;
}

// A window with one plain GtkCList per list of the main window, filled the
// simplest way, shown: what any GTK 2 program listing the accounts pays.
double bare_lists_ms()
{
    const double ms = timed([] {
        GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_widget_set_name(window, "bare");
        GtkWidget *box = gtk_hbox_new(TRUE, 0);
        gtk_container_add(GTK_CONTAINER(window), box);
        GtkWidget *users = gtk_clist_new(4), *groups = gtk_clist_new(2);
        for (GtkWidget *list : {users, groups}) {
            GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_container_add(GTK_CONTAINER(scrolled), list);
            gtk_box_pack_start(GTK_BOX(box), scrolled, TRUE, TRUE, 0);
        }
        gtk_clist_freeze(GTK_CLIST(users));
        for (const user_type *u : users_list) {
            std::string uid = std::to_string(u->uid);
            const gchar *row[4] = {u->name ? u->name->c_str() : "", uid.c_str(),
                                   u->full_name ? u->full_name->c_str() : "",
                                   u->primary_group ? u->primary_group->c_str() : ""};
            gtk_clist_append(GTK_CLIST(users), const_cast<gchar **>(row));
        }
        gtk_clist_thaw(GTK_CLIST(users));
        gtk_clist_freeze(GTK_CLIST(groups));
        for (const group_type *g : groups_list) {
            std::string gid = std::to_string(g->gid);
            const gchar *row[2] = {g->name ? g->name->c_str() : "", gid.c_str()};
            gtk_clist_append(GTK_CLIST(groups), const_cast<gchar **>(row));
        }
        gtk_clist_thaw(GTK_CLIST(groups));
        gtk_window_set_default_size(GTK_WINDOW(window), 600, 400);
        gtk_widget_show_all(window);
    });
    return ms;
}

void select_one(GtkWidget *window, const char *list, const char *name)
{
    GtkCList *clist = GTK_CLIST(user_lookup_widget(window, list));
    gtk_clist_unselect_all(clist);
    for (int row = 0; row < clist->rows; ++row) {
        gchar *text = nullptr;
        if (gtk_clist_get_text(clist, row, 0, &text) && text && std::strcmp(text, name) == 0) {
            gtk_clist_select_row(clist, row, 0);
            return;
        }
    }
}

// Opens an editor with its button, then closes it with Cancel; prints both.
void editor_round(GtkWidget *window, const char *action, const char *button, const char *dialog_name,
                  const char *cancel)
{
    GtkWidget *dialog = nullptr;
    const double open_ms = timed([&] {
        gtk_button_clicked(GTK_BUTTON(user_lookup_widget(window, button)));
        dialog = visible_toplevel(dialog_name);
    });
    const double open_rss = rss_mb();
    if (!dialog) {
        std::fprintf(stderr, "window_bench: %s opened no %s\n", action, dialog_name);
        std::exit(1);
    }
    timed([&] { gtk_button_clicked(GTK_BUTTON(user_lookup_widget(dialog, cancel))); });
    const double closed = rss_mb();
    std::printf("N=%d action=%s ms=%.1f rss_mb=%.1f closed_rss_mb=%.1f\n", users_n, action, open_ms,
                open_rss, closed);
    std::fflush(stdout);
}

// The group editor's name drop-down popped up with its arrow button: every
// group becomes an item of a GtkList.
void popup_round(GtkWidget *window)
{
    gtk_button_clicked(GTK_BUTTON(user_lookup_widget(window, "group_modify_button")));
    GtkWidget *dialog = visible_toplevel("group_edit_dialog");
    settle();
    GtkCombo *combo = GTK_COMBO(user_lookup_widget(dialog, "group_name_combo"));
    const double ms = timed([&] { gtk_test_widget_click(combo->button, 1, GdkModifierType(0)); });
    const double open_rss = rss_mb();
    if (!gtk_widget_get_visible(combo->popwin)) {
        std::fprintf(stderr, "window_bench: the name list did not pop up\n");
        std::exit(1);
    }
    timed([&] { gtk_test_widget_click(combo->button, 1, GdkModifierType(0)); });
    timed([&] { gtk_button_clicked(GTK_BUTTON(user_lookup_widget(dialog, "group_edit_cancel_button"))); });
    std::printf("N=%d action=group_editor_name_popup ms=%.1f rss_mb=%.1f closed_rss_mb=%.1f\n", users_n, ms,
                open_rss, rss_mb());
    std::fflush(stdout);
}

void select_all_round(GtkWidget *window, const char *action, const char *list, int page)
{
    gtk_notebook_set_current_page(GTK_NOTEBOOK(user_lookup_widget(window, "user_group_notebook")), page);
    settle();
    GtkWidget *clist = user_lookup_widget(window, list);
    gtk_widget_grab_focus(clist);
    settle();
    // Ctrl+/ is GtkCList's own key for selecting every row.
    const double ms = timed([&] { gtk_test_widget_send_key(clist, GDK_slash, GDK_CONTROL_MASK); });
    const int selected = static_cast<int>(g_list_length(GTK_CLIST(clist)->selection));
    if (selected != GTK_CLIST(clist)->rows) {
        std::fprintf(stderr, "window_bench: %s selected %d of %d rows\n", action, selected,
                     GTK_CLIST(clist)->rows);
        std::exit(1);
    }
    line(action, ms);
    // Ctrl+\ unselects every row.
    const double none_ms = timed([&] { gtk_test_widget_send_key(clist, GDK_backslash, GDK_CONTROL_MASK); });
    if (GTK_CLIST(clist)->selection) {
        std::fprintf(stderr, "window_bench: %s left rows selected\n", action);
        std::exit(1);
    }
    line((std::string("un") + action).c_str(), none_ms);
}

const char *middle_user()
{
    auto it = users_list.begin();
    std::advance(it, users_n / 2);
    return (*it)->name->c_str();
}

// Type-to-find in the users list, each keystroke of a name far down the
// list timed.  The first one builds the index of names, as after a refill
// while the list has the focus; the others look it up.
void find_round(GtkWidget *window)
{
    gtk_notebook_set_current_page(GTK_NOTEBOOK(user_lookup_widget(window, "user_group_notebook")), 1);
    settle();
    GtkWidget *clist = user_lookup_widget(window, "user_clist");
    gtk_widget_grab_focus(clist);
    settle();
    forget_clist_names(GTK_CLIST(clist));
    auto it = users_list.begin();
    std::advance(it, users_n - 1);
    const std::string name = *(*it)->name;
    std::vector<double> times;
    for (char c : name)
        times.push_back(timed([&] {
            gtk_test_widget_send_key(clist, gdk_unicode_to_keyval(static_cast<guchar>(c)), GdkModifierType(0));
        }));
    line("find_first_keystroke_with_index_build", times.front());
    line("find_slowest_later_keystroke", *std::max_element(times.begin() + 1, times.end()));
    gchar *text = nullptr;
    GtkCList *list = GTK_CLIST(clist);
    if (!list->selection ||
        !gtk_clist_get_text(list, GPOINTER_TO_INT(list->selection->data), 0, &text) || name != text) {
        std::fprintf(stderr, "window_bench: typing %s found %s\n", name.c_str(), text ? text : "nothing");
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s N\n", argv[0]);
        return 2;
    }
    // As user_applet runs itself (see app/main.cpp).
    if (!std::getenv("G_SLICE")) {
        setenv("G_SLICE", "always-malloc", 1);
        execv("/proc/self/exe", argv);
    }
    users_n = std::atoi(argv[1]);
    median_display_ms(1);  // opens the display (a private Xvfb if need be)
    malloc_trim(0);
    line("gtk_ready", 0);

    load_users_groups();
    if (users_list.size() != static_cast<std::size_t>(users_n)) {
        std::fprintf(stderr, "window_bench: the registry does not hold %d users\n", users_n);
        return 1;
    }
    line("loaded", 0);

    const double bare_before = rss_mb();
    const double bare_ms = bare_lists_ms();
    line("bare_clist_shown", bare_ms);
    const double bare_rss = rss_mb() - bare_before;
    gtk_widget_destroy(visible_toplevel("bare"));
    settle();
    malloc_trim(0);
    std::printf("N=%d action=bare_clist_cost rss_mb=%.1f\n", users_n, bare_rss);

    GtkWidget *window = nullptr;
    const double start_ms = timed([&] {
        window = create_user_settings_dialog();
        user_main_dialog = window;
        update_users_display(window);
        gtk_widget_show(window);
    });
    line("main_window_shown", start_ms);

    select_one(window, "user_clist", middle_user());
    editor_round(window, "user_editor_modify", "user_modify_button", "user_editor_dialog",
                 "user_edit_cancel_button");
    editor_round(window, "user_editor_add", "user_add_button", "user_editor_dialog",
                 "user_edit_cancel_button");
    select_one(window, "group_clist", "everyone");
    editor_round(window, "group_editor_modify_everyone", "group_modify_button", "group_edit_dialog",
                 "group_edit_cancel_button");
    select_one(window, "group_clist", middle_user());
    editor_round(window, "group_editor_modify_private", "group_modify_button", "group_edit_dialog",
                 "group_edit_cancel_button");
    // Mapping one GdkWindow per item makes the popup superlinear: minutes
    // at 120,000 groups.  Timed where it ends.
    if (groups_list.size() <= 20000) popup_round(window);
    editor_round(window, "group_editor_add", "group_add_button", "group_edit_dialog",
                 "group_edit_cancel_button");
    select_all_round(window, "select_all_users", "user_clist", 1);
    select_all_round(window, "select_all_groups", "group_clist", 2);
    find_round(window);
    line("after_every_window", 0);
    return 0;
}
