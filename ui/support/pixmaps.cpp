/*
 * Finds XPM files in the added directories and turns them into pixmap widgets. A missing name, a
 * missing file or an unreadable file gets a one-pixel transparent image instead. The most recently
 * added directory is searched first, and "../pixmaps" comes after all of them.
 */
#include "ui/support/pixmaps.h"

#include <sys/stat.h>

#include <deque>
#include <string>

namespace {

// Directories to search, the most recently added first.
std::deque<std::string> &pixmaps_directories()
{
    static std::deque<std::string> directories;
    return directories;
}

// One transparent pixel: shown in place of a pixmap that cannot be loaded.
const char *replacement_xpm[] = {
    "1 1 1 1",
    "  c None",
    " ",
};

GtkWidget *pixmap_widget(GdkPixmap *pixmap, GdkBitmap *mask)
{
    GtkWidget *widget = gtk_pixmap_new(pixmap, mask);
    // The widget holds its own references.
    g_object_unref(pixmap);
    if (mask)
        g_object_unref(mask);
    return widget;
}

}  // namespace

void user_add_pixmap_directory(const char *directory)
{
    pixmaps_directories().push_front(directory);
}

gchar *find_pixmap_file(const char *directory, const char *filename)
{
    gchar *path = g_strconcat(directory, "/", filename, nullptr);
    struct stat st;
    // Only a regular file counts: a directory or other entry with that name is passed over and the
    // joined path is freed.
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode))
        return path;
    g_free(path);
    return nullptr;
}

GtkWidget *create_replacement_pixmap(GtkWidget *widget)
{
    GdkBitmap *mask = nullptr;
    GdkPixmap *pixmap = gdk_pixmap_colormap_create_from_xpm_d(
        nullptr, gtk_widget_get_colormap(widget), &mask, nullptr,
        const_cast<gchar **>(replacement_xpm));
    // g_error ends the program, so a null pixmap never reaches pixmap_widget.
    if (!pixmap)
        g_error("Couldn't create replacement pixmap.");
    return pixmap_widget(pixmap, mask);
}

GtkWidget *create_pixmap(GtkWidget *widget, const char *filename)
{
    // A null or empty name skips the search and gets the transparent pixel without a warning.
    if (!filename || !filename[0])
        return create_replacement_pixmap(widget);

    gchar *path = nullptr;
    for (const std::string &directory : pixmaps_directories()) {
        path = find_pixmap_file(directory.c_str(), filename);
        if (path)
            break;
    }
    if (!path)
        path = find_pixmap_file("../pixmaps", filename);
    if (!path) {
        g_warning("Couldn't find pixmap file: %s", filename);
        return create_replacement_pixmap(widget);
    }

    GdkBitmap *mask = nullptr;
    GdkPixmap *pixmap = gdk_pixmap_colormap_create_from_xpm(
        nullptr, gtk_widget_get_colormap(widget), &mask, nullptr, path);
    if (!pixmap) {
        g_warning("Error loading pixmap file: %s", path);
        g_free(path);
        return create_replacement_pixmap(widget);
    }
    g_free(path);
    return pixmap_widget(pixmap, mask);
}
