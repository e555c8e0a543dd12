// Memory over many editor sessions: each editor (user and group, Add and
// Modify) is opened from the main window's buttons, a field is edited and
// Cancel is clicked, 1,000 times.  The resident size after that may exceed
// the size after a warm-up of 20 sessions by less than 1 MiB.  Prints the
// figures of each editor.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>

#include "model/registry.h"
#include "tests/support/gtk_test.h"
#include "tests/support/ui_accounts_fixture.h"
#include "ui/main_window/main_window.h"
#include "ui/support/editor_state.h"
#include "ui/support/widget_lookup.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds freed memory back for a while (its quarantine), so
// the resident size says nothing; LeakSanitizer looks for leaks instead, over
// fewer sessions.
constexpr bool measures_memory = false;
constexpr int cycles = 50;
#else
constexpr bool measures_memory = true;
constexpr int cycles = 1000;
#endif
constexpr int warm_up = 20;
constexpr long bound_kib = 1024;

long resident_kib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    ADD_FAILURE() << "no VmRSS in /proc/self/status";
    return 0;
}

GtkWidget *visible_toplevel(const char *widget_name)
{
    GtkWidget *found = nullptr;
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *t = toplevels; t; t = t->next)
        if (gtk_widget_get_visible(GTK_WIDGET(t->data)) &&
            std::string(gtk_widget_get_name(GTK_WIDGET(t->data))) == widget_name)
            found = GTK_WIDGET(t->data);
    g_list_free(toplevels);
    return found;
}

struct editor_session {
    const char *label;
    const char *list;    // the main window's list to select a row in, or null
    const char *row;     // the account selected there
    const char *button;  // the main window's button that opens the editor
    const char *dialog;  // the editor's name
    const char *entry;   // the field edited
    const char *text;    // what is typed there
    const char *cancel;  // the editor's Cancel button
};

void PrintTo(const editor_session &s, std::ostream *out) { *out << s.label; }

const editor_session sessions[] = {
    {"user editor, Add", nullptr, nullptr, "user_add_button", "user_editor_dialog", "user_name_entry",
     "newuser", "user_edit_cancel_button"},
    {"user editor, Modify", "user_clist", "alice", "user_modify_button", "user_editor_dialog",
     "full_user_name_entry", "Alice Changed", "user_edit_cancel_button"},
    {"group editor, Add", nullptr, nullptr, "group_add_button", "group_edit_dialog",
     "edit_group_name_entry", "newgroup", "group_edit_cancel_button"},
    {"group editor, Modify", "group_clist", "staff", "group_modify_button", "group_edit_dialog",
     "edit_group_name_entry", "staff2", "group_edit_cancel_button"},
};

class EditorCycles : public testing::TestWithParam<editor_session> {
protected:
    void SetUp() override
    {
        gtk_test::init();
        ui_fixture::fill_registry(
            {{"alice", 1001, 600}, {"bob", 1002, 601}, {"carol", 1003, 601}, {"dave", 1004, 602}},
            {{"staff", 600, {"bob", "carol"}}, {"users", 601, {"alice"}}, {"dave", 602, {}},
             {"audio", 29, {"alice", "dave"}}, {"video", 44, {"alice"}}});
        main_window = create_user_settings_dialog();
        user_main_dialog = main_window;
        update_users_display(main_window);
        gtk_widget_show(main_window);
        gtk_test::pump();
    }

    void TearDown() override
    {
        if (user_main_dialog) gtk_widget_destroy(user_main_dialog);
        user_main_dialog = nullptr;
        user_free_resource();
        gtk_test::pump();
    }

    // Opens the editor, edits the field, cancels; false when the editor did
    // not open or did not close.
    bool one_session(const editor_session &s)
    {
        if (s.list) ui_fixture::select_clist_rows(user_lookup_widget(main_window, s.list), {s.row});
        gtk_button_clicked(GTK_BUTTON(user_lookup_widget(main_window, s.button)));
        gtk_test::pump();
        GtkWidget *editor = visible_toplevel(s.dialog);
        if (!editor) return false;
        gtk_entry_set_text(GTK_ENTRY(user_lookup_widget(editor, s.entry)), s.text);
        gtk_test::pump();
        gtk_button_clicked(GTK_BUTTON(user_lookup_widget(editor, s.cancel)));
        gtk_test::pump();
        return visible_toplevel(s.dialog) == nullptr && !current_editor_user && !current_editor_group;
    }

    GtkWidget *main_window = nullptr;
    ui_fixture::command_recorder commands;  // nothing may be sent
};

TEST_P(EditorCycles, ResidentSizeGrowsLessThanOneMegabyte)
{
    const editor_session &s = GetParam();
    for (int i = 0; i < warm_up; ++i) ASSERT_TRUE(one_session(s)) << "warm-up session " << i;
    const long before = resident_kib();
    for (int i = 0; i < cycles; ++i) ASSERT_TRUE(one_session(s)) << "session " << i;
    const long after = resident_kib();
    EXPECT_TRUE(commands.sent().empty());

    std::printf("%s: %d sessions, VmRSS %ld KiB -> %ld KiB, growth %ld KiB\n", s.label, cycles, before,
                after, after - before);
    if (measures_memory) {
        EXPECT_LT(after - before, bound_kib) << s.label;
    }
}

INSTANTIATE_TEST_SUITE_P(EachEditor, EditorCycles, testing::ValuesIn(sessions),
                         [](const testing::TestParamInfo<editor_session> &info) {
                             std::string name;
                             for (const char *c = info.param.label; *c; ++c)
                                 if (g_ascii_isalnum(*c)) name += *c;
                             return name;
                         });

}  // namespace
