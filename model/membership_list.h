// A list of account or group names in insertion order, each name at most
// once.  Insert, remove and the membership test cost O(1), whatever the size:
// short lists (the usual case) are scanned in place, longer ones are indexed.
// The names sit side by side in one buffer, so that the hundreds of
// thousands of lists of a large directory take little memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A name held in a membership list.  The list keeps a NUL after each name,
// so the view is also a C string; it stays valid until the list is changed.
class member_name : public std::string_view {
public:
    member_name() = default;
    member_name(const char *name, std::size_t length) : std::string_view(name, length) {}
    const char *c_str() const { return data(); }
};

class membership_list {
public:
    // Bidirectional, over the names in list order.
    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = member_name;
        using difference_type = std::ptrdiff_t;
        using pointer = const member_name *;
        using reference = member_name;

        const_iterator() = default;
        member_name operator*() const { return name_; }
        const member_name *operator->() const { return &name_; }
        const_iterator &operator++() { return *this = const_iterator(name_.data() + name_.size() + 1, begin_, end_); }
        const_iterator operator++(int) { const_iterator t = *this; ++*this; return t; }
        const_iterator &operator--();
        const_iterator operator--(int) { const_iterator t = *this; --*this; return t; }
        bool operator==(const const_iterator &o) const { return at_ == o.at_; }
        bool operator!=(const const_iterator &o) const { return !(*this == o); }

    private:
        friend class membership_list;
        const_iterator(const char *at, const char *begin, const char *end) : begin_(begin), end_(end)
        {
            while (at != end && *at == '\0') ++at;  // a hole
            at_ = at;
            name_ = at == end ? member_name(end, 0) : member_name(at + 1, length_at(at));
        }
        const char *at_ = nullptr;  // where the entry starts
        member_name name_;
        const char *begin_ = nullptr;
        const char *end_ = nullptr;
    };

    membership_list() = default;
    membership_list(const membership_list &other);
    membership_list &operator=(const membership_list &other);
    membership_list(membership_list &&other) noexcept;
    membership_list &operator=(membership_list &&other) noexcept;

    // Null or empty: nothing.  Otherwise an equal entry is dropped first and
    // the name is appended, so an existing name moves to the end.
    void insert(const char *name);
    // insert(name) for every name in turn.  In a long list each name probes
    // the index at a random place; here the places are fetched some names
    // ahead, which makes a list of many thousands faster to fill.
    void insert_all(std::span<const char *const> names);
    // Null or empty: nothing.  Otherwise the equal entry, if any, is dropped.
    void remove(const char *name);
    bool contains(std::string_view name) const;

    // Iterators stay valid until the list is changed.
    const_iterator begin() const { return {text_.data(), text_.data(), text_.data() + text_.size()}; }
    const_iterator end() const
    {
        const char *end = text_.data() + text_.size();
        return {end, text_.data(), end};
    }
    std::size_t size() const { return live_; }
    bool empty() const { return live_ == 0; }
    void clear();
    // Room for count more names of length characters in all, so that adding
    // them allocates no more.
    void reserve(std::size_t count, std::size_t length);

    // The names joined with "," in list order ("" for none).
    std::string joined() const;

private:
    // Lists longer than this get the index; below half of it they drop it.
    static constexpr std::size_t index_threshold = 32;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Name -> offset of its entry in text_, open addressing with linear
    // probing.  It holds offsets, not pointers, so a new buffer leaves it
    // valid.
    struct name_index {
        struct entry {
            uint32_t hash = 0;
            uint32_t at = 0;  // offset + 1; 0: the entry is free
        };
        std::vector<entry> table;  // a power of two of them
        std::size_t used = 0;
        unsigned bits = 0;
    };

    // An entry is a length byte (the length, or long_name for a length of
    // that or more), the name, and a NUL.  Names are never empty, so an entry
    // never starts with a NUL: holes are all NUL.
    static constexpr unsigned char long_name = 255;
    static std::size_t length_at(const char *entry)
    {
        const auto length = static_cast<unsigned char>(*entry);
        return length < long_name ? length : long_name + std::char_traits<char>::length(entry + 1 + long_name);
    }

    static void append_entry(std::vector<char> &text, std::string_view name);
    static uint32_t hash_of(std::string_view name);
    // The name of the entry at offset at.
    std::string_view name_at(std::size_t at) const;
    // hash: hash_of(name), needed only while the list has an index.
    std::size_t find_offset(std::string_view name, uint32_t hash) const;
    std::size_t find_offset(std::string_view name) const { return find_offset(name, index_ ? hash_of(name) : 0); }
    std::size_t find_entry(std::string_view name, uint32_t hash) const;
    void index_add(std::size_t at, uint32_t hash);
    void index_erase(std::size_t entry);
    void insert(std::string_view name, uint32_t hash);
    void append(std::string_view name, uint32_t hash);
    void drop(std::size_t at);
    void compact();
    void rebuild_index(std::size_t room);

    // An entry for each name in list order: its length, the name and a NUL.
    // Only an indexed list leaves holes: a removed entry's bytes all become
    // NUL until the holes outnumber the names.
    std::vector<char> text_;
    uint32_t live_ = 0;
    uint32_t holes_ = 0;
    // Only long lists have one, and lists with room reserved for many names.
    std::unique_ptr<name_index> index_;
};
