// A GTK module for start-up tests: loaded into the real user_applet through
// GTK_MODULES, it writes the rows of the "User Management" lists to the file
// named by UA_LIST_DUMP once that window is on screen.  Lines:
//   U <tab> name <tab> uid <tab> full name <tab> primary group
//   G <tab> name <tab> gid
#include <gtk/gtk.h>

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
        // Notebook tab labels and column titles are not children; lists are.
    }
    return found;
}

void dump_rows(std::string &out, const char *tag, GtkWidget *clist)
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

gboolean look_for_main_window(gpointer path)
{
    GList *toplevels = gtk_window_list_toplevels();
    GtkWidget *main_window = nullptr;
    for (GList *t = toplevels; t; t = t->next) {
        GtkWidget *w = GTK_WIDGET(t->data);
        if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(w)), "User Management") == 0 &&
            gtk_widget_get_mapped(w))
            main_window = w;
    }
    g_list_free(toplevels);
    if (!main_window)
        return TRUE;

    std::string out;
    dump_rows(out, "U", find_named(main_window, "user_clist"));
    dump_rows(out, "G", find_named(main_window, "group_clist"));
    std::string partial = std::string(static_cast<const char *>(path)) + ".part";
    if (FILE *f = std::fopen(partial.c_str(), "w")) {
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
        std::rename(partial.c_str(), static_cast<const char *>(path));
    }
    return FALSE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint *, gchar ***)
{
    if (const char *path = g_getenv("UA_LIST_DUMP"))
        g_timeout_add(100, look_for_main_window, g_strdup(path));
}
