// Timing the main window's build and fill, for load_bench.
#pragma once

// Median wall-clock ms of create_user_settings_dialog + update_users_display
// over repeat runs, on the registry as it is.  Uses the display in DISPLAY
// when one answers, else starts a private Xvfb for the rest of the process.
double median_display_ms(int repeat);

// Initialises GTK on the display in DISPLAY when one answers, else on a
// private Xvfb that lives as long as this process (DISPLAY is set to it, so
// that child processes use it too).  False when neither works.
bool init_bench_display();

// Runs the main loop until the server has answered everything asked of it
// and nothing is pending: what was shown is on screen.
void settle_display();
