/*
 * Each entry keeps, as object data, the repaired text it shows and the raw value behind it.
 * Showing valid text clears that data, and showing invalid text replaces it.
 */
#include "ui/support/entry_value.h"

namespace {

struct shown_text {
    std::string shown;  // made valid
    std::string stored;
};

constexpr const char *shown_text_key = "user-applet-shown-text";

}  // namespace

void show_entry_value(GtkWidget *entry, const char *text)
{
    if (!text) text = "";
    if (g_utf8_validate(text, -1, nullptr)) {
        g_object_set_data(G_OBJECT(entry), shown_text_key, nullptr);
        gtk_entry_set_text(GTK_ENTRY(entry), text);
        return;
    }
    gchar *valid = g_utf8_make_valid(text, -1);
    g_object_set_data_full(G_OBJECT(entry), shown_text_key, new shown_text{valid, text},
                           [](gpointer p) { delete static_cast<shown_text *>(p); });
    gtk_entry_set_text(GTK_ENTRY(entry), valid);
    g_free(valid);
}

std::string read_entry_value(GtkWidget *entry)
{
    const char *text = gtk_entry_get_text(GTK_ENTRY(entry));
    const auto *shown = static_cast<const shown_text *>(g_object_get_data(G_OBJECT(entry), shown_text_key));
    // Any edit that changes the text breaks the match, so the edited text is returned instead.
    return shown && shown->shown == text ? shown->stored : std::string(text);
}
