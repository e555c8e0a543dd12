/*
 * Polls the toplevel windows every 10 ms from the GLib main loop, looking for a visible message
 * dialog not yet marked as answered. It records that dialog's message type and text, then gives it
 * the next queued answer, or the default when the queue is empty. The timeout keeps firing while
 * gtk_dialog_run spins its nested loop, which is how a blocking dialog gets answered. The
 * destructor removes the source.
 */
#include "tests/support/message_dialog_answerer.h"

namespace gtk_test {

namespace {
constexpr const char *answered_key = "message-dialog-answerer-answered";
}

message_dialog_answerer::message_dialog_answerer(dialog_answer default_answer)
    : default_answer_(default_answer)
{
    source_ = g_timeout_add(10, poll, this);
}

message_dialog_answerer::~message_dialog_answerer()
{
    g_source_remove(source_);
}

gboolean message_dialog_answerer::poll(gpointer self)
{
    auto *answerer = static_cast<message_dialog_answerer *>(self);
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *w = toplevels; w; w = w->next) {
        GtkWidget *window = GTK_WIDGET(w->data);
        if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(window) &&
            !g_object_get_data(G_OBJECT(window), answered_key)) {
            answerer->answer(window);
            break;  // the rest waits for the next tick: the answer ends a nested loop
        }
    }
    g_list_free(toplevels);
    // Returning TRUE keeps the timeout installed until the destructor removes it.
    return TRUE;
}

void message_dialog_answerer::answer(GtkWidget *dialog)
{
    // The mark is set before responding, so a later tick that still sees the dialog visible never
    // answers it a second time.
    g_object_set_data(G_OBJECT(dialog), answered_key, GINT_TO_POINTER(1));

    gchar *text = nullptr;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(dialog, "text", &text, "message-type", &type, nullptr);
    asked_.push_back(asked_dialog{type, text ? text : ""});
    g_free(text);

    dialog_answer a = default_answer_;
    if (!queued_.empty()) {
        a = queued_.front();
        queued_.pop_front();
    }
    switch (a) {
    case dialog_answer::yes: gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES); break;
    case dialog_answer::no: gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO); break;
    case dialog_answer::ok: gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK); break;
    case dialog_answer::escape: g_signal_emit_by_name(dialog, "close"); break;
    }
}

}  // namespace gtk_test
