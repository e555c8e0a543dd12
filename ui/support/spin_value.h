// Spin buttons that show a stored value.  A spin button holds only values of
// its range and shows any other at the nearest end of it; read back as is,
// an id of 150,000 or an ageing value of 99,999 would become the end of the
// range, and pressing OK without touching the field would change the
// account.  The value shown is therefore remembered with the value it stands
// for, which is read back for as long as the spin button still shows it.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

// Shows shown in spin (clamped to its range); kept is what
// read_spin_value gives back until the value shown changes.
void show_spin_value(GtkWidget *spin, int64_t shown, int64_t kept);
inline void show_spin_value(GtkWidget *spin, int64_t value) { show_spin_value(spin, value, value); }

// The value of spin, a number typed but not yet committed included (OK by
// Alt+O leaves the focus in the spin button); the kept value while the spin
// button still shows what show_spin_value put there.
int64_t read_spin_value(GtkWidget *spin);

// The width of a spin button for a user or group id: ten digits.
inline constexpr int id_spin_width = 100;
