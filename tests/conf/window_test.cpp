// The real message and progress windows of waitingResult, under Xvfb.
#include "conf/conf.h"
#include "tests/support/gtk_test.h"

#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Depth-first search that checks root before its children and stops at the first widget with this
// name; only the child list is freed, not the widgets in it.
GtkWidget *find_named(GtkWidget *root, const char *name)
{
    if (g_strcmp0(gtk_widget_get_name(root), name) == 0)
        return root;
    if (!GTK_IS_CONTAINER(root))
        return nullptr;
    GtkWidget *found = nullptr;
    GList *children = gtk_container_get_children(GTK_CONTAINER(root));
    for (GList *l = children; l && !found; l = l->next)
        found = find_named(GTK_WIDGET(l->data), name);
    g_list_free(children);
    return found;
}

// Whether the window's area on screen holds more than one colour: a mapped
// window whose contents were never drawn is a plain background.
bool painted(GtkWidget *window)
{
    // The whole window is captured at its current size; a null capture counts as not painted.
    GdkWindow *gdk = gtk_widget_get_window(window);
    int w = 0, h = 0;
    gdk_drawable_get_size(gdk, &w, &h);
    GdkPixbuf *shot = gdk_pixbuf_get_from_drawable(nullptr, gdk, nullptr, 0, 0, 0, 0, w, h);
    if (!shot)
        return false;
    std::set<guint32> colours;
    int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar *pixels = gdk_pixbuf_get_pixels(shot);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const guchar *p = pixels + y * stride + x * channels;
            // Only the first three channels are packed into one 24-bit value, so an alpha channel
            // does not affect the count.
            colours.insert(guint32(p[0]) << 16 | guint32(p[1]) << 8 | p[2]);
        }
    g_object_unref(shot);
    return colours.size() > 1;
}

void put_event(GdkEvent *event, GtkWidget *window)
{
    // gdk_event_free drops a reference on the event's window, so one is taken here to balance it.
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->any.send_event = TRUE;
    gdk_event_put(event);
    gdk_event_free(event);
}

// The ways a message window is answered; dismiss_seam means conf_dismiss_window is called directly
// from the observer.
enum class answer { ok_button, escape_key, close_request, dismiss_seam };

// What the observer saw of a window, and how it answers a message window.
struct window_watch {
    answer how = answer::ok_button;
    int seen = 0;
    std::string title, message, window_title, label_text, ok_label;
    int mode = -1;
    bool mapped = false, viewable = false, was_painted = false;
    bool destroyed = false;
    // Set only by rescue, so a test that expects it to stay false shows that the chosen answer
    // closed the window by itself.
    bool rescued = false;  // the answer never arrived; the window was dismissed after all
    // Id of the pending ten-second timeout, or 0 once it has fired or been removed.
    guint rescue_source = 0;
    GtkWidget *window = nullptr;
    GtkWidget *bar = nullptr;
};

// Runs from an idle callback, so it acts once the message window's own loop is running; returning
// FALSE makes it run once.
gboolean answer_later(gpointer data)
{
    auto *watch = static_cast<window_watch *>(data);
    GtkWidget *window = watch->window;
    switch (watch->how) {
    case answer::ok_button:
        gtk_button_clicked(GTK_BUTTON(find_named(window, "conf_ok_button")));
        break;
    case answer::escape_key: {
        const guint keyval = GDK_KEY_Escape;
        GdkEvent *key = gdk_event_new(GDK_KEY_PRESS);
        key->key.keyval = keyval;
        key->key.time = GDK_CURRENT_TIME;
        GdkKeymapKey *keys = nullptr;
        gint n = 0;
        // The hardware keycode is taken from the keymap so the event carries the key code a
        // keyboard would send, not only the keyval.
        if (gdk_keymap_get_entries_for_keyval(nullptr, keyval, &keys, &n) && n > 0)
            key->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        g_free(keys);
        put_event(key, window);
        break;
    }
    case answer::close_request:  // what the window manager's close button sends
        put_event(gdk_event_new(GDK_DELETE), window);
        break;
    // Nothing to do: observe has already dismissed the window.
    case answer::dismiss_seam:
        break;
    }
    return FALSE;
}

// Closes a window that no answer reached, so a failing answer shows up as rescued rather than as a
// test that hangs.
gboolean rescue(gpointer data)
{
    auto *watch = static_cast<window_watch *>(data);
    // The id is cleared first because returning FALSE removes the source; on_destroy, which runs
    // during the dismissal, then does not try to remove it a second time.
    watch->rescue_source = 0;
    watch->rescued = true;
    conf_dismiss_window(watch->window);
    return FALSE;
}

// Marks the window as gone and cancels any pending rescue, so the timer cannot fire against a
// later window.
void on_destroy(GtkWidget *, gpointer data)
{
    auto *watch = static_cast<window_watch *>(data);
    watch->destroyed = true;
    if (watch->rescue_source)
        g_source_remove(watch->rescue_source);
    watch->rescue_source = 0;
}

