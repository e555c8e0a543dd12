// Spin buttons that show a stored value.  A spin button holds only values of
// its range and shows any other at the nearest end of it; read back as is,
// an ageing value of 99,999 would become the end of the range, and pressing
// OK without touching the field would change the account.  The value shown
// is therefore remembered with the value it stands for, which is read back
// for as long as the text in the spin button is not edited.  Once it is,
// what was typed is read, the end of the range included.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

// Shows shown in spin (clamped to its range); kept is what
// read_spin_value gives back until the text in spin is edited.
void show_spin_value(GtkWidget *spin, int64_t shown, int64_t kept);
inline void show_spin_value(GtkWidget *spin, int64_t value) { show_spin_value(spin, value, value); }

// The value of spin, a number typed but not yet committed included (OK by
// Alt+O leaves the focus in the spin button); the kept value while the text
// is still the one show_spin_value put there.  Typed text that is not a
// whole number of the range is committed as GTK commits it (clamped to the
// range, which the spin button then shows): callers that must not take that
// ask spin_value_problem first.
int64_t read_spin_value(GtkWidget *spin);

// Why the text typed into spin cannot be read as it stands: not a whole
// number, or outside the spin button's range.  What was typed counts even
// after the spin button committed it (leaving the field does) and shows
// the clamped number instead; first_spin_value_problem shows it again.  field names the value in the
// message ("UID").  Nothing when the text was not edited or holds a number
// of the range.
std::optional<std::string> spin_value_problem(GtkWidget *spin, const char *field);

struct spin_field {
    const char *widget_name;  // found in the dialog with user_lookup_widget
    const char *field;        // for messages
};
// The first spin_value_problem among the dialog's sensitive spin buttons of
// fields, in their order; spin buttons not found are skipped.
std::optional<std::string> first_spin_value_problem(GtkWidget *dialog, std::initializer_list<spin_field> fields);

// The width of a spin button for a user or group id: ten digits.
inline constexpr int id_spin_width = 120;
