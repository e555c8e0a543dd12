// Pixmap loading: search order, what counts as a pixmap file, and the
// transparent replacement for everything that cannot be loaded.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/gtk_test.h"
#include "ui/support/pixmaps.h"

namespace {

// A w x h XPM of one opaque colour.
std::string xpm(int w, int h)
{
    // The standard XPM header "w h 1 1": width, height, one colour, one character per pixel. Every
    // pixel uses the single colour "x". For example, xpm(3, 2) gives two rows "xxx".
    std::string s = "/* XPM */\nstatic char *p[] = {\n\"" + std::to_string(w) + " " +
                    std::to_string(h) + " 1 1\",\n\"x c #FF0000\",\n";
    for (int y = 0; y < h; ++y)
        s += "\"" + std::string(w, 'x') + "\"" + (y + 1 < h ? ",\n" : "\n");
    return s + "};\n";
}

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

class Pixmaps : public testing::Test {
protected:
    void SetUp() override
    {
        gtk_test::init();
        // mkdtemp replaces the XXXXXX in tmpl in place, so root receives the unique directory's
        // name.
        char tmpl[] = "/tmp/ua-pixmaps.XXXXXX";
        root = mkdtemp(tmpl);
        // A window to pass as the first argument to create_pixmap. TearDown destroys it.
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    }
    void TearDown() override
    {
        gtk_widget_destroy(window);
        // Removes the whole temporary tree; rm -rf deletes the symlinks themselves, not their
        // targets.
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string dir(const std::string &name)
    {
        std::string d = root + "/" + name;
        // mkdir's result is ignored, so calling dir on an existing name is harmless.
        mkdir(d.c_str(), 0755);
        return d;
    }
    // Size of the pixmap a pixmap widget shows, and whether it has a mask.
    static void size_of(GtkWidget *widget, int *w, int *h, bool *masked)
    {
        ASSERT_TRUE(GTK_IS_PIXMAP(widget));
        GdkPixmap *pixmap = nullptr;
        GdkBitmap *mask = nullptr;
        gtk_pixmap_get(GTK_PIXMAP(widget), &pixmap, &mask);
        ASSERT_NE(pixmap, nullptr);
        gdk_drawable_get_size(pixmap, w, h);
        *masked = mask != nullptr;
    }
    // Checks that the widget shows a 1x1 pixmap with a mask whose one pixel is 0. Afterwards it
    // sinks and drops the widget, which was never packed anywhere.
    static void expect_replacement(GtkWidget *widget)
    {
        int w = 0, h = 0;
        bool masked = false;
        size_of(widget, &w, &h, &masked);
        EXPECT_EQ(w, 1);
        EXPECT_EQ(h, 1);
        ASSERT_TRUE(masked);
        GdkBitmap *mask = nullptr;
        gtk_pixmap_get(GTK_PIXMAP(widget), nullptr, &mask);
        GdkImage *image = gdk_drawable_get_image(mask, 0, 0, 1, 1);
        EXPECT_EQ(gdk_image_get_pixel(image, 0, 0), 0u);  // the one pixel is transparent
        g_object_unref(image);
        g_object_ref_sink(widget);
        g_object_unref(widget);
    }

    std::string root;
    GtkWidget *window = nullptr;
};

TEST_F(Pixmaps, NullOrEmptyNameGivesTheTransparentReplacementSilently)
{
    // Captures log messages, so the test can check that no warning is logged for a null or empty
    // name.
    gtk_test::log_capture log;
    expect_replacement(create_pixmap(window, nullptr));
    expect_replacement(create_pixmap(window, ""));
    expect_replacement(create_replacement_pixmap(window));
    EXPECT_TRUE(log.records().empty());
}

TEST_F(Pixmaps, FindPixmapFileTakesOnlyRegularFiles)
{
    std::string d = dir("find");
    write_file(d + "/icon.xpm", xpm(2, 2));
    // A directory and a symlink to /dev/null are both named like pixmaps, yet neither is a regular
    // file.
    mkdir((d + "/sub.xpm").c_str(), 0755);
    ASSERT_EQ(symlink((d + "/icon.xpm").c_str(), (d + "/link.xpm").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (d + "/device.xpm").c_str()), 0);

    gchar *found = find_pixmap_file(d.c_str(), "icon.xpm");
    EXPECT_STREQ(found, (d + "/icon.xpm").c_str());
    g_free(found);
    // The directory and name are joined with "/" without normalising, so a trailing slash in the
    // directory gives "//".
    found = find_pixmap_file((d + "/").c_str(), "icon.xpm");  // doubled slash, still found
    EXPECT_STREQ(found, (d + "//icon.xpm").c_str());
    g_free(found);
    // The returned path is the link's own path, not its target.
    found = find_pixmap_file(d.c_str(), "link.xpm");  // links are followed
    EXPECT_STREQ(found, (d + "/link.xpm").c_str());
    g_free(found);
    EXPECT_EQ(find_pixmap_file(d.c_str(), "sub.xpm"), nullptr);
    EXPECT_EQ(find_pixmap_file(d.c_str(), "device.xpm"), nullptr);
    EXPECT_EQ(find_pixmap_file(d.c_str(), "missing.xpm"), nullptr);
}

TEST_F(Pixmaps, NewestDirectoryWinsAndDirectoriesAreSkipped)
{
    std::string a = dir("a"), b = dir("b");
    write_file(a + "/both.xpm", xpm(2, 2));
    write_file(b + "/both.xpm", xpm(3, 3));
    write_file(a + "/only_a.xpm", xpm(4, 2));
    // Directories are searched newest first, which makes b come first here. Because b holds only a
    // directory named only_a.xpm, the search goes on to a's 4x2 file.
    mkdir((b + "/only_a.xpm").c_str(), 0755);  // a directory of that name in b is skipped
    user_add_pixmap_directory(a.c_str());
    user_add_pixmap_directory(b.c_str());

    gtk_test::log_capture log;
    int w, h;
    bool masked;
    GtkWidget *p = create_pixmap(window, "both.xpm");
    size_of(p, &w, &h, &masked);
    EXPECT_EQ(w, 3);  // from b, added last
    gtk_widget_destroy(p);
    p = create_pixmap(window, "only_a.xpm");
    size_of(p, &w, &h, &masked);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    gtk_widget_destroy(p);
    EXPECT_TRUE(log.records().empty());
}

TEST_F(Pixmaps, FallsBackToParentPixmapsDirectory)
{
    // work and pixmaps are siblings under root, so "../pixmaps" seen from work holds the file, and
    // no pixmap directory is added for it.
    std::string work = dir("work"), parent_pixmaps = dir("pixmaps");
    write_file(parent_pixmaps + "/fallback_only.xpm", xpm(5, 1));
    char *old = getcwd(nullptr, 0);
    // The working directory is restored straight after the load, before any further assertion can
    // return early.
    ASSERT_EQ(chdir(work.c_str()), 0);
    GtkWidget *p = create_pixmap(window, "fallback_only.xpm");
    ASSERT_EQ(chdir(old), 0);
    free(old);
    int w, h;
    bool masked;
    size_of(p, &w, &h, &masked);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 1);
    gtk_widget_destroy(p);
}

TEST_F(Pixmaps, MissingOrBrokenFileWarnsAndGivesTheReplacement)
{
    std::string d = dir("broken");
    write_file(d + "/broken_file.xpm", "this is not an image\n");
    user_add_pixmap_directory(d.c_str());

    gtk_test::log_capture log;
    expect_replacement(create_pixmap(window, "nowhere_to_be_found.xpm"));
    // A missing file's warning names just the file name.
    EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, "Couldn't find pixmap file: nowhere_to_be_found.xpm"), 1u);

    log.clear();
    expect_replacement(create_pixmap(window, "broken_file.xpm"));
    // A file that was found but could not be parsed gets a warning with its full found path.
    EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, "Error loading pixmap file: " + d + "/broken_file.xpm"), 1u);
}

}  // namespace
