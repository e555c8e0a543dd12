// Timing the main window's build and fill, for load_bench.
#pragma once

// Median wall-clock ms of create_user_settings_dialog + update_users_display
// over repeat runs, on the registry as it is.  Uses the display in DISPLAY
// when one answers, else starts a private Xvfb for the rest of the process.
double median_display_ms(int repeat);
