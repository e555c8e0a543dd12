// Helpers for tests that build real GTK widgets under Xvfb.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <string>
#include <vector>

namespace gtk_test {

// Initialises GTK once per process (needs DISPLAY); later calls do nothing.
void init();

// Runs the main loop until no event is pending.
void pump();
// Runs the main loop for about ms milliseconds (lets a window get mapped).
void pump_for(int ms);

struct log_record {
    std::string domain;  // "" for the default domain
    GLogLevelFlags level;
    std::string message;
};

// Captures every GLib log message of every domain while it lives (criticals
// still abort under G_DEBUG=fatal-criticals after being recorded).
class log_capture {
public:
    log_capture();
    ~log_capture();
    log_capture(const log_capture &) = delete;
    log_capture &operator=(const log_capture &) = delete;

    const std::vector<log_record> &records() const { return records_; }
    // Messages of this level in the default domain with exactly this text.
    std::size_t count(GLogLevelFlags level, const std::string &message) const;
    // Messages of this level, any domain, any text.
    std::size_t count(GLogLevelFlags level) const;
    void clear() { records_.clear(); }

private:
    static void handler(const gchar *domain, GLogLevelFlags level, const gchar *message,
                        gpointer self);
    std::vector<log_record> records_;
    GLogFunc previous_;
    gpointer previous_data_;
};

struct shown_window {
    std::string title;
    std::string message;
    int mode;  // 0 message window, 1 progress window
};

// Records every waitingResult window while it lives and dismisses each
// message window (mode 0) at once, as if OK had been clicked.
class conf_window_answerer {
public:
    conf_window_answerer();
    ~conf_window_answerer();
    conf_window_answerer(const conf_window_answerer &) = delete;
    conf_window_answerer &operator=(const conf_window_answerer &) = delete;

    const std::vector<shown_window> &windows() const { return windows_; }
    // The message windows among them (progress windows left out).
    std::vector<shown_window> messages() const;
    void clear() { windows_.clear(); }

private:
    static void observe(const char *title, const char *message, int mode, void *window,
                        void *self);
    std::vector<shown_window> windows_;
};

}  // namespace gtk_test
