// A list of account or group names in insertion order, each name at most
// once.  Insert, remove and the membership test cost O(1), whatever the size:
// short lists (the usual case) are scanned in place, longer ones are indexed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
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
    // Room for count names in all, so that adding up to that many allocates
    // no more.
    void reserve(std::size_t count);

    // The names joined with "," in list order ("" for none).
    std::string joined() const;

private:
    // Lists longer than this get the index; below half of it they drop it.
    static constexpr std::size_t index_threshold = 32;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Name -> slot number, open addressing with linear probing.  It holds
    // slot numbers, not views, so a new buffer for slots_ leaves it valid.
    struct name_index {
        struct entry {
            uint32_t hash = 0;
            uint32_t slot = 0;  // slot number + 1; 0: the entry is free
        };
        std::vector<entry> table;  // a power of two of them
        std::size_t used = 0;
        unsigned bits = 0;
    };

    static uint32_t hash_of(std::string_view name);
    std::size_t find_slot(std::string_view name) const;
    std::size_t find_entry(std::string_view name, uint32_t hash) const;
    void index_add(std::size_t slot, uint32_t hash);
    void index_erase(std::size_t at);
    void append(std::string_view name);
    void drop_slot(std::size_t slot);
    void compact();
    void rebuild_index();

    // Names in list order.  Only an indexed list leaves holes: a removed name
    // becomes "" (never a name) until the holes outnumber the names.
    std::vector<std::string> slots_;
    std::size_t live_ = 0;
    // Only long lists have one.
    std::unique_ptr<name_index> index_;
};
