/*
 * Builds and fills a plain GTK 2 list of the system's users. create_bare_user_window returns the
 * window and hands back its list through the out parameter. fill_bare_user_list then reads the
 * whole group database into a gid-to-name map before it walks the passwd database, so each row's
 * group column costs one hash lookup.
 */
#include "bench/bare_list.h"

#include <grp.h>
#include <pwd.h>

#include <string>
#include <unordered_map>

GtkWidget *create_bare_user_window(GtkCList **clist)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare list");
    gtk_window_set_default_size(GTK_WINDOW(window), 520, 420);
    GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    const gchar *titles[4] = {"User", "UID", "Full name", "Group"};
    GtkWidget *list = gtk_clist_new_with_titles(4, const_cast<gchar **>(titles));
    gtk_clist_set_selection_mode(GTK_CLIST(list), GTK_SELECTION_MULTIPLE);
    gtk_container_add(GTK_CONTAINER(scrolled), list);
    *clist = GTK_CLIST(list);
    return window;
}

void fill_bare_user_list(GtkCList *clist)
{
    // When two groups share a gid, emplace keeps the first name seen.
    std::unordered_map<gid_t, std::string> group_names;
    setgrent();
    while (const struct group *g = getgrent())
        group_names.emplace(g->gr_gid, g->gr_name);
    endgrent();

    // Freezing holds redraws until the thaw, so appending thousands of rows does not redraw after
    // each one.
    gtk_clist_freeze(clist);
    setpwent();
    while (const struct passwd *p = getpwent()) {
        const std::string uid = std::to_string(p->pw_uid);
        const auto group = group_names.find(p->pw_gid);
        // A gid with no group entry shows as its number; for example, gid 1234 with no group shows
        // "1234".
        const std::string gid = group == group_names.end() ? std::to_string(p->pw_gid) : group->second;
        // pw_gecos may be null, and then an empty field stands in; uid and gid outlive the append
        // call that reads them.
        const gchar *row[4] = {p->pw_name, uid.c_str(), p->pw_gecos ? p->pw_gecos : "", gid.c_str()};
        gtk_clist_append(clist, const_cast<gchar **>(row));
    }
    endpwent();
    gtk_clist_thaw(clist);
}
