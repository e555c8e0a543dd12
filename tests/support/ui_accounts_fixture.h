// Registry contents and a recorder of the commands sent, for the dialog tests
// of the group editor and the main window's actions.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "conf/conf.h"
#include "model/records.h"

namespace ui_fixture {

struct user_row {
    std::string name;
    account_id uid;
    account_id gid;
};

struct group_row {
    std::string name;
    account_id gid;
    std::vector<std::string> listed;  // members named in the group database
};

// The texts of a column (0: the names) of a list's rows, top to bottom.
std::vector<std::string> clist_rows(GtkWidget *clist, int column = 0);
// Selects the rows whose column 0 holds these names; a name that is not
// listed fails the calling test.
void select_clist_rows(GtkWidget *clist, const std::vector<std::string> &names);

// Empties the registry and fills it in the given order, linked as loading
// links it: listed members first, then the users whose primary group it is.
void fill_registry(const std::vector<user_row> &users, const std::vector<group_row> &groups);

struct sent_command {
    std::string command_line;
    std::map<std::string, std::string> table;  // set entries only
    int flag;
};

// Records every write_profile while it lives instead of running the account
// script; each command reports status (0: success) and reason.  Meanwhile
// the registry stands for the system's account databases, which hold none
// of its accounts.
class command_recorder {
public:
    command_recorder();
    ~command_recorder();
    command_recorder(const command_recorder &) = delete;
    command_recorder &operator=(const command_recorder &) = delete;

    void fail_with(int status, std::string reason)
    {
        status_ = status;
        reason_ = std::move(reason);
    }
    const std::vector<sent_command> &sent() const { return sent_; }
    void clear() { sent_.clear(); }
    // The command lines that end with word ("delete-users", ...).
    std::vector<sent_command> with_word(const std::string &word) const;

private:
    static int hook(const char *command_line, const conf_pair *table, int flag,
                    const char **reason, void *self);
    std::vector<sent_command> sent_;
    int status_ = 0;
    std::string reason_;
};

}  // namespace ui_fixture
