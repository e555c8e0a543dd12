// The modal message window (mode 0) and progress window (mode 1).
#include "conf/command_runner.h"
#include "conf/conf.h"
#include "conf/i18n.h"

#include <gtk/gtk.h>

#include <string>
#include <unordered_set>

namespace {

conf_window_observer window_observer = nullptr;
void *window_observer_data = nullptr;

// Message windows currently waiting for an answer, so that a late or
// repeated conf_dismiss_window never touches a destroyed widget.
std::unordered_set<GtkWidget *> &open_message_windows()
{
    static std::unordered_set<GtkWidget *> open;
    return open;
}

// Labels and titles must be UTF-8; a failure reason or a name read from the
// system may not be.
std::string displayable(const char *text)
{
    if (!text)
        return {};
    gchar *valid = g_utf8_make_valid(text, -1);
    std::string out = valid;
    g_free(valid);
    return out;
}

// Makes the window visible on the screen and painted before returning, so
// that nothing the caller does next (a long work function) leaves an empty
// frame on screen.
void show_on_screen(GtkWidget *window)
{
    gtk_widget_show_all(window);
    gtk_widget_show_now(window);  // returns once the window is mapped
    GdkDisplay *display = gtk_widget_get_display(window);
    gdk_display_sync(display);    // the server's Expose events are queued now
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    gdk_window_process_all_updates();
    gdk_display_sync(display);
}

// Gives the window to the window whose grab is current, so that it sits on
// top of the dialog it answers.
void set_parent(GtkWindow *window)
{
    GtkWidget *grab = gtk_grab_get_current();
    GtkWidget *top = grab ? gtk_widget_get_toplevel(grab) : nullptr;
    if (top && GTK_IS_WINDOW(top) && top != GTK_WIDGET(window))
        gtk_window_set_transient_for(window, GTK_WINDOW(top));
}

void notify_observer(const std::string &title, const std::string &message, int mode,
                     GtkWidget *window)
{
    if (window_observer)
        window_observer(title.c_str(), message.c_str(), mode, window, window_observer_data);
}

GtkWidget *message_label(const std::string &message)
{
    GtkWidget *label = gtk_label_new(message.c_str());
    gtk_widget_set_name(label, "conf_message_label");
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_misc_set_padding(GTK_MISC(label), 12, 12);
    return label;
}

struct message_wait {
    GMainLoop *loop = nullptr;
    bool answered = false;
    bool destroyed = false;
};

void on_message_response(GtkDialog *, gint, gpointer data)
{
    auto *wait = static_cast<message_wait *>(data);
    wait->answered = true;
    if (wait->loop && g_main_loop_is_running(wait->loop))
        g_main_loop_quit(wait->loop);
}

// GtkDialog has already turned the close request (window manager or Escape)
// into a response; keep the window alive until the answer is taken.
gboolean on_message_delete(GtkWidget *, GdkEvent *, gpointer)
{
    return TRUE;
}

void on_message_destroy(GtkWidget *window, gpointer data)
{
    auto *wait = static_cast<message_wait *>(data);
    open_message_windows().erase(window);
    wait->destroyed = true;
    on_message_response(nullptr, GTK_RESPONSE_NONE, data);
}

void run_message_window(const std::string &title, const std::string &message)
{
    GtkWidget *dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_dialog_set_has_separator(GTK_DIALOG(dialog), FALSE);
    set_parent(GTK_WINDOW(dialog));
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), message_label(message), TRUE, TRUE, 0);
    GtkWidget *ok = gtk_dialog_add_button(GTK_DIALOG(dialog), _("_OK"), GTK_RESPONSE_OK);
    gtk_widget_set_name(ok, "conf_ok_button");
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_widget_grab_focus(ok);

    message_wait wait;
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), &wait);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(on_message_delete), nullptr);
    gulong destroy_id = g_signal_connect(dialog, "destroy", G_CALLBACK(on_message_destroy), &wait);
    open_message_windows().insert(dialog);

    show_on_screen(dialog);
    notify_observer(title, message, 0, dialog);
    if (!wait.answered) {
        wait.loop = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(wait.loop);
        g_main_loop_unref(wait.loop);
        wait.loop = nullptr;
    }
    if (!wait.destroyed) {
        g_signal_handler_disconnect(dialog, destroy_id);
        open_message_windows().erase(dialog);
        gtk_widget_destroy(dialog);
    }
}

void pulse(void *bar)
{
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
    gdk_window_process_all_updates();
    gdk_flush();
}

// The progress window on screen, for conf_progress_message.
struct shown_progress {
    std::string title;
    std::string message;  // its own message
    GtkWidget *window = nullptr;
    GtkWidget *label = nullptr;
    GtkWidget *bar = nullptr;
};
shown_progress *current_progress = nullptr;

int run_progress_window(const std::string &title, const std::string &message, conf_work_fn work,
                        void *data)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(window);  // kept alive here even if someone destroys it
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_deletable(GTK_WINDOW(window), FALSE);
    gtk_container_set_border_width(GTK_CONTAINER(window), 12);
    set_parent(GTK_WINDOW(window));
    // The work cannot be interrupted; closing the window would only hide it.
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_true), nullptr);

    GtkWidget *box = gtk_vbox_new(FALSE, 8);
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkWidget *label = message_label(message);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    GtkWidget *bar = gtk_progress_bar_new();
    gtk_widget_set_name(bar, "conf_progress_bar");
    gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(bar), 0.05);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));

    show_on_screen(window);
    notify_observer(title, message, 1, window);

    // Commands run by the work keep the bar moving.
    conf::busy_tick previous = conf::set_busy_tick({pulse, bar});
    shown_progress shown{title, message, window, label, bar};
    shown_progress *outer = current_progress;
    current_progress = &shown;
    int result = work ? work(data) : 0;
    current_progress = outer;
    conf::set_busy_tick(previous);

    gtk_widget_destroy(window);
    g_object_unref(window);
    gdk_flush();
    return result;
}

}  // namespace

extern "C" int waitingResult(const char *title, const char *message, int mode, int /*flag*/,
                             conf_work_fn work, void *data)
{
    if (!gdk_display_get_default()) {
        // No display to show anything on: still do the work.
        g_warning("no display for the window \"%s\"", title ? title : "");
        return mode == 1 && work ? work(data) : 0;
    }
    std::string shown_title = displayable(title);
    std::string shown_message = displayable(message);
    if (mode == 1)
        return run_progress_window(shown_title, shown_message, work, data);
    run_message_window(shown_title, shown_message);
    return 0;
}

extern "C" void conf_set_window_observer(conf_window_observer observer, void *user_data)
{
    window_observer = observer;
    window_observer_data = observer ? user_data : nullptr;
}

extern "C" void conf_dismiss_window(void *window)
{
    auto *widget = static_cast<GtkWidget *>(window);
    if (open_message_windows().count(widget))
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
}

extern "C" void conf_progress_message(const char *message)
{
    shown_progress *shown = current_progress;
    if (!shown) return;
    std::string text = message ? displayable(message) : shown->message;
    if (text != gtk_label_get_text(GTK_LABEL(shown->label))) {
        gtk_label_set_text(GTK_LABEL(shown->label), text.c_str());
        notify_observer(shown->title, text, 1, shown->window);
    }
    pulse(shown->bar);
    // The new text is laid out and drawn now: the work goes on at once.
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    gdk_window_process_all_updates();
    gdk_flush();
}
