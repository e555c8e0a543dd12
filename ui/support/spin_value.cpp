#include "ui/support/spin_value.h"

#include <cmath>

namespace {

struct shown_value {
    int64_t shown;  // as the spin button holds it, after clamping
    int64_t kept;
};

constexpr const char *shown_value_key = "user-applet-shown-value";

// The whole value; gtk_spin_button_get_value_as_int ends at 2^31 - 1, ids
// do not.
int64_t whole_value(GtkSpinButton *button)
{
    return std::llround(gtk_spin_button_get_value(button));
}

}  // namespace

void show_spin_value(GtkWidget *spin, int64_t shown, int64_t kept)
{
    GtkSpinButton *button = GTK_SPIN_BUTTON(spin);
    gtk_spin_button_set_value(button, static_cast<double>(shown));
    auto *value = g_new(shown_value, 1);
    *value = {whole_value(button), kept};
    g_object_set_data_full(G_OBJECT(spin), shown_value_key, value, g_free);
}

int64_t read_spin_value(GtkWidget *spin)
{
    GtkSpinButton *button = GTK_SPIN_BUTTON(spin);
    gtk_spin_button_update(button);
    const int64_t value = whole_value(button);
    const auto *shown = static_cast<const shown_value *>(g_object_get_data(G_OBJECT(spin), shown_value_key));
    return shown && shown->shown == value ? shown->kept : value;
}
