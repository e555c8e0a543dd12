// Showing the group working copy in the "Group Properties" dialog and reading
// it back.
#include "ui/group_editor/group_editor.h"

#include "model/registry.h"
#include "ui/support/clist_find.h"
#include "ui/support/combo_strings.h"
#include "ui/support/editor_state.h"
#include "ui/support/entry_value.h"
#include "ui/support/spin_value.h"
#include "ui/support/widget_lookup.h"

namespace {

// Guards the name field's change handler while the refill touches the name
// field or the combo's drop-down list (the list can write the entry too).
struct name_change_guard {
    name_change_guard() { is_disable_group_name_changed = 1; }
    ~name_change_guard() { is_disable_group_name_changed = 0; }
    name_change_guard(const name_change_guard &) = delete;
    name_change_guard &operator=(const name_change_guard &) = delete;
};

// Set on the combo while its drop-down list still waits to be filled.
constexpr const char *names_pending_key = "user-applet-names-pending";

void fill_group_names(GtkWidget *combo)
{
    g_object_set_data(G_OBJECT(combo), names_pending_key, nullptr);
    GList *names = nullptr;
    for (group_type *g : groups_list)
        if (g && g->name) names = g_list_prepend(names, const_cast<char *>(g->name->c_str()));
    names = g_list_reverse(names);
    set_combo_strings(GTK_COMBO(combo), names);
    g_list_free(names);  // the combo copied the strings
}

// Every item of the drop-down is a widget of a few kilobytes, and making it
// costs about 15 microseconds: 120,000 groups would add 400 MB and seconds
// to each opening of the editor.  Past a few thousand groups the list is
// filled when it is first used (see fill_pending_group_names), which most
// edits never do.
void show_group_names(GtkWidget *combo)
{
    if (groups_list.size() <= group_names_filled_at_once) {
        fill_group_names(combo);
        return;
    }
    gtk_list_clear_items(GTK_LIST(GTK_COMBO(combo)->list), 0, -1);
    g_object_set_data(G_OBJECT(combo), names_pending_key, GINT_TO_POINTER(1));
}

void show_name(GtkWidget *dialog, GtkWidget *entry, const group_type *group)
{
    const char *name = group ? c_str_or_null(group->name) : nullptr;
    show_entry_value(entry, name);
    if (GtkWidget *ok = user_lookup_widget(dialog, "group_edit_ok_button"))
        gtk_widget_set_sensitive(ok, name != nullptr);
}

}  // namespace

void show_gid(GtkWidget *spin, account_id gid)
{
    show_spin_value(spin, gid == no_account_id ? 100 : gid);
}

void update_edit_group_display(GtkWidget *dialog, group_editor_type *editor, int direction)
{
    if (!dialog || !editor) return;
    name_change_guard guard;
    group_type *group = editor->group.get();

    if (direction) {
        if (GtkWidget *combo = user_lookup_widget(dialog, "group_name_combo"))
            show_group_names(combo);
    }

    if (GtkWidget *entry = user_lookup_widget(dialog, "edit_group_name_entry")) {
        if (direction) {
            show_name(dialog, entry, group);
        } else if (group) {
            group->name = read_entry_value(entry);
        }
    }

    if (GtkWidget *check = user_lookup_widget(dialog, "gid_manually_checkbutton")) {
        if (direction)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), editor->manually_gid != 0);
        else
            editor->manually_gid = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)) ? 1 : 0;
    }

    if (GtkWidget *spin = user_lookup_widget(dialog, "gid_spinbutton")) {
        if (direction) {
            show_gid(spin, group ? group->gid : -1);
            gtk_widget_set_sensitive(spin, editor->manually_gid != 0);
        } else if (group) {
            group->gid = read_spin_value(spin);
        }
    }

    update_editor_group_user_clist(dialog, editor, direction);
}

bool group_names_pending(GtkWidget *combo)
{
    return combo && g_object_get_data(G_OBJECT(combo), names_pending_key);
}

void drop_pending_group_names(GtkWidget *combo)
{
    if (combo) g_object_set_data(G_OBJECT(combo), names_pending_key, nullptr);
}

void fill_pending_group_names(GtkWidget *combo)
{
    if (!group_names_pending(combo)) return;
    GtkWidget *entry = GTK_COMBO(combo)->entry;
    name_change_guard guard;
    // Filling writes the first name into the field; what it held goes back,
    // which also selects its item in the list, as typing it would have.
    gchar *text = g_strdup(gtk_entry_get_text(GTK_ENTRY(entry)));
    fill_group_names(combo);
    gtk_entry_set_text(GTK_ENTRY(entry), text);
    g_free(text);
}

void update_group_editor_lists(GtkWidget *dialog, group_editor_type *editor)
{
    if (!dialog || !editor) return;
    // While adding, the drop-down holds one empty entry: nothing to pick.
    if (editor->old_name) {
        GtkWidget *combo = user_lookup_widget(dialog, "group_name_combo");
        GtkWidget *entry = user_lookup_widget(dialog, "edit_group_name_entry");
        if (combo && entry) {
            name_change_guard guard;
            // Refilling the list writes its first name into the entry.
            show_group_names(combo);
            const group_type *group = editor->group.get();
            show_entry_value(entry, group ? c_str_or_null(group->name) : nullptr);
        }
    }
    update_editor_group_user_clist(dialog, editor, 1);
}

void update_editor_group_user_clist(GtkWidget *dialog, group_editor_type *editor, int direction)
{
    if (!dialog || !editor || !direction) return;
    GtkWidget *others = user_lookup_widget(dialog, "user_system_clist");
    GtkWidget *members = user_lookup_widget(dialog, "user_group_clist");
    if (!others || !members) return;

    GtkCList *other_list = GTK_CLIST(others);
    GtkCList *member_list = GTK_CLIST(members);
    gtk_clist_freeze(other_list);
    gtk_clist_freeze(member_list);
    gtk_clist_clear(other_list);
    gtk_clist_clear(member_list);
    forget_clist_names(other_list);
    forget_clist_names(member_list);

    const group_type *group = editor->group.get();
    for (const user_type *u : users_list) {
        if (!u || !u->name) continue;
        gchar *row[] = {const_cast<gchar *>(u->name->c_str())};
        const bool member = group && group->users.contains(*u->name);
        gtk_clist_append(member ? member_list : other_list, row);
    }

    gtk_clist_thaw(member_list);
    gtk_clist_thaw(other_list);
}
