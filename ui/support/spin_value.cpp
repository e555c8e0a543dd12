#include "ui/support/spin_value.h"
#include "conf/i18n.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ui/support/widget_lookup.h"

namespace {

struct shown_value {
    int64_t kept = 0;
    bool edited = false;      // the text has changed since it was shown
    std::string typed;        // the text as last typed, once edited
    bool committing = false;  // GTK is taking the typed text as the value
    bool formatting = false;  // ... and now shows that value in its place
};

constexpr const char *shown_value_key = "user-applet-shown-value";
constexpr const char *watched_key = "user-applet-shown-value-watched";

// The whole value; gtk_spin_button_get_value_as_int ends at 2^31 - 1, ids
// do not.
int64_t whole_value(GtkSpinButton *button)
{
    return std::llround(gtk_spin_button_get_value(button));
}

shown_value *shown_of(GtkWidget *spin)
{
    return static_cast<shown_value *>(g_object_get_data(G_OBJECT(spin), shown_value_key));
}

// The spin button commits typed text (on leaving the field, which a click
// on OK does, or on Return) by reading it as a number clamped to its range
// and showing that number instead.  That showing must not hide what was
// typed: a number out of range, or no number at all, is refused on OK.
// Every other change of the text (typing, the arrows, a value set) counts.
void text_changed(GtkEditable *editable, gpointer)
{
    shown_value *shown = shown_of(GTK_WIDGET(editable));
    if (!shown || shown->formatting) return;
    shown->edited = true;
    shown->typed = gtk_entry_get_text(GTK_ENTRY(editable));
}

gint committing_typed_text(GtkSpinButton *button, gdouble *, gpointer)
{
    if (shown_value *shown = shown_of(GTK_WIDGET(button))) shown->committing = true;
    return FALSE;  // GTK reads the number itself
}

// After a commit, the committed value shown as GTK shows it, marked so that
// text_changed does not take it for typing.
gboolean show_committed_value(GtkSpinButton *button, gpointer)
{
    shown_value *shown = shown_of(GTK_WIDGET(button));
    if (!shown || !shown->committing) return FALSE;
    shown->committing = false;
    gchar *text = g_strdup_printf("%0.*f", static_cast<int>(button->digits), button->adjustment->value);
    if (std::strcmp(text, gtk_entry_get_text(GTK_ENTRY(button))) != 0) {
        shown->formatting = true;
        gtk_entry_set_text(GTK_ENTRY(button), text);
        shown->formatting = false;
    }
    g_free(text);
    return TRUE;
}

// The text to read: as typed once edited, else what the field shows.
std::string text_of(GtkWidget *spin)
{
    if (const shown_value *shown = shown_of(spin); shown && shown->edited) return shown->typed;
    return gtk_entry_get_text(GTK_ENTRY(spin));
}

// The whole number text holds, blanks around it allowed; nothing for any
// other text.
std::optional<int64_t> whole_number(const char *text)
{
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return std::nullopt;
    return value;
}

// What was typed, when it is a whole number of the spin button's range.
std::optional<int64_t> typed_value(GtkSpinButton *button)
{
    const auto value = whole_number(text_of(GTK_WIDGET(button)).c_str());
    if (!value) return std::nullopt;
    GtkAdjustment *range = gtk_spin_button_get_adjustment(button);
    if (*value < range->lower || *value > range->upper) return std::nullopt;
    return value;
}

std::string whole_text(double value)
{
    return std::to_string(std::llround(value));
}

}  // namespace

void show_spin_value(GtkWidget *spin, int64_t shown, int64_t kept)
{
    GtkSpinButton *button = GTK_SPIN_BUTTON(spin);
    if (!g_object_get_data(G_OBJECT(spin), watched_key)) {
        g_signal_connect(spin, "changed", G_CALLBACK(text_changed), nullptr);
        g_signal_connect(spin, "input", G_CALLBACK(committing_typed_text), nullptr);
        g_signal_connect(spin, "output", G_CALLBACK(show_committed_value), nullptr);
        g_object_set_data(G_OBJECT(spin), watched_key, GINT_TO_POINTER(1));
    }
    // Set before the value is remembered: setting it changes the text.
    gtk_spin_button_set_value(button, static_cast<double>(shown));
    auto *value = new shown_value{kept, false, {}, false};
    g_object_set_data_full(G_OBJECT(spin), shown_value_key, value,
                           [](gpointer p) { delete static_cast<shown_value *>(p); });
}

int64_t read_spin_value(GtkWidget *spin)
{
    GtkSpinButton *button = GTK_SPIN_BUTTON(spin);
    if (const shown_value *shown = shown_of(spin); shown && !shown->edited) return shown->kept;
    if (const auto typed = typed_value(button)) {
        gtk_spin_button_set_value(button, static_cast<double>(*typed));
        return *typed;
    }
    gtk_spin_button_update(button);
    return whole_value(button);
}

std::optional<std::string> spin_value_problem(GtkWidget *spin, const char *field)
{
    GtkSpinButton *button = GTK_SPIN_BUTTON(spin);
    if (const shown_value *shown = shown_of(spin); shown && !shown->edited) return std::nullopt;
    const std::string typed = text_of(spin);
    const char *text = typed.c_str();
    GtkAdjustment *range = gtk_spin_button_get_adjustment(button);
    const std::string lower = whole_text(range->lower);
    const std::string upper = whole_text(range->upper);
    const auto value = whole_number(text);
    if (!value)
        return text_format(_("%s \"%s\" is not a whole number: give one from %s to %s."), field, text,
                           lower.c_str(), upper.c_str());
    if (!typed_value(button))
        return text_format(_("%s %s is out of range: give a number from %s to %s."), field,
                           std::to_string(*value).c_str(), lower.c_str(), upper.c_str());
    return std::nullopt;
}

std::optional<std::string> first_spin_value_problem(GtkWidget *dialog, std::initializer_list<spin_field> fields)
{
    for (const spin_field &f : fields) {
        GtkWidget *spin = user_lookup_widget(dialog, f.widget_name);
        if (!spin || !gtk_widget_get_sensitive(spin)) continue;
        if (auto problem = spin_value_problem(spin, f.field)) {
            // The field shows what was typed again, as the message quotes it.
            const std::string typed = text_of(spin);
            gtk_entry_set_text(GTK_ENTRY(spin), typed.c_str());
            return problem;
        }
    }
    return std::nullopt;
}
