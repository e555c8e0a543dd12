// A "User Properties" dialog opened on a working copy, over a small registry,
// as the main window's Add and Modify actions open it.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/registry.h"

class UserEditorTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    group_type *add_group(const char *name, account_id gid);
    user_type *add_user(const char *name, account_id uid, const char *primary_group,
                        std::initializer_list<const char *> groups, bool has_password = false);

    // Add (source null) or Modify (source a registry user): builds the dialog,
    // makes the working copy, shows it, sets the two check buttons' sensitivity
    // and shows the window.
    void open_editor(const user_type *source);
    bool dialog_alive() const { return dialog != nullptr; }

    GtkWidget *widget(const char *name) const;
    void set_text(const char *entry, const char *text);
    std::string text(const char *entry) const;
    bool sensitive(const char *name) const;
    bool active(const char *toggle) const;
    void set_active(const char *toggle, bool on);
    void click(const char *button);
    // Rows of user_group_clist: mark, group name, gid.
    std::vector<std::array<std::string, 3>> group_rows() const;
    int row_of_group(const std::string &name) const;
    void click_group_row(const std::string &name);
    std::vector<std::string> working_groups() const;

    GtkWidget *dialog = nullptr;  // null once the dialog is destroyed
};

// The registry most editor tests start from:
//   groups root 0, daemon 1, sys79 79, app80 80, app99 99, users 100,
//          alice 500, staff 600
//   alice uid 500, primary alice, groups alice users app80, has a password
//   bob   uid 501, primary staff, groups staff users, no password
class UserEditorWithAccounts : public UserEditorTest {
protected:
    void SetUp() override;
    user_type *alice = nullptr;
    user_type *bob = nullptr;
};
