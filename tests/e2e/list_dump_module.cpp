// A GTK module for the end-to-end tests: loaded into the real user_applet
// through GTK_MODULES, it writes the rows of the "User Management" lists to
// the file named by UA_LIST_DUMP once that window is first on screen, and
// again each time the process receives SIGUSR1, so that a test can compare
// what the window shows with the account databases, and what a message
// window on screen says.  Lines:
//   U <tab> name <tab> uid <tab> full name <tab> primary group
//   G <tab> name <tab> gid
//   M <tab> title <tab> message (line breaks as blanks)
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

GtkWidget *find_named(GtkWidget *widget, const char *name)
{
    if (g_strcmp0(gtk_widget_get_name(widget), name) == 0)
        return widget;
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
    if (!clist)
        return;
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

GtkWidget *mapped_main_window()
{
    GtkWidget *main_window = nullptr;
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *t = toplevels; t; t = t->next) {
        GtkWidget *w = GTK_WIDGET(t->data);
        if (g_strcmp0(gtk_widget_get_name(w), "user_settings_dialog") == 0 && gtk_widget_get_mapped(w))
            main_window = w;
    }
    g_list_free(toplevels);
    return main_window;
}

// The message windows on screen (waitingResult's, whose label is named).
void add_messages(std::string &out)
{
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *t = toplevels; t; t = t->next) {
        GtkWidget *w = GTK_WIDGET(t->data);
        if (!gtk_widget_get_mapped(w))
            continue;
        GtkWidget *label = find_named(w, "conf_message_label");
        if (!label)
            continue;
        std::string text = gtk_label_get_text(GTK_LABEL(label));
        for (char &c : text)
            if (c == '\n' || c == '\t')
                c = ' ';
        const char *title = gtk_window_get_title(GTK_WINDOW(w));
        out += std::string("M\t") + (title ? title : "") + '\t' + text + '\n';
    }
    g_list_free(toplevels);
}

// Written whole, then renamed: a test never reads half a file.
void dump_lists(GtkWidget *main_window)
{
    const char *path = g_getenv("UA_LIST_DUMP");
    if (!path)
        return;
    std::string out;
    if (main_window) {
        add_rows(out, "U", find_named(main_window, "user_clist"));
        add_rows(out, "G", find_named(main_window, "group_clist"));
    }
    add_messages(out);
    const std::string partial = std::string(path) + ".partial";
    if (g_file_set_contents(partial.c_str(), out.data(), gssize(out.size()), nullptr))
        std::rename(partial.c_str(), path);
}

gboolean dump_when_first_shown(gpointer)
{
    GtkWidget *main_window = mapped_main_window();
    if (!main_window)
        return TRUE;
    dump_lists(main_window);
    return FALSE;
}

gboolean dump_on_signal(gpointer)
{
    dump_lists(mapped_main_window());
    return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint *, gchar ***)
{
    g_timeout_add(100, dump_when_first_shown, nullptr);
    g_unix_signal_add(SIGUSR1, dump_on_signal, nullptr);
}
