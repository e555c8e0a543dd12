// Filling the "User Management" lists and keeping Modify / Delete in step
// with their selection.
#include "ui/main_window/main_window.h"

#include <charconv>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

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

// The texts of one row of a list; an id is written into the row's own
// buffer.
struct row_texts {
    static constexpr int max_columns = 4;
    const gchar *cells[max_columns] = {};
    char id[24] = {};
    const char *id_text(account_id value)
    {
        *std::to_chars(id, id + sizeof id - 1, value).ptr = '\0';
        return id;
    }
};

void user_row_texts(const user_type &user, row_texts &row)
{
    row.cells[0] = text_or_empty(user.name);
    row.cells[1] = row.id_text(user.uid);
    row.cells[2] = text_or_empty(user.full_name);
    row.cells[3] = text_or_empty(user.primary_group);
}

void group_row_texts(const group_type &group, row_texts &row)
{
    row.cells[0] = text_or_empty(group.name);
    row.cells[1] = row.id_text(group.gid);
}

const char *cell_text(const GtkCListRow *row, int column)
{
    const GtkCell &cell = row->cell[column];
    return cell.type == GTK_CELL_TEXT ? GTK_CELL_TEXT(cell)->text : nullptr;
}

// Each row keeps the registry place of its record (one more, so that 0 is
// "none") as its row data, and the list the places epoch and the number of
// places it was last brought in line with: a later refill then compares the
// rows with their records and touches only what differs, instead of
// rebuilding 100,000 rows for one changed account.
constexpr const char *shown_epoch_key = "registry-places-epoch-shown";
constexpr const char *shown_places_key = "registry-places-shown";
// Past this many cells to change or rows to remove, rebuilding the list is as
// quick.
constexpr std::size_t most_changes_in_place = 512;

template <class Registry>
void remember_places_shown(GtkCList *clist, const Registry &records)
{
    g_object_set_data(G_OBJECT(clist), shown_epoch_key, GSIZE_TO_POINTER(records.places_epoch() + 1));
    g_object_set_data(G_OBJECT(clist), shown_places_key, GSIZE_TO_POINTER(records.place_count()));
}

template <class Registry>
bool shows_places_of(GtkCList *clist, const Registry &records)
{
    return GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(clist), shown_epoch_key)) == records.places_epoch() + 1 &&
           GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(clist), shown_places_key)) <= records.place_count();
}

template <class Registry, class Texts>
void append_rows(GtkCList *clist, const Registry &records, std::size_t from_place, Texts texts_of)
{
    row_texts row;
    for (std::size_t place = from_place; place < records.place_count(); ++place) {
        const auto *record = records.at_place(place);
        if (!record) continue;
        texts_of(*record, row);
        gtk_clist_append(clist, const_cast<gchar **>(row.cells));
        // The row just appended is the last: set directly, without the
        // walk gtk_clist_set_row_data makes to find it.
        static_cast<GtkCListRow *>(clist->row_list_end->data)->data = GSIZE_TO_POINTER(place + 1);
    }
}

template <class Registry, class Texts>
void fill_list(GtkCList *clist, const Registry &records, Texts texts_of)
{
    // Frozen: one redraw for the whole refill, not one per row.
    gtk_clist_freeze(clist);
    gtk_clist_clear(clist);
    forget_clist_names(clist);
    append_rows(clist, records, 0, texts_of);
    resort_clist(clist);
    remember_places_shown(clist, records);
    gtk_clist_thaw(clist);
}

// Brings the list in line with the registry: rows whose record is gone are
// removed, rows whose texts differ are rewritten, records added since are
// appended, and a sorted list is sorted again.  Ends as fill_list would:
// nothing selected, the rows in the registry's or the chosen order.
template <class Registry, class Texts>
void show_list(GtkCList *clist, const Registry &records, int columns, Texts texts_of)
{
    if (!shows_places_of(clist, records)) {
        fill_list(clist, records, texts_of);
        return;
    }
    struct cell_change {
        GtkCListRow *row;
        int column;
        std::string text;
    };
    std::vector<cell_change> changes;
    std::vector<int> gone;
    row_texts want;
    int at = 0;
    for (GList *node = clist->row_list; node; node = node->next, ++at) {
        auto *row = static_cast<GtkCListRow *>(node->data);
        const std::size_t place = GPOINTER_TO_SIZE(row->data);
        const auto *record = place > 0 && place <= records.place_count() ? records.at_place(place - 1) : nullptr;
        if (!record) {
            gone.push_back(at);
        } else {
            texts_of(*record, want);
            for (int c = 0; c < columns; ++c) {
                const char *shown = cell_text(row, c);
                if (shown && std::strcmp(shown, want.cells[c]) == 0) continue;
                changes.push_back({row, c, want.cells[c]});
            }
        }
        if (gone.size() + changes.size() > most_changes_in_place) {
            fill_list(clist, records, texts_of);
            return;
        }
    }
    const std::size_t shown_places = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(clist), shown_places_key));
    const bool added = shown_places < records.place_count();

    gtk_clist_freeze(clist);
    drop_clist_selection(clist);
    // The class's own setter, given the row found above: gtk_clist_set_text
    // would walk the list again to find it.
    for (const cell_change &change : changes)
        GTK_CLIST_GET_CLASS(clist)->set_cell_contents(clist, change.row, change.column, GTK_CELL_TEXT,
                                                      change.text.c_str(), 0, nullptr, nullptr);
    for (auto row = gone.rbegin(); row != gone.rend(); ++row) gtk_clist_remove(clist, *row);
    if (added) append_rows(clist, records, shown_places, texts_of);
    if (!changes.empty() || !gone.empty() || added) {
        resort_clist(clist);
        forget_clist_names(clist);
    }
    remember_places_shown(clist, records);
    gtk_clist_thaw(clist);
}

void fill_user_list(GtkCList *clist)
{
    show_list(clist, users_list, 4, user_row_texts);
}

void fill_group_list(GtkCList *clist)
{
    show_list(clist, groups_list, 2, group_row_texts);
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
