#include "ui/support/clist_selection.h"

#include <cstddef>
#include <vector>

namespace {

const char *row_text(const GtkCListRow *row, int column)
{
    const GtkCell &cell = row->cell[column];
    return cell.type == GTK_CELL_TEXT ? GTK_CELL_TEXT(cell)->text : nullptr;  // as gtk_clist_get_text
}

}  // namespace

GList *get_clist_selection_texts(GtkWidget *clist, int column)
{
    GtkCList *list = GTK_CLIST(clist);
    if (!list->selection) return nullptr;
    const bool in_range = column >= 0 && column < list->columns;
    // gtk_clist_get_text walks the rows up to the one asked for: with every
    // row of a long list selected, that is quadratic.  One walk finds them
    // all instead.
    std::vector<const GtkCListRow *> rows;
    rows.reserve(static_cast<std::size_t>(list->rows));
    for (GList *node = list->row_list; node; node = node->next)
        rows.push_back(static_cast<const GtkCListRow *>(node->data));
    // Prepend and reverse: appending walks the result each time.
    GList *texts = nullptr;
    for (GList *row = list->selection; row; row = row->next) {
        const int at = GPOINTER_TO_INT(row->data);
        const char *text = in_range && at >= 0 && static_cast<std::size_t>(at) < rows.size() ? row_text(rows[at], column) : nullptr;
        texts = g_list_prepend(texts, const_cast<char *>(text));
    }
    return g_list_reverse(texts);
}

namespace {

// What GtkCList's own select-all leaves besides the selection: no range
// being extended and nothing to undo.
void forget_range_selection(GtkCList *clist)
{
    g_list_free(clist->undo_selection);
    g_list_free(clist->undo_unselection);
    clist->undo_selection = nullptr;
    clist->undo_unselection = nullptr;
    clist->anchor = -1;
    clist->drag_pos = -1;
    clist->undo_anchor = clist->focus_row;
}

bool may_change_selection(GtkCList *clist)
{
    return clist->selection_mode == GTK_SELECTION_MULTIPLE && clist->rows > 0;
}

void redraw(GtkCList *clist)
{
    gtk_widget_queue_draw(GTK_WIDGET(clist));
}

void cb_select_all(GtkCList *clist, gpointer)
{
    g_signal_stop_emission_by_name(clist, "select-all");
    select_all_clist_rows(clist);
}

void cb_unselect_all(GtkCList *clist, gpointer)
{
    g_signal_stop_emission_by_name(clist, "unselect-all");
    unselect_all_clist_rows(clist);
}

}  // namespace

void select_clist_rows_where(GtkCList *clist, int column, bool (*keep)(const char *text, void *data),
                             void *data)
{
    if (!may_change_selection(clist)) return;
    forget_range_selection(clist);
    // Rows already selected keep their place in the selection; the others
    // follow in row order, as GtkCList's own select-all appends them.
    GList *added = nullptr;
    int row = 0, last = -1;
    for (GList *node = clist->row_list; node; node = node->next, ++row) {
        auto *r = static_cast<GtkCListRow *>(node->data);
        if (r->state != GTK_STATE_NORMAL || !r->selectable) continue;
        if (keep && !keep(row_text(r, column), data)) continue;
        r->state = GTK_STATE_SELECTED;
        added = g_list_prepend(added, GINT_TO_POINTER(row));
        last = row;
    }
    if (last < 0) return;
    added = g_list_reverse(added);
    GList *old_end = clist->selection ? g_list_last(clist->selection) : nullptr;
    clist->selection = g_list_concat(clist->selection, added);
    clist->selection_end = g_list_last(old_end ? old_end : clist->selection);
    redraw(clist);
    // The row is selected already: GtkCList's handler leaves it, the
    // others see the whole selection.
    g_signal_emit_by_name(clist, "select-row", last, -1, nullptr);
}

void select_all_clist_rows(GtkCList *clist)
{
    select_clist_rows_where(clist, 0, nullptr, nullptr);
}

void unselect_all_clist_rows(GtkCList *clist)
{
    if (!may_change_selection(clist) || !clist->selection) return;
    const int last = GPOINTER_TO_INT(g_list_last(clist->selection)->data);
    drop_clist_selection(clist);
    g_signal_emit_by_name(clist, "unselect-row", last, -1, nullptr);
}

void drop_clist_selection(GtkCList *clist)
{
    if (!clist->selection) return;
    forget_range_selection(clist);
    for (GList *node = clist->row_list; node; node = node->next) {
        auto *r = static_cast<GtkCListRow *>(node->data);
        if (r->state == GTK_STATE_SELECTED) r->state = GTK_STATE_NORMAL;
    }
    g_list_free(clist->selection);
    clist->selection = nullptr;
    clist->selection_end = nullptr;
    redraw(clist);
}

void enable_fast_select_all(GtkCList *clist)
{
    g_signal_connect(clist, "select-all", G_CALLBACK(cb_select_all), nullptr);
    g_signal_connect(clist, "unselect-all", G_CALLBACK(cb_unselect_all), nullptr);
}
