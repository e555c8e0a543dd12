// Compact copies of names read while loading, by their place (in the
// registry, or in a database), and a table to find the place of a name.
// The linking looks names up and copies them several times per account, at
// random; with 100,000 accounts the records and the registry's index no
// longer fit the cache, while these copies mostly do.  They are read while no
// record changes its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

// Names by place, side by side in one buffer, each followed by a NUL.
class names_by_place {
public:
    names_by_place() { start_.push_back(0); }

    // Room for count places, a guess: it grows past it.
    void reserve(std::size_t count)
    {
        start_.reserve(count + 1);
        text_.reserve(count * 16);  // most names are short
    }

    // Adds the name at the next place (none: a record without a name, or a
    // place without a record).
    void push_back(const nullable_string &name)
    {
        if (name) text_.append(*name).push_back('\0');
        start_.push_back(static_cast<uint32_t>(text_.size()));
    }
    void push_back(std::string_view name)
    {
        text_.append(name).push_back('\0');
        start_.push_back(static_cast<uint32_t>(text_.size()));
    }

    std::size_t size() const { return start_.size() - 1; }
    // Whether the record at place (still) has a name.
    bool has(std::size_t place) const { return start_[place + 1] != start_[place]; }
    // The name of the record at place; "" if it has none.
    std::string_view at(std::size_t place) const
    {
        return has(place) ? std::string_view(text_.data() + start_[place], start_[place + 1] - start_[place] - 1)
                          : std::string_view();
    }
    // The name as a C string, or null if the record has none.
    const char *c_str(std::size_t place) const { return has(place) ? text_.data() + start_[place] : nullptr; }

    // Start reading where the name of place starts; then, once that has
    // arrived, the name itself.
    void prefetch_start(std::size_t place) const { __builtin_prefetch(&start_[place]); }
    void prefetch_text(std::size_t place) const { __builtin_prefetch(text_.data() + start_[place]); }

private:
    std::string text_;
    std::vector<uint32_t> start_;  // by place, and one past the last
};

// Finds places by name as the registry's find_name would find records: the
// first place that has the name.
class place_by_name {
public:
    static constexpr uint32_t none = UINT32_MAX;

    explicit place_by_name(const names_by_place &names);

    // The place of name, or none.
    uint32_t find(std::string_view name) const { return slots_[probe(name, hash_of(name))].place; }
    // The place of names[i] into places[i], or none, for every i: faster
    // than one at a time when there are many.
    void find(std::span<const std::string_view> names, uint32_t *places) const;
    // Whether find gives place for its name (no earlier place has it).
    bool first_of_name(std::size_t place) const { return first_of_name_[place]; }

    // The hash kept of a name; names that share it are told apart by their
    // text.
    static uint32_t hash_of(std::string_view name);

private:
    // Open addressing with linear probing, at most half full.
    struct slot {
        uint32_t hash = 0;
        uint32_t place = none;  // none: free
    };
    std::size_t home(uint32_t hash) const { return (hash * 0x9E3779B97F4A7C15ull) >> (64 - bits_); }
    std::size_t probe(std::string_view name, uint32_t hash) const;
    std::size_t probe_hash(uint32_t hash) const;

    const names_by_place &names_;
    std::vector<bool> first_of_name_;  // by place
    std::vector<slot> slots_;
    unsigned bits_ = 1;
};
