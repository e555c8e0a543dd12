// Moving the user working copy between its record and the editor's widgets.
// Showing sets widget values, which runs their handlers at once, so the
// order of the steps below is part of the behaviour.
#include "ui/user_editor/user_editor.h"
#include "conf/i18n.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "model/day_number.h"
#include "model/registry.h"
#include "ui/support/clist_find.h"
#include "ui/support/clist_selection.h"
#include "ui/support/combo_strings.h"
#include "ui/support/entry_value.h"
#include "ui/support/spin_value.h"
#include "ui/support/widget_lookup.h"

namespace {

enum class group_kind { system, applet, normal };

group_kind kind_of(const std::string &group_type_name)
{
    if (group_type_name == "System Group")
        return group_kind::system;
    if (group_type_name == "Applet Group")
        return group_kind::applet;
    return group_kind::normal;
}

// gid 0 is never listed: the administrator box alone decides it.
bool listed(group_kind kind, account_id gid)
{
    switch (kind) {
    case group_kind::system:
        return gid >= 1 && gid <= 79;
    case group_kind::applet:
        return gid >= 80 && gid <= 99;
    case group_kind::normal:
        return gid >= 100;
    }
    return false;
}

// The day number of a calendar date; 0 for a date that does not exist.
// Calendar arithmetic, not local time: the date was shown from a day number
// in UTC and must read back as that day in every time zone.
int32_t expiry_day_number(int year, int month, int day)
{
    int64_t number = 0;
    if (!day_number_from_civil(year, month, day, &number))
        return 0;
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(number);
}

struct display_step {
    GtkWidget *dialog;
    bool show;

    GtkWidget *find(const char *name) const { return user_lookup_widget(dialog, name); }

    void entry_text(const char *name, nullable_string &field) const
    {
        GtkWidget *entry = find(name);
        if (!entry)
            return;
        if (show)
            show_entry_value(entry, field ? field->c_str() : nullptr);
        else
            field = read_entry_value(entry);
    }

    template <class Int>
    void toggle(const char *name, Int &field) const
    {
        GtkWidget *button = find(name);
        if (!button)
            return;
        if (show)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), field ? TRUE : FALSE);
        else
            field = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) ? 1 : 0;
    }

    template <class Int>
    void spin(const char *name, Int &field, int sensitive) const
    {
        GtkWidget *button = find(name);
        if (!button)
            return;
        if (show) {
            show_spin_value(button, field);
            gtk_widget_set_sensitive(button, sensitive ? TRUE : FALSE);
        } else {
            field = static_cast<Int>(read_spin_value(button));
        }
    }
};

void show_or_read_uid(const display_step &step, user_editor_type *editor)
{
    GtkWidget *spin = step.find("uid_spinbutton");
    if (!spin)
        return;
    user_type *user = editor->user.get();
    if (step.show) {
        // An unset uid offers 500; any other uid is kept unless changed.
        show_spin_value(spin, user->uid == no_account_id ? 500 : user->uid);
        gtk_widget_set_sensitive(spin, editor->manually_uid ? TRUE : FALSE);
    } else {
        user->uid = editor->manually_uid ? read_spin_value(spin) : -1;
    }
}

void show_or_read_account_expiry(const display_step &step, user_editor_type *editor)
{
    GtkWidget *button = step.find("user_account_expire_checkbutton");
    if (!button)
        return;
    if (step.show) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), editor->enable_expire ? TRUE : FALSE);
        return;
    }
    editor->enable_expire = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) ? 1 : 0;
    editor->user->account_disable_date =
        editor->enable_expire ? expiry_day_number(editor->expire_year, editor->expire_month, editor->expire_day) : 0;
}

void show_or_read_password(const display_step &step, user_editor_type *editor)
{
    GtkWidget *entry = step.find("user_password_entry");
    if (!entry)
        return;
    if (!step.show) {
        editor->password = gtk_entry_get_text(GTK_ENTRY(entry));
        return;
    }
    const char *text = editor->password ? editor->password->c_str() : "";
    // The confirmation only follows a password that this showing changes:
    // re-showing after a membership click must not overwrite a confirmation
    // the administrator typed, or a mistyped one would silently agree.
    bool changes = std::strcmp(gtk_entry_get_text(GTK_ENTRY(entry)), text) != 0;
    gtk_entry_set_text(GTK_ENTRY(entry), text);
    GtkWidget *confirm = step.find("confirm_user_password_entry");
    if (!confirm)
        return;
    if (changes) {
        gtk_entry_set_text(GTK_ENTRY(confirm), text);
        return;
    }
    // A confirmation kept as typed must still agree before OK can be
    // pressed; the showing made OK sensitive for the name alone.
    if (std::strcmp(gtk_entry_get_text(GTK_ENTRY(confirm)), text) != 0)
        if (GtkWidget *ok = step.find("user_edit_ok_button"))
            gtk_widget_set_sensitive(ok, FALSE);
}