// Called once for each window waitingResult shows, including nested ones, so a later window
// overwrites the earlier window's fields and seen counts them.
void observe(const char *title, const char *message, int mode, void *window, void *data)
{
    auto *watch = static_cast<window_watch *>(data);
    auto *widget = static_cast<GtkWidget *>(window);
    ++watch->seen;
    watch->title = title;
    watch->message = message;
    watch->mode = mode;
    watch->window = widget;
    watch->window_title = gtk_window_get_title(GTK_WINDOW(widget));
    watch->mapped = GTK_WIDGET_MAPPED(widget);
    // Mapped, viewable and painted are sampled here, when the observer is called, so the test can
    // tell whether the window was really on screen at that moment.
    watch->viewable = gdk_window_is_viewable(gtk_widget_get_window(widget));
    watch->was_painted = painted(widget);
    if (GtkWidget *label = find_named(widget, "conf_message_label"))
        watch->label_text = gtk_label_get_text(GTK_LABEL(label));
    if (GtkWidget *ok = find_named(widget, "conf_ok_button"))
        watch->ok_label = gtk_button_get_label(GTK_BUTTON(ok));
    watch->bar = find_named(widget, "conf_progress_bar");
    g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), watch);
    // Only message windows (mode 0) are answered; for a progress window the observer just records
    // what it saw and returns.
    if (mode != 0)
        return;
    if (watch->how == answer::dismiss_seam) {
        conf_dismiss_window(window);
    } else {
        // The answer is queued rather than given here, and the ten-second rescue is armed in case
        // it never takes effect.
        g_idle_add(answer_later, watch);
        watch->rescue_source = g_timeout_add_seconds(10, rescue, watch);
    }
}

class conf_window : public testing::Test {
protected:
    void SetUp() override
    {
        // The observer points at this fixture's watch, so each test resets watch by assigning a
        // fresh window_watch rather than by installing a new observer.
        gtk_test::init();
        conf_set_window_observer(observe, &watch);
    }
    void TearDown() override
    {
        conf_set_window_observer(nullptr, nullptr);
        // Pending events are handled before the next test, so callbacks that are still queued do
        // not run against that test's watch.
        gtk_test::pump();
    }
    window_watch watch;
};

TEST_F(conf_window, message_window_shows_title_message_and_ok_and_returns_on_every_answer)
{
    const char *message =
        "The current user has no right to execute the applet, Please login with root or an "
        "authorized user";
    for (answer how : {answer::ok_button, answer::escape_key, answer::close_request,
                       answer::dismiss_seam}) {
        // A fresh record each round, so a field left over from the previous answer cannot make
        // this one pass.
        watch = window_watch{};
        watch.how = how;
        SCOPED_TRACE(static_cast<int>(how));
        waitingResult("Verify user", message, 0, 1, nullptr, nullptr);

        EXPECT_EQ(watch.seen, 1);
        EXPECT_EQ(watch.mode, 0);
        EXPECT_EQ(watch.title, "Verify user");
        EXPECT_EQ(watch.window_title, "Verify user");
        EXPECT_EQ(watch.label_text, message);
        EXPECT_EQ(watch.ok_label, "_OK");
        EXPECT_TRUE(watch.mapped);
        EXPECT_TRUE(watch.viewable);
        EXPECT_TRUE(watch.was_painted);
        // Each of the four answers must both close the window and let waitingResult return;
        // rescued staying false shows that the rescue timer did not do it.
        EXPECT_TRUE(watch.destroyed);
        EXPECT_FALSE(watch.rescued);
    }
    // A late dismissal of a window that is gone does nothing.
    conf_dismiss_window(watch.window);
}

TEST_F(conf_window, text_that_is_not_utf8_is_shown_without_complaint)
{
    watch.how = answer::ok_button;
    // The strings hold bytes that are not valid UTF-8; the test requires the window to show valid
    // UTF-8 text that still starts with the readable prefix.
    waitingResult("Cannot remove user \xff", "caf\xe9: \x80", 0, 1, nullptr, nullptr);
    EXPECT_EQ(watch.seen, 1);
    EXPECT_TRUE(g_utf8_validate(watch.window_title.c_str(), -1, nullptr));
    EXPECT_TRUE(g_utf8_validate(watch.label_text.c_str(), -1, nullptr));
    EXPECT_EQ(watch.label_text.rfind("caf", 0), 0u);
}

struct work_record {
    window_watch *watch = nullptr;
    int calls = 0;
    void *data_seen = nullptr;
    bool mapped = false, viewable = false, was_painted = false;
    int result = 0;
};

// Records what the progress window looked like while the work ran; its return value is what
// waitingResult is expected to return.
int record_work(void *data)
{
    auto *rec = static_cast<work_record *>(data);
    ++rec->calls;
    rec->data_seen = data;
    GtkWidget *window = rec->watch->window;
    if (window) {
        rec->mapped = GTK_WIDGET_MAPPED(window);
        rec->viewable = gdk_window_is_viewable(gtk_widget_get_window(window));
        rec->was_painted = painted(window);
    }
    return rec->result;
}

