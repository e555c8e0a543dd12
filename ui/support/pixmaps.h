// Pixmap loading for dialogs that show XPM images.
#pragma once

#include <gtk/gtk.h>

void user_add_pixmap_directory(const char *directory);
GtkWidget *create_pixmap(GtkWidget *widget, const char *filename);
GtkWidget *create_replacement_pixmap(GtkWidget *widget);
// directory + "/" + filename when that is a regular file (caller g_free()s), else null.
gchar *find_pixmap_file(const char *directory, const char *filename);
