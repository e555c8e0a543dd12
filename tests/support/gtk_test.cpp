/*
 * Test helpers for GTK. init starts GTK once per process, retrying later if a display was missing.
 * pump and pump_for drive the main loop. log_capture takes over GLib's default log handler for its
 * lifetime, and conf_window_answerer takes over the conf window observer; both give these back in
 * their destructors.
 */
#include "tests/support/gtk_test.h"

#include <gtest/gtest.h>

#include "conf/conf.h"

namespace gtk_test {

void init()
{
    static bool done = false;
    if (done)
        return;
    int argc = 0;
    char **argv = nullptr;
    // On failure ASSERT_TRUE returns before done is set, so a later call tries again.
    ASSERT_TRUE(gtk_init_check(&argc, &argv)) << "no X display (DISPLAY is not set or not answering)";
    done = true;
}

void pump()
{
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

void pump_for(int ms)
{
    // g_get_monotonic_time counts microseconds. There is a 5 ms sleep between pumps and one last
    // pump after the deadline.
    gint64 until = g_get_monotonic_time() + gint64(ms) * 1000;
    while (g_get_monotonic_time() < until) {
        pump();
        g_usleep(5000);
    }
    pump();
}

log_capture::log_capture()
{
    previous_ = g_log_set_default_handler(handler, this);
    previous_data_ = nullptr;
}

log_capture::~log_capture()
{
    g_log_set_default_handler(previous_, previous_data_);
}

void log_capture::handler(const gchar *domain, GLogLevelFlags level, const gchar *message,
                          gpointer self)
{
    auto *capture = static_cast<log_capture *>(self);
    // Masking with G_LOG_LEVEL_MASK drops flag bits such as G_LOG_FLAG_FATAL, so count compares
    // plain levels.
    capture->records_.push_back(log_record{domain ? domain : "",
                                           GLogLevelFlags(level & G_LOG_LEVEL_MASK),
                                           message ? message : ""});
}

std::size_t log_capture::count(GLogLevelFlags level, const std::string &message) const
{
    std::size_t n = 0;
    for (const auto &r : records_)
        if (r.domain.empty() && r.level == level && r.message == message)
            ++n;
    return n;
}

std::size_t log_capture::count(GLogLevelFlags level) const
{
    std::size_t n = 0;
    for (const auto &r : records_)
        if (r.level == level)
            ++n;
    return n;
}

conf_window_answerer::conf_window_answerer()
{
    conf_set_window_observer(observe, this);
}

conf_window_answerer::~conf_window_answerer()
{
    conf_set_window_observer(nullptr, nullptr);
}

std::vector<shown_window> conf_window_answerer::messages() const
{
    std::vector<shown_window> found;
    for (const shown_window &w : windows_)
        if (w.mode == 0)
            found.push_back(w);
    return found;
}

void conf_window_answerer::observe(const char *title, const char *message, int mode,
                                   void *window, void *self)
{
    auto *answerer = static_cast<conf_window_answerer *>(self);
    answerer->windows_.push_back(shown_window{title ? title : "", message ? message : "", mode});
    // Message windows are closed at once; progress windows are only recorded.
    if (mode == 0)
        conf_dismiss_window(window);
}

}  // namespace gtk_test