TEST_F(conf_window, progress_window_is_on_screen_before_the_work_runs_once_then_goes)
{
    work_record rec;
    rec.watch = &watch;
    rec.result = 42;
    // 42 passes from rec.result through record_work and back out of waitingResult.
    EXPECT_EQ(waitingResult("Load users/groups", "Loading user and group properties, Please Wait ...",
                            1, 1, record_work, &rec),
              42);

    EXPECT_EQ(rec.calls, 1);
    EXPECT_EQ(rec.data_seen, &rec);
    EXPECT_EQ(watch.seen, 1);
    EXPECT_EQ(watch.mode, 1);
    EXPECT_EQ(watch.window_title, "Load users/groups");
    EXPECT_EQ(watch.label_text, "Loading user and group properties, Please Wait ...");
    EXPECT_NE(watch.bar, nullptr);
    EXPECT_TRUE(rec.mapped);
    EXPECT_TRUE(rec.viewable);
    EXPECT_TRUE(rec.was_painted);
    EXPECT_TRUE(watch.destroyed);

    watch = window_watch{};
    // With no work function, the progress window still appears and closes, and 0 is returned.
    EXPECT_EQ(waitingResult("Delete Group(s)", "Deleting", 1, 1, nullptr, nullptr), 0);
    EXPECT_EQ(watch.seen, 1);
    EXPECT_TRUE(watch.destroyed);
}

struct slow_work {
    window_watch *watch;
    std::string command;
    int pos_before = 0, pos_after = 0;
};

// The bar's activity position is read before and after a command that takes about 0.6 seconds;
// they differ only if the bar keeps pulsing while create_profile waits for the command.
int run_slow_command(void *data)
{
    auto *work = static_cast<slow_work *>(data);
    work->pos_before = GTK_PROGRESS_BAR(work->watch->bar)->activity_pos;
    // Whatever create_profile returns goes straight to destroy_profile; only the time the command
    // takes matters here.
    destroy_profile(create_profile(work->command.c_str()));
    work->pos_after = GTK_PROGRESS_BAR(work->watch->bar)->activity_pos;
    return 0;
}

TEST_F(conf_window, bar_keeps_pulsing_while_a_command_of_the_work_runs)
{
    char dir[] = "/tmp/conf-window.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string script = std::string(dir) + "/slow.sh";
    ASSERT_TRUE(g_file_set_contents(script.c_str(), "#!/bin/sh\nsleep 0.6\n", -1, nullptr));
    chmod(script.c_str(), 0755);

    slow_work work{&watch, script + " read-users"};
    waitingResult("Add/Modify user", "Saving", 1, 1, run_slow_command, &work);
    // An unchanged position would mean the bar did not move while the command ran.
    EXPECT_NE(work.pos_after, work.pos_before);

    unlink(script.c_str());
    rmdir(dir);
}

struct nested {
    window_watch *watch;
    int answered = 0;
};

// Opens a message window from inside the progress window's work; the observer answers it with the
// OK button, and the returned 1 shows the work ran to its end.
int show_message_inside_work(void *data)
{
    auto *n = static_cast<nested *>(data);
    n->watch->how = answer::ok_button;
    waitingResult("Cannot remove user", "A user cannot leave their primary group", 0, 1, nullptr,
                  nullptr);
    return ++n->answered;
}

TEST_F(conf_window, message_window_opened_by_the_work_is_answered_and_the_work_goes_on)
{
    nested n{&watch};
    EXPECT_EQ(waitingResult("Add/Modify group", "Saving", 1, 1, show_message_inside_work, &n), 1);
    // Two windows: the progress window, then the nested message window, whose title is the last
    // one recorded.
    EXPECT_EQ(watch.seen, 2);
    EXPECT_EQ(watch.title, "Cannot remove user");
}

}  // namespace

struct message_steps {
    window_watch *watch;
    std::vector<std::string> shown;  // the label's text after each step
};

// The label is looked up once, in the progress window, and read again after each call, so both the
// replacement and the return to the original text are seen on the same widget.
int replace_message_twice(void *data)
{
    auto *steps = static_cast<message_steps *>(data);
    GtkWidget *label = find_named(steps->watch->window, "conf_message_label");
    conf_progress_message("Waiting for process 42 (vipw), which holds /etc/.pwd.lock");
    steps->shown.push_back(gtk_label_get_text(GTK_LABEL(label)));
    steps->shown.push_back(steps->watch->message);  // what the observer was told
    // A null message brings back the window's own text.
    conf_progress_message(nullptr);
    steps->shown.push_back(gtk_label_get_text(GTK_LABEL(label)));
    return 0;
}

TEST_F(conf_window, progress_message_replaces_the_windows_own_and_gives_it_back)
{
    message_steps steps{&watch, {}};
    waitingResult("Add/Modify user", "Saving", 1, 1, replace_message_twice, &steps);
    EXPECT_EQ(steps.shown, (std::vector<std::string>{"Waiting for process 42 (vipw), which holds /etc/.pwd.lock",
                                                     "Waiting for process 42 (vipw), which holds /etc/.pwd.lock",
                                                     "Saving"}));
    // Outside a progress window there is nothing to show it in.
    conf_progress_message("nowhere");
}
