// Reading the selected rows of a column list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/gtk_test.h"
#include "ui/support/clist_selection.h"

namespace {

TEST(ClistSelection, TextsOfTheSelectedRowsInSelectionOrder)
{
    gtk_test::init();
    GtkWidget *clist = gtk_clist_new(2);
    // The list is never packed into a window. Sinking the floating reference makes the test its
    // owner, and the unref at the end frees it.
    g_object_ref_sink(clist);
    // Multiple selection lets three rows be selected at once.
    gtk_clist_set_selection_mode(GTK_CLIST(clist), GTK_SELECTION_MULTIPLE);
    for (const char *name : {"alice", "bob", "carol", "dave"}) {
        std::string second = std::string(name) + "-2";
        const gchar *row[2] = {name, second.c_str()};
        gtk_clist_append(GTK_CLIST(clist), const_cast<gchar **>(row));
    }

    GList *none = get_clist_selection_texts(clist, 0);
    // With nothing selected, the result is the empty GList, nullptr.
    EXPECT_EQ(none, nullptr);

    // Rows are selected in the order 3, 0, 2, and the expected result follows that order: dave,
    // alice, carol, not row order.
    gtk_clist_select_row(GTK_CLIST(clist), 3, 0);
    gtk_clist_select_row(GTK_CLIST(clist), 0, 0);
    gtk_clist_select_row(GTK_CLIST(clist), 2, 0);
    for (int column : {0, 1}) {
        GList *texts = get_clist_selection_texts(clist, column);
        std::vector<std::string> got;
        for (GList *t = texts; t; t = t->next)
            got.push_back(static_cast<const char *>(t->data));
        std::string suffix = column ? "-2" : "";
        EXPECT_EQ(got, (std::vector<std::string>{"dave" + suffix, "alice" + suffix, "carol" + suffix}));
        // The list's own strings, not copies.
        gchar *own = nullptr;
        gtk_clist_get_text(GTK_CLIST(clist), 3, column, &own);
        // The first element is the same pointer the list holds for row 3. The result therefore
        // must be freed with g_list_free alone, never element by element.
        EXPECT_EQ(texts->data, own);
        g_list_free(texts);
    }
    g_object_unref(clist);
}

}  // namespace
