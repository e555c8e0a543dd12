// Answers the GTK message dialogs (gtk_message_dialog_new + gtk_dialog_run)
// that the code under test opens, the way a person would: the real dialog is
// found among the top-level windows while it runs and given a response.
#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <string>
#include <vector>

namespace gtk_test {

enum class dialog_answer {
    yes,
    no,
    ok,
    escape,  // closed without an answer (the dialog's "close" binding, as Escape does)
};

struct asked_dialog {
    GtkMessageType type;
    std::string text;
};

class message_dialog_answerer {
public:
    // Answers every dialog with default_answer unless answers were queued.
    explicit message_dialog_answerer(dialog_answer default_answer = dialog_answer::no);
    ~message_dialog_answerer();
    message_dialog_answerer(const message_dialog_answerer &) = delete;
    message_dialog_answerer &operator=(const message_dialog_answerer &) = delete;

    // The next dialog gets this answer (queued answers are used in order).
    void queue(dialog_answer answer) { queued_.push_back(answer); }
    const std::vector<asked_dialog> &asked() const { return asked_; }
    void clear() { asked_.clear(); }

private:
    static gboolean poll(gpointer self);
    void answer(GtkWidget *dialog);

    dialog_answer default_answer_;
    std::deque<dialog_answer> queued_;
    std::vector<asked_dialog> asked_;
    guint source_ = 0;
};

}  // namespace gtk_test
