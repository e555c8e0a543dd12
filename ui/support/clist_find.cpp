#include "ui/support/clist_find.h"

#include "ui/support/clist_selection.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char *find_key = "user-applet-clist-find";

// The names of one fill of the list, copied (the list frees its own texts
// when it is refilled), sorted by name and then by row.
struct name_index {
    struct entry {
        std::size_t offset;
        std::size_t length;
        int row;
    };
    std::string text;
    std::vector<entry> entries;
    bool built = false;
    int rows = 0;

    std::string_view name(const entry &e) const { return {text.data() + e.offset, e.length}; }
};

struct find_state {
    int column = 0;
    clist_find_action action = clist_find_action::select;
    name_index index;
    std::string typed;
    gint64 last_key_ms = 0;
    bool typing = false;
};

find_state *state_of(GtkCList *clist)
{
    return static_cast<find_state *>(g_object_get_data(G_OBJECT(clist), find_key));
}

const char *cell_text(const GtkCListRow *row, int column)
{
    const GtkCell &cell = row->cell[column];
    if (cell.type == GTK_CELL_TEXT) return GTK_CELL_TEXT(cell)->text;
    if (cell.type == GTK_CELL_PIXTEXT) return GTK_CELL_PIXTEXT(cell)->text;
    return nullptr;
}

// One walk of the rows, then a sort.
void build(GtkCList *clist, find_state &state)
{
    name_index &index = state.index;
    index.text.clear();
    index.entries.clear();
    index.entries.reserve(static_cast<std::size_t>(clist->rows));
    int row = 0;
    for (GList *node = clist->row_list; node; node = node->next, ++row) {
        const char *name = cell_text(static_cast<const GtkCListRow *>(node->data), state.column);
        if (!name) continue;
        const std::size_t length = std::strlen(name);
        index.entries.push_back({index.text.size(), length, row});
        index.text.append(name, length);
    }
    std::sort(index.entries.begin(), index.entries.end(),
              [&index](const name_index::entry &a, const name_index::entry &b) {
                  const int order = index.name(a).compare(index.name(b));
                  return order != 0 ? order < 0 : a.row < b.row;
              });
    index.rows = clist->rows;
    index.built = true;
}

int lookup(const name_index &index, std::string_view prefix)
{
    auto first = std::lower_bound(
        index.entries.begin(), index.entries.end(), prefix,
        [&index](const name_index::entry &e, std::string_view p) { return index.name(e) < p; });
    if (first == index.entries.end() || index.name(*first).substr(0, prefix.size()) != prefix) return -1;
    return first->row;
}

// Whether the index still shows the list: built since the last fill, and the
// row it found holds the name it found there.
bool index_holds(GtkCList *clist, const find_state &state, int row, std::string_view prefix)
{
    if (!state.index.built || state.index.rows != clist->rows) return false;
    if (row < 0) return true;
    gchar *text = nullptr;
    return gtk_clist_get_text(clist, row, state.column, &text) && text &&
           std::string_view(text).substr(0, prefix.size()) == prefix;
}

int find_row(GtkCList *clist, find_state &state, std::string_view prefix)
{
    if (!state.index.built) build(clist, state);
    int row = lookup(state.index, prefix);
    if (!index_holds(clist, state, row, prefix)) {
        // Refilled without a word to the index: build it again once.
        build(clist, state);
        row = lookup(state.index, prefix);
    }
    return row;
}

bool only_selection_is(GtkCList *clist, int row)
{
    return clist->selection && !clist->selection->next &&
           GPOINTER_TO_INT(clist->selection->data) == row;
}

void go_to_row(GtkCList *clist, const find_state &state, int row)
{
    if (state.action == clist_find_action::select && !only_selection_is(clist, row)) {
        unselect_all_clist_rows(clist);
        gtk_clist_select_row(clist, row, state.column);
    }
    clist->focus_row = row;
    if (gtk_clist_row_is_visible(clist, row) != GTK_VISIBILITY_FULL)
        gtk_clist_moveto(clist, row, -1, 0.5, 0);
    gtk_widget_queue_draw(GTK_WIDGET(clist));
}

// The character a key types into a search, or 0: printable, and neither
// Control nor Alt held (those are the list's own bindings).  Space toggles
// the focus row, as it always did.
gunichar typed_character(const GdkEventKey *event)
{
    if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return 0;
    const gunichar c = gdk_keyval_to_unicode(event->keyval);
    return c && g_unichar_isgraph(c) ? c : 0;
}

gboolean cb_clist_find_key_press(GtkWidget *widget, GdkEventKey *event, gpointer)
{
    GtkCList *clist = GTK_CLIST(widget);
    find_state *state = state_of(clist);
    if (!state) return FALSE;
    const gunichar c = typed_character(event);
    if (!c) {
        state->typing = false;
        return FALSE;
    }
    // The time of handling, not the event's: synthesized key events carry
    // none.
    const gint64 now_ms = g_get_monotonic_time() / 1000;
    if (!state->typing || now_ms - state->last_key_ms > clist_find_pause_ms) state->typed.clear();
    state->typing = true;
    state->last_key_ms = now_ms;
    char utf8[8] = {};
    state->typed.append(utf8, static_cast<std::size_t>(g_unichar_to_utf8(c, utf8)));

    const int row = find_row(clist, *state, state->typed);
    if (row >= 0) go_to_row(clist, *state, row);
    return TRUE;
}

// The first keystroke finds the index ready.
gboolean cb_clist_find_focus_in(GtkWidget *widget, GdkEventFocus *, gpointer)
{
    GtkCList *clist = GTK_CLIST(widget);
    if (find_state *state = state_of(clist); state && !state->index.built) build(clist, *state);
    return FALSE;
}

void delete_state(gpointer state) { delete static_cast<find_state *>(state); }

}  // namespace

void enable_clist_find(GtkCList *clist, int name_column, clist_find_action action)
{
    auto *state = new find_state;
    state->column = name_column;
    state->action = action;
    g_object_set_data_full(G_OBJECT(clist), find_key, state, delete_state);
    g_signal_connect(clist, "key-press-event", G_CALLBACK(cb_clist_find_key_press), nullptr);
    g_signal_connect(clist, "focus-in-event", G_CALLBACK(cb_clist_find_focus_in), nullptr);
}

void forget_clist_names(GtkCList *clist)
{
    find_state *state = clist ? state_of(clist) : nullptr;
    if (!state) return;
    state->index = name_index{};
    state->typed.clear();
    state->typing = false;
}

int find_clist_row(GtkCList *clist, const char *text)
{
    find_state *state = clist ? state_of(clist) : nullptr;
    if (!state || !text) return -1;
    return find_row(clist, *state, text);
}
