#include "model/membership_list.h"

#include <iterator>

membership_list::membership_list(const membership_list &other)
{
    for (const std::string &name : other.names_) insert(name.c_str());
}

membership_list &membership_list::operator=(const membership_list &other)
{
    if (this != &other) {
        clear();
        for (const std::string &name : other.names_) insert(name.c_str());
    }
    return *this;
}

void membership_list::insert(const char *name)
{
    if (!name || !*name) return;
    // Copy before removing: name may be the very entry that is dropped.
    std::string copy(name);
    remove(copy.c_str());
    names_.push_back(std::move(copy));
    auto last = std::prev(names_.end());
    where_.emplace(std::string_view(*last), last);
}

void membership_list::remove(const char *name)
{
    if (!name || !*name) return;
    auto found = where_.find(std::string_view(name));
    if (found == where_.end()) return;
    auto entry = found->second;
    // The key views the entry's string: drop the index first.
    where_.erase(found);
    names_.erase(entry);
}

bool membership_list::contains(std::string_view name) const
{
    return where_.count(name) != 0;
}

void membership_list::clear()
{
    where_.clear();
    names_.clear();
}

std::string membership_list::joined() const
{
    std::string out;
    for (const std::string &name : names_) {
        if (!out.empty()) out += ',';
        out += name;
    }
    return out;
}
