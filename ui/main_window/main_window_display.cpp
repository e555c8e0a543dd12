// Filling the "User Management" lists and keeping Modify / Delete in step
// with their selection.
#include "ui/main_window/main_window.h"

#include <string>
#include <unordered_set>

#include "model/registry.h"
#include "ui/support/clist_find.h"
#include "ui/support/clist_selection.h"
#include "ui/support/clist_sort.h"
#include "ui/support/widget_lookup.h"

namespace {

// The registry generation the main window's lists show, as object data on
// the window: one more than the generation, so that 0 means never filled.
constexpr const char *shown_generation_key = "registry_generation_shown";

void remember_shown_generation(GtkWidget *widget)
{
    g_object_set_data(G_OBJECT(widget), shown_generation_key,
                      GUINT_TO_POINTER(registry_generation() + 1u));
}

bool shows_current_generation(GtkWidget *widget)
{
    return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(widget), shown_generation_key)) ==
           registry_generation() + 1u;
}

using name_set = std::unordered_set<std::string>;

// Copies: the list's own texts go with the refill.
name_set selected_names(GtkWidget *clist)
{
    name_set names;
    if (!clist) return names;
    GList *texts = get_clist_selection_texts(clist, 0);
    for (GList *t = texts; t; t = t->next)
        if (t->data) names.emplace(static_cast<const char *>(t->data));
    g_list_free(texts);
    return names;
}

// One walk of the rows: selecting them one by one walks the list up to each.
void select_rows_named(GtkWidget *clist, const name_set &names)
{
    if (!clist || names.empty()) return;
    select_clist_rows_where(
        GTK_CLIST(clist), 0,
        [](const char *text, void *set) { return text && static_cast<const name_set *>(set)->count(text) > 0; },
        const_cast<name_set *>(&names));
}

const char *text_or_empty(const nullable_string &s)
{
    return s ? s->c_str() : "";
}

void fill_user_list(GtkCList *clist)
{
    // Frozen: one redraw for the whole refill, not one per row.
    gtk_clist_freeze(clist);
    gtk_clist_clear(clist);
    forget_clist_names(clist);
    for (const user_type *user : users_list) {
        if (!user)
            continue;
        std::string uid = std::to_string(user->uid);
        const gchar *row[4] = {text_or_empty(user->name), uid.c_str(),
                               text_or_empty(user->full_name), text_or_empty(user->primary_group)};
        gtk_clist_append(clist, const_cast<gchar **>(row));
    }
    resort_clist(clist);
    gtk_clist_thaw(clist);
}

void fill_group_list(GtkCList *clist)
{
    gtk_clist_freeze(clist);
    gtk_clist_clear(clist);
    forget_clist_names(clist);
    for (const group_type *group : groups_list) {
        if (!group)
            continue;
        std::string gid = std::to_string(group->gid);
        const gchar *row[2] = {text_or_empty(group->name), gid.c_str()};
        gtk_clist_append(clist, const_cast<gchar **>(row));
    }
    resort_clist(clist);
    gtk_clist_thaw(clist);
}

// Modify wants exactly one selected row, Delete at least one.  Only the
// first two entries of the selection are looked at, so that selecting every
// row of a long list one by one stays linear.
void set_buttons(GtkWidget *widget, const char *list_name, const char *modify_name,
                 const char *delete_name)
{
    GtkWidget *clist = user_lookup_widget(widget, list_name);
    GList *selection = clist ? GTK_CLIST(clist)->selection : nullptr;
    const bool any = selection != nullptr;
    const bool one = any && selection->next == nullptr;

    if (GtkWidget *modify = user_lookup_widget(widget, modify_name))
        gtk_widget_set_sensitive(modify, one);
    if (GtkWidget *remove = user_lookup_widget(widget, delete_name))
        gtk_widget_set_sensitive(remove, any);
}

}  // namespace

void update_users_display(GtkWidget *widget)
{
    GtkWidget *notebook = user_lookup_widget(widget, "user_group_notebook");
    const int page = notebook ? gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook)) : -1;

    if (GtkWidget *clist = user_lookup_widget(widget, "user_clist")) {
        if (notebook)
            gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), 1);
        fill_user_list(GTK_CLIST(clist));
    }
    if (GtkWidget *clist = user_lookup_widget(widget, "group_clist")) {
        if (notebook)
            gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), 2);
        fill_group_list(GTK_CLIST(clist));
    }

    if (notebook)
        gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), page);
    if (widget)
        remember_shown_generation(widget);
}

bool show_reread_registry(GtkWidget *widget)
{
    if (!widget || shows_current_generation(widget)) return false;
    GtkWidget *users = user_lookup_widget(widget, "user_clist");
    GtkWidget *groups = user_lookup_widget(widget, "group_clist");
    const name_set selected_users = selected_names(users);
    const name_set selected_groups = selected_names(groups);
    update_users_display(widget);
    select_rows_named(users, selected_users);
    select_rows_named(groups, selected_groups);
    update_users_buttons(widget);
    update_groups_buttons(widget);
    return true;
}

void update_users_buttons(GtkWidget *widget)
{
    set_buttons(widget, "user_clist", "user_modify_button", "user_delete_button");
}

void update_groups_buttons(GtkWidget *widget)
{
    set_buttons(widget, "group_clist", "group_modify_button", "group_delete_button");
}

void cb_user_clist_select_row(GtkCList *, gint, gint, GdkEvent *, gpointer dialog)
{
    update_users_buttons(GTK_WIDGET(dialog));
}

void cb_user_clist_unselect_row(GtkCList *, gint, gint, GdkEvent *, gpointer dialog)
{
    update_users_buttons(GTK_WIDGET(dialog));
}

void cb_group_clist_select_row(GtkCList *, gint, gint, GdkEvent *, gpointer dialog)
{
    update_groups_buttons(GTK_WIDGET(dialog));
}

void cb_group_clist_unselect_row(GtkCList *, gint, gint, GdkEvent *, gpointer dialog)
{
    update_groups_buttons(GTK_WIDGET(dialog));
}
