// What a failed change leaves behind: the registry re-read from the account
// databases, and the names of accounts being added whose change broke off.
#include <set>
#include <utility>

#include "store/loading.h"
#include "store/writing_detail.h"

namespace {
std::set<std::string> interrupted_users;
std::set<std::string> interrupted_groups;

void mark(std::set<std::string> &names, const std::string &name, bool on)
{
    if (on) names.insert(name);
    else names.erase(name);
}
}  // namespace

change_outcome change_failed(std::string reason)
{
    load_users_groups();
    return {change_status::failed, std::move(reason)};
}

bool was_interrupted_new_user(const std::string &name) { return interrupted_users.count(name) != 0; }
void set_interrupted_new_user(const std::string &name, bool on) { mark(interrupted_users, name, on); }
bool was_interrupted_new_group(const std::string &name) { return interrupted_groups.count(name) != 0; }
void set_interrupted_new_group(const std::string &name, bool on) { mark(interrupted_groups, name, on); }
