// A list of account or group names in insertion order, each name at most
// once.  Insert, remove and the membership test cost O(1), whatever the size:
// short lists (the usual case) are scanned in place, longer ones are indexed.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class membership_list {
public:
    // Bidirectional, over the names in list order.
    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string *;
        using reference = const std::string &;

        const_iterator() = default;
        reference operator*() const { return *at_; }
        pointer operator->() const { return at_; }
        const_iterator &operator++() { do ++at_; while (at_ != end_ && at_->empty()); return *this; }
        const_iterator operator++(int) { const_iterator t = *this; ++*this; return t; }
        const_iterator &operator--() { do --at_; while (at_->empty()); return *this; }
        const_iterator operator--(int) { const_iterator t = *this; --*this; return t; }
        bool operator==(const const_iterator &o) const { return at_ == o.at_; }
        bool operator!=(const const_iterator &o) const { return at_ != o.at_; }

    private:
        friend class membership_list;
        const_iterator(const std::string *at, const std::string *end) : at_(at), end_(end)
        {
            while (at_ != end_ && at_->empty()) ++at_;
        }
        const std::string *at_ = nullptr;
        const std::string *end_ = nullptr;
    };

    membership_list() = default;
    membership_list(const membership_list &other);
    membership_list &operator=(const membership_list &other);
    membership_list(membership_list &&other) noexcept;
    membership_list &operator=(membership_list &&other) noexcept;

    // Null or empty: nothing.  Otherwise an equal entry is dropped first and
    // the name is appended, so an existing name moves to the end.
    void insert(const char *name);
    // Null or empty: nothing.  Otherwise the equal entry, if any, is dropped.
    void remove(const char *name);
    bool contains(std::string_view name) const;

    // Iterators stay valid until the list is changed.
    const_iterator begin() const { return {slots_.data(), slots_.data() + slots_.size()}; }
    const_iterator end() const { return {slots_.data() + slots_.size(), slots_.data() + slots_.size()}; }
    std::size_t size() const { return live_; }
    bool empty() const { return live_ == 0; }
    void clear();

    // The names joined with "," in list order ("" for none).
    std::string joined() const;

private:
    // Lists longer than this get the index; below half of it they drop it.
    static constexpr std::size_t index_threshold = 32;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    std::size_t find_slot(std::string_view name) const;
    void append(std::string name);
    void compact();
    void rebuild_index();

    // Names in list order.  Only an indexed list leaves holes: a removed name
    // becomes "" (never a name) until the holes outnumber the names.
    std::vector<std::string> slots_;
    std::size_t live_ = 0;
    // Name -> slot, views into slots_; only long lists have one.
    std::unique_ptr<std::unordered_map<std::string_view, std::size_t>> index_;
};