void show_last_update(const display_step &step, user_editor_type *editor)
{
    if (!step.show)
        return;
    GtkWidget *label = step.find("password_last_update_label");
    if (!label)
        return;
    std::string text = _("Password Last Time Update: ");
    text += editor->last_update_text ? *editor->last_update_text : _("unknown");
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

// Primary group: with the private-group box on, the combo's entry handler
// only re-evaluates OK, so filling the combo changes no membership.
void show_or_read_primary_group(const display_step &step, user_editor_type *editor)
{
    GtkWidget *combo = step.find("primary_group_combo");
    if (!combo)
        return;
    GtkWidget *private_group = step.find("create_user_group_checkbutton");
    GtkWidget *entry = GTK_COMBO(combo)->entry;
    user_type *user = editor->user.get();

    if (step.show) {
        if (private_group)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(private_group), TRUE);
        if (!user->groups.empty()) {
            GList *names = nullptr;
            for (const member_name name : user->groups)
                names = g_list_append(names, const_cast<char *>(name.c_str()));
            set_combo_strings(GTK_COMBO(combo), names);  // copies the strings
            g_list_free(names);
        }
        // Filling the list selected its first item: the entry is set to the
        // group the user has, and a gid that names no group is shown as the
        // number, which reads back as no group and so keeps the gid.
        if (user->primary_group)
            show_entry_value(entry, user->primary_group->c_str());
        else if (user->gid >= 0)
            show_entry_value(entry, std::to_string(user->gid).c_str());
        if (private_group)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(private_group), editor->auto_group ? TRUE : FALSE);
        gtk_widget_set_sensitive(combo, editor->auto_group ? FALSE : TRUE);
        return;
    }

    if (private_group)
        editor->auto_group = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(private_group)) ? 1 : 0;
    if (editor->auto_group)
        return;
    const std::string text = read_entry_value(entry);
    // The number of a gid that names no group, shown as it is, keeps it.
    if (!user->primary_group && user->gid >= 0 && text == std::to_string(user->gid))
        return;
    if (group_type *group = get_group(text.c_str())) {
        user->primary_group = text;
        user->gid = group->gid;
    }
}

void show_or_read_administrator(const display_step &step, user_editor_type *editor)
{
    GtkWidget *button = step.find("user_root_checkbutton");
    if (!button)
        return;
    if (step.show) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), editor->is_administrator ? TRUE : FALSE);
        return;
    }
    editor->is_administrator = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) ? 1 : 0;
    group_type *root = get_group_by_gid(0);
    if (!root || !root->name)
        return;
    if (editor->is_administrator)
        insert_group_to_user(editor->user.get(), root->name->c_str());
    else
        remove_group_from_user(editor->user.get(), root->name->c_str());
}

}  // namespace

void update_edit_user_display(GtkWidget *widget, user_editor_type *editor, int direction)
{
    if (!widget || !editor || !editor->user)
        return;
    const display_step step{widget, direction != 0};
    user_type *user = editor->user.get();

    GtkWidget *notebook = step.find("user_notebook");
    int start_page = notebook ? gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook)) : 0;
    if (notebook)
        gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), 0);

    step.entry_text("user_name_entry", user->name);
    if (step.show) {
        if (GtkWidget *ok = step.find("user_edit_ok_button"))
            gtk_widget_set_sensitive(ok, user->name ? TRUE : FALSE);
    }
    step.entry_text("full_user_name_entry", user->full_name);
    step.toggle("uid_manually_checkbutton", editor->manually_uid);
    show_or_read_uid(step, editor);
    step.toggle("user_enable_checkbutton", user->account_lock);

    step.spin("user_account_expire_year_spinbutton", editor->expire_year, editor->enable_expire);
    step.spin("user_account_expire_month_spinbutton", editor->expire_month, editor->enable_expire);
    step.spin("user_account_expire_day_spinbutton", editor->expire_day, editor->enable_expire);
    show_or_read_account_expiry(step, editor);

    show_or_read_password(step, editor);
    show_last_update(step, editor);

    step.toggle("password_expire_checkbutton", editor->enable_passwd_expire);
    step.spin("days_before_spinbutton", user->may_update_days, editor->enable_passwd_expire);
    step.spin("days_after_spinbutton", user->must_update_days, editor->enable_passwd_expire);
    step.spin("days_warning_spinbutton", user->warning_expire_days, editor->enable_passwd_expire);
    step.spin("days_disable_spinbutton", user->passwd_expire_days, editor->enable_passwd_expire);

    show_or_read_primary_group(step, editor);

    if (notebook)
        gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), 1);
    show_or_read_administrator(step, editor);

    if (step.show) {
        if (GtkWidget *type_entry = step.find("user_group_type_entry")) {
            // gettext("") would be the catalog's header.
            const std::string &type = editor->group_type_name;
            gtk_entry_set_text(GTK_ENTRY(type_entry), type.empty() ? "" : _(type.c_str()));
        }
    }

    update_user_group_clist(step.find("user_group_clist"), editor, direction);

    if (notebook)
        gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), start_page);
}

