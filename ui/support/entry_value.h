// Text entries that show a stored value.  An entry holds UTF-8 only and cuts
// other text short, so a full name stored in another encoding (such as
// Latin-1) would come back cut, and pressing OK without touching the field
// would store the cut name.  Such a value is shown with its invalid bytes
// replaced and remembered with the value it stands for, which is read back
// for as long as the entry still shows it.
#pragma once

#include <gtk/gtk.h>

#include <string>

// Shows text (null: empty) in entry.
void show_entry_value(GtkWidget *entry, const char *text);

// The text of entry; the stored value while the entry still shows what
// show_entry_value put there.
std::string read_entry_value(GtkWidget *entry);
