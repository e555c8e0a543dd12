// A list of account or group names in insertion order, each name at most
// once.  Insert, remove and the membership test cost O(1), whatever the size.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

class membership_list {
public:
    using const_iterator = std::list<std::string>::const_iterator;

    membership_list() = default;
    membership_list(const membership_list &other);
    membership_list &operator=(const membership_list &other);
    membership_list(membership_list &&) noexcept = default;
    membership_list &operator=(membership_list &&) noexcept = default;

    // Null or empty: nothing.  Otherwise an equal entry is dropped first and
    // the name is appended, so an existing name moves to the end.
    void insert(const char *name);
    // Null or empty: nothing.  Otherwise the equal entry, if any, is dropped.
    void remove(const char *name);
    bool contains(std::string_view name) const;

    const_iterator begin() const { return names_.begin(); }
    const_iterator end() const { return names_.end(); }
    std::size_t size() const { return names_.size(); }
    bool empty() const { return names_.empty(); }
    void clear();

    // The names joined with "," in list order ("" for none).
    std::string joined() const;

private:
    std::list<std::string> names_;
    std::unordered_map<std::string_view, const_iterator> where_;  // views into names_
};
