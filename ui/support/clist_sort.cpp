/*
 * Sorts a GtkCList by the column whose title was clicked. The click handler sets the column and
 * direction on the list, marks it as sorted and calls resort_clist. resort_clist compares the id
 * column by numeric value and every other column by bytes, then sorts. The sorted mark is what
 * lets resort_clist act at all: until a title is clicked, refills keep their own order. Rows that
 * compare equal fall back to their row data.
 */
#include "ui/support/clist_sort.h"

#include "ui/support/clist_find.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char *id_column_key = "user-applet-id-column";
constexpr const char *sorted_key = "user-applet-sorted";

const char *cell_text(const GtkCListRow *row, int column)
{
    const GtkCell &cell = row->cell[column];
    return cell.type == GTK_CELL_TEXT ? GTK_CELL_TEXT(cell)->text : nullptr;
}

// The id a cell shows; cells without a number come before every id.
int64_t cell_id(const GtkCListRow *row, int column)
{
    const char *text = cell_text(row, column);
    char *end = nullptr;
    const long long id = text ? std::strtoll(text, &end, 10) : 0;
    // A cell with no text, or no digits at its start, gets INT64_MIN and sorts before every id,
    // "-1" included; strtoll stops at the first non-digit, so "12x" reads as 12.
    return text && end != text ? id : INT64_MIN;
}

int compare_texts(const char *a, const char *b)
{
    // A null text sorts first: only a null gives -1, only b null gives 1, both null give 0.
    if (!a || !b) return (a != nullptr) - (b != nullptr);
    return std::strcmp(a, b);
}

void cb_clist_click_column(GtkCList *clist, gint column, gpointer)
{
    // Reverses only when the list was already sorted by this same column; a descending column
    // clicked again goes back to ascending.
    const bool again = g_object_get_data(G_OBJECT(clist), sorted_key) && clist->sort_column == column;
    const bool descending = again && clist->sort_type == GTK_SORT_ASCENDING;
    gtk_clist_set_sort_column(clist, column);
    gtk_clist_set_sort_type(clist, descending ? GTK_SORT_DESCENDING : GTK_SORT_ASCENDING);
    g_object_set_data(G_OBJECT(clist), sorted_key, GINT_TO_POINTER(1));
    resort_clist(clist);
}

}  // namespace

namespace {

// Rows equal otherwise go by their row data (a refilled list's order):
// sorting a list again after a few of its rows changed in place then orders
// them as sorting the list filled afresh would.
gint compare_row_data(const GtkCListRow *a, const GtkCListRow *b)
{
    const auto order_a = GPOINTER_TO_SIZE(a->data), order_b = GPOINTER_TO_SIZE(b->data);
    return order_a == order_b ? 0 : order_a < order_b ? -1 : 1;
}

gint compare_clist_texts(GtkCList *clist, gconstpointer row1, gconstpointer row2)
{
    const auto *a = static_cast<const GtkCListRow *>(row1);
    const auto *b = static_cast<const GtkCListRow *>(row2);
    if (const int order = compare_texts(cell_text(a, clist->sort_column), cell_text(b, clist->sort_column)))
        return order;
    return compare_row_data(a, b);
}

}  // namespace

gint compare_clist_ids(GtkCList *clist, gconstpointer row1, gconstpointer row2)
{
    const auto *a = static_cast<const GtkCListRow *>(row1);
    const auto *b = static_cast<const GtkCListRow *>(row2);
    const int64_t id_a = cell_id(a, clist->sort_column), id_b = cell_id(b, clist->sort_column);
    if (id_a != id_b) return id_a < id_b ? -1 : 1;
    if (const int order = compare_texts(cell_text(a, 0), cell_text(b, 0))) return order;
    return compare_row_data(a, b);
}

void make_clist_sortable(GtkCList *clist, int id_column)
{
    // Stored plus one so that an unset key, read back as 0, becomes -1 and matches no column;
    // column 0 is stored as 1.
    g_object_set_data(G_OBJECT(clist), id_column_key, GINT_TO_POINTER(id_column + 1));
    gtk_clist_column_titles_active(clist);
    g_signal_connect(clist, "click-column", G_CALLBACK(cb_clist_click_column), nullptr);
}

void resort_clist(GtkCList *clist)
{
    if (!g_object_get_data(G_OBJECT(clist), sorted_key)) return;
    const int id_column = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(clist), id_column_key)) - 1;
    gtk_clist_set_compare_func(clist, clist->sort_column == id_column ? compare_clist_ids : compare_clist_texts);
    gtk_clist_sort(clist);
    // Sorting moves rows, so the type-to-find index's row numbers no longer hold; the next search
    // rebuilds it.
    forget_clist_names(clist);
}
