#include "ui/support/spin_value.h"

namespace {

struct shown_value {
    int shown;  // as the spin button holds it, after clamping
    int kept;
};

constexpr const char *shown_value_key = "user-applet-shown-value";

}  // namespace

void show_spin_value(GtkWidget *spin, int shown, int kept)
{
    GtkSpinButton *button = GTK_SPIN_BUTTON(spin);
    gtk_spin_button_set_value(button, shown);
    auto *value = g_new(shown_value, 1);
    *value = {gtk_spin_button_get_value_as_int(button), kept};
    g_object_set_data_full(G_OBJECT(spin), shown_value_key, value, g_free);
}

int read_spin_value(GtkWidget *spin)
{
    GtkSpinButton *button = GTK_SPIN_BUTTON(spin);
    gtk_spin_button_update(button);
    const int value = gtk_spin_button_get_value_as_int(button);
    const auto *shown = static_cast<const shown_value *>(g_object_get_data(G_OBJECT(spin), shown_value_key));
    return shown && shown->shown == value ? shown->kept : value;
}
