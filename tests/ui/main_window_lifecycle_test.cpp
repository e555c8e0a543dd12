// The main window's "response": help keeps it, everything else (Escape,
// the window manager's close, Exit) ends the program's main loop.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include <functional>

#include "model/registry.h"
#include "tests/support/gtk_test.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/main_window/main_window.h"
#include "ui/support/widget_lookup.h"

namespace {

// SetUp repeats start-up: the registry is filled, the window is stored in user_main_dialog and
// filled, the response handler is connected, and the window is shown centred with a grab.
class MainWindowLifecycle : public testing::Test {
protected:
    void SetUp() override
    {
        gtk_test::init();
        main_window_fixture::fill_workstation();
        // As start-up does it.
        user_main_dialog = create_user_settings_dialog();
        dialog = user_main_dialog;
        update_users_display(dialog);
        g_signal_connect(dialog, "response", G_CALLBACK(cb_user_settings_dialog_response), nullptr);
        // The destroy flag lets tests see that the window went away, and keeps TearDown from
        // destroying it a second time.
        g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer flag) {
                             *static_cast<bool *>(flag) = true;
                         }),
                         &destroyed);
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
        gtk_widget_show(dialog);
        gtk_grab_add(dialog);
        gtk_test::pump_for(100);
    }
    void TearDown() override
    {
        if (!destroyed) {
            gtk_grab_remove(dialog);
            gtk_widget_destroy(dialog);
        }
        // user_main_dialog is cleared in every case, so a later test never sees this window
        // through it.
        user_main_dialog = nullptr;
        user_free_resource();
    }

    // Runs the main loop, doing action once it runs; false when the loop
    // did not end within a few seconds.
    bool main_loop_ends_after(std::function<void()> action)
    {
        struct state {
            std::function<void()> action;
            bool timed_out = false;
        } s{std::move(action)};
        // The action runs from an idle source, so it runs only once gtk_main has started.
        // Returning FALSE removes the source after one run.
        g_idle_add(+[](gpointer p) -> gboolean {
            static_cast<state *>(p)->action();
            return FALSE;
        }, &s);
        // If the action never ends the loop, this 5 second guard ends it and marks the run as
        // timed out.
        guint guard = g_timeout_add(5000, +[](gpointer p) -> gboolean {
            static_cast<state *>(p)->timed_out = true;
            gtk_main_quit();
            return FALSE;
        }, &s);
        gtk_main();
        // A guard that has not fired is removed here, so it cannot write into s after this frame
        // is gone.
        if (!s.timed_out)
            g_source_remove(guard);
        return !s.timed_out;
    }

    // After shutdown the window is destroyed, the global pointer is cleared, both registry lists
    // are empty and no grab is left.
    void expect_shut_down()
    {
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(user_main_dialog, nullptr);
        EXPECT_TRUE(users_list.empty());
        EXPECT_TRUE(groups_list.empty());
        EXPECT_EQ(gtk_grab_get_current(), nullptr);
    }

    GtkWidget *dialog = nullptr;
    bool destroyed = false;
};

TEST_F(MainWindowLifecycle, HelpLogsOnceAndKeepsTheWindowUsable)
{
    gtk_test::log_capture log;
    // A help response logs exactly one message and nothing else, leaving the window, the global
    // pointer and the registry as they were.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_HELP);
    gtk_test::pump();
    EXPECT_EQ(log.count(G_LOG_LEVEL_MESSAGE, "HELP: TBD"), 1u);
    EXPECT_EQ(log.records().size(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(user_main_dialog, dialog);
    EXPECT_TRUE(gtk_widget_get_mapped(dialog));
    EXPECT_EQ(users_list.size(), 8u);

    // Still usable: selecting a user makes Modify sensitive.
    gtk_clist_select_row(GTK_CLIST(user_lookup_widget(dialog, "user_clist")), 0, 0);
    EXPECT_TRUE(gtk_widget_get_sensitive(user_lookup_widget(dialog, "user_modify_button")));
}

TEST_F(MainWindowLifecycle, EscapeEndsTheMainLoopAndReleasesEverything)
{
    // A press alone: the window is gone before a release could reach it.
    ASSERT_TRUE(main_loop_ends_after([&] {
        // The key press goes to the window's GdkWindow at no given position, with no modifiers
        // held.
        gdk_test_simulate_key(dialog->window, -1, -1, GDK_Escape, GdkModifierType(0), GDK_KEY_PRESS);
    }));
    expect_shut_down();
}

TEST_F(MainWindowLifecycle, WindowManagerCloseEndsTheMainLoop)
{
    ASSERT_TRUE(main_loop_ends_after([&] {
        GdkEvent *event = gdk_event_new(GDK_DELETE);
        // gdk_event_free releases the event's window, so a reference is taken for it; send_event
        // marks the event as sent rather than coming from the display.
        event->any.window = GDK_WINDOW(g_object_ref(dialog->window));
        event->any.send_event = TRUE;
        gtk_main_do_event(event);
        gdk_event_free(event);
    }));
    expect_shut_down();
}

TEST_F(MainWindowLifecycle, AnyOtherResponseShutsDown)
{
    // OK stands for every response other than help.
    ASSERT_TRUE(main_loop_ends_after([&] { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK); }));
    expect_shut_down();
}

TEST_F(MainWindowLifecycle, ExitButtonShutsDown)
{
    ASSERT_TRUE(main_loop_ends_after(
        [&] { gtk_button_clicked(GTK_BUTTON(user_lookup_widget(dialog, "cancel_button"))); }));
    expect_shut_down();
}

}  // namespace
