/*
 * Opens a display for the benchmarks and times how long the main window takes to build and fill.
 * init_bench_display first tries the display in DISPLAY. Otherwise it forks an Xvfb, reads the
 * display number from a pipe and points DISPLAY at it. stop_private_server, registered with
 * atexit, kills that child and reaps it through the shared private_server pid. median_display_ms
 * initialises the display itself before it times anything.
 */
#include "bench/display_timing.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/main_window/main_window.h"

namespace {

// Holds 0 when no private server runs, so stop_private_server acts at most once.
pid_t private_server = 0;

void stop_private_server()
{
    if (private_server > 0) {
        kill(private_server, SIGTERM);
        waitpid(private_server, nullptr, 0);
        private_server = 0;
    }
}

// Xvfb chooses a free display itself and writes its number to the pipe
// once it accepts clients.
bool start_private_server()
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    private_server = fork();
    if (private_server < 0)
        return false;
    if (private_server == 0) {
        close(fds[0]);
        // Its complaints about displays in use, on its way to a free one, are noise here.
        if (int null = open("/dev/null", O_WRONLY); null >= 0)
            dup2(null, STDERR_FILENO);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
               "tcp", "-noreset", static_cast<char *>(nullptr));
        // Reached only when Xvfb cannot be run; the parent then reads end-of-file and gets no
        // number.
        _exit(127);
    }
    // With its own write end closed, the parent's read ends at end-of-file if the child dies
    // without writing.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty())
        return false;
    // Registered only once a server answered, so a failed start leaves nothing to stop.
    std::atexit(stop_private_server);
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("XAUTHORITY");
    return true;
}

}  // namespace

bool init_bench_display()
{
    int argc = 0;
    char **argv = nullptr;
    // gtk_init_check returns false instead of aborting when no display answers, which leaves room
    // for the Xvfb fallback.
    if (std::getenv("DISPLAY") && gtk_init_check(&argc, &argv))
        return true;
    return start_private_server() && gtk_init_check(&argc, &argv);
}

void settle_display()
{
    GdkDisplay *display = gdk_display_get_default();
    for (int round = 0; round < 2; ++round) {
        // Expose events for what was mapped arrive only after the server saw the map.
        gdk_display_sync(display);
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        gdk_window_process_all_updates();
    }
    // A last sync waits for whatever the final updates sent.
    gdk_display_sync(display);
}

double median_display_ms(int repeat)
{
    if (!init_bench_display()) {
        std::fprintf(stderr, "load_bench: no X display and no Xvfb\n");
        std::exit(1);
    }
    std::vector<double> times;
    for (int r = 0; r < repeat; ++r) {
        const auto start = std::chrono::steady_clock::now();
        // The timed span covers building and filling only, not showing.
        GtkWidget *window = create_user_settings_dialog();
        update_users_display(window);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // Teardown and its events run outside the timed span, so one run's cleanup does not weigh
        // on the next.
        gtk_widget_destroy(window);
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
    }
    std::sort(times.begin(), times.end());
    // For an even count this takes the upper middle; for example, 4 sorted times give index 2.
    return times[times.size() / 2];
}