namespace {

// Each row of the group list keeps its group's registry place (one more, so
// that 0 is "none") as row data, and the list the places epoch, the number
// of places and the kind of groups it was filled with.  While those hold and
// every row still shows its group's name and id, only the marks are brought
// in line: a click on one of 120,000 groups then costs one walk of the rows
// instead of rebuilding them all, and the list keeps its scroll position.
constexpr const char *marks_epoch_key = "group-marks-places-epoch";
constexpr const char *marks_places_key = "group-marks-places";
constexpr const char *marks_kind_key = "group-marks-kind";

void remember_group_rows(GtkCList *list, group_kind kind)
{
    g_object_set_data(G_OBJECT(list), marks_epoch_key, GSIZE_TO_POINTER(groups_list.places_epoch() + 1));
    g_object_set_data(G_OBJECT(list), marks_places_key, GSIZE_TO_POINTER(groups_list.place_count()));
    g_object_set_data(G_OBJECT(list), marks_kind_key, GINT_TO_POINTER(static_cast<int>(kind) + 1));
}

const char *row_cell_text(const GtkCListRow *row, int column)
{
    const GtkCell &cell = row->cell[column];
    return cell.type == GTK_CELL_TEXT ? GTK_CELL_TEXT(cell)->text : nullptr;
}

bool same_text(const char *shown, const char *want)
{
    return shown && std::strcmp(shown, want) == 0;
}

// Sets the marks when the rows are those a refill would make; false (and
// nothing changed) when they are not.
bool update_group_marks(GtkCList *list, group_kind kind, const membership_list &groups)
{
    if (GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(list), marks_epoch_key)) != groups_list.places_epoch() + 1 ||
        GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(list), marks_places_key)) != groups_list.place_count() ||
        GPOINTER_TO_INT(g_object_get_data(G_OBJECT(list), marks_kind_key)) != static_cast<int>(kind) + 1)
        return false;
    std::vector<std::pair<GtkCListRow *, const char *>> marks;
    const char *yes = _("yes");
    GList *node = list->row_list;
    char gid[24];
    for (std::size_t place = 0; place < groups_list.place_count(); ++place) {
        const group_type *group = groups_list.at_place(place);
        if (!group || !listed(kind, group->gid)) continue;
        if (!node) return false;
        auto *row = static_cast<GtkCListRow *>(node->data);
        node = node->next;
        *std::to_chars(gid, gid + sizeof gid - 1, group->gid).ptr = '\0';
        if (GPOINTER_TO_SIZE(row->data) != place + 1 ||
            !same_text(row_cell_text(row, 1), group->name ? group->name->c_str() : "") ||
            !same_text(row_cell_text(row, 2), gid))
            return false;
        const char *mark = group->name && groups.contains(*group->name) ? yes : "";
        if (!same_text(row_cell_text(row, 0), mark)) marks.emplace_back(row, mark);
    }
    if (node) return false;
    gtk_clist_freeze(list);
    drop_clist_selection(list);
    // The class's own setter, given the row: gtk_clist_set_text would walk
    // the list again to find it.
    for (const auto &[row, mark] : marks)
        GTK_CLIST_GET_CLASS(list)->set_cell_contents(list, row, 0, GTK_CELL_TEXT, mark, 0, nullptr, nullptr);
    gtk_clist_thaw(list);
    return true;
}

}  // namespace

void update_user_group_clist(GtkWidget *clist, user_editor_type *editor, int direction)
{
    if (!direction || !clist || !editor || !editor->user)
        return;
    const group_kind kind = kind_of(editor->group_type_name);
    const membership_list &groups = editor->user->groups;
    GtkCList *list = GTK_CLIST(clist);
    if (update_group_marks(list, kind, groups))
        return;

    gtk_clist_freeze(list);
    gtk_clist_clear(list);
    forget_clist_names(list);
    const char *yes = _("yes");
    for (std::size_t place = 0; place < groups_list.place_count(); ++place) {
        const group_type *group = groups_list.at_place(place);
        if (!group || !listed(kind, group->gid))
            continue;
        const char *name = group->name ? group->name->c_str() : "";
        std::string gid = std::to_string(group->gid);
        const char *mark = group->name && groups.contains(*group->name) ? yes : "";
        gchar *texts[3] = {const_cast<gchar *>(mark), const_cast<gchar *>(name), const_cast<gchar *>(gid.c_str())};
        gtk_clist_append(list, texts);
        // The row just appended is the last: set directly, without the walk
        // gtk_clist_set_row_data makes to find it.
        static_cast<GtkCListRow *>(list->row_list_end->data)->data = GSIZE_TO_POINTER(place + 1);
    }
    remember_group_rows(list, kind);
    gtk_clist_thaw(list);
}
