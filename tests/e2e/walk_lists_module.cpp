// A GTK module for the walk: loaded into the real user_applet through
// GTK_MODULES, it writes the rows of the "User Management" lists to the file
// named by UA_WALK_LISTS each time the process receives SIGUSR1, so that the
// walk can compare what the window shows with the account databases.
//   U <tab> name <tab> uid <tab> full name <tab> primary group
//   G <tab> name <tab> gid
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

GtkWidget *find_named(GtkWidget *widget, const char *name)
{
    if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) return widget;
    GtkWidget *found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList *c = children; c && !found; c = c->next)
            found = find_named(GTK_WIDGET(c->data), name);
        g_list_free(children);
    }
    return found;
}

void add_rows(std::string &out, const char *tag, GtkWidget *clist)
{
    if (!clist) return;
    GtkCList *list = GTK_CLIST(clist);
    for (int r = 0; r < list->rows; ++r) {
        out += tag;
        for (int c = 0; c < list->columns; ++c) {
            gchar *text = nullptr;
            gtk_clist_get_text(list, r, c, &text);
            out += '\t';
            out += text ? text : "";
        }
        out += '\n';
    }
}

gboolean dump_lists(gpointer)
{
    const char *path = g_getenv("UA_WALK_LISTS");
    if (!path) return TRUE;
    std::string out;
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *t = toplevels; t; t = t->next) {
        GtkWidget *window = GTK_WIDGET(t->data);
        if (g_strcmp0(gtk_widget_get_name(window), "user_settings_dialog") != 0) continue;
        add_rows(out, "U", find_named(window, "user_clist"));
        add_rows(out, "G", find_named(window, "group_clist"));
    }
    g_list_free(toplevels);
    // Written whole, then renamed: the walk never reads half a file.
    const std::string partial = std::string(path) + ".partial";
    if (g_file_set_contents(partial.c_str(), out.data(), gssize(out.size()), nullptr))
        std::rename(partial.c_str(), path);
    return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint *, gchar ***)
{
    g_unix_signal_add(SIGUSR1, dump_lists, nullptr);
}
