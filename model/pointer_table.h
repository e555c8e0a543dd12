// A map from record addresses to a small value: open addressing with linear
// probing in one array, so that adding a record costs no heap node.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

template <class Key, class Value>
class pointer_table {
public:
    std::size_t size() const { return count_; }

    // Room for count keys without growing.
    void reserve(std::size_t count)
    {
        unsigned bits = std::max(bits_, 4u);
        while (count * 4 > (std::size_t{1} << bits) * 3) ++bits;
        if (bits != bits_) rehash(bits);
    }

    bool contains(const Key *key) const { return key && count_ != 0 && slots_[find_slot(key)].key; }

    // Throws std::out_of_range when key is absent, as a map's at() does.
    Value &at(const Key *key)
    {
        if (count_ != 0) {
            slot &s = slots_[find_slot(key)];
            if (s.key) return s.value;
        }
        throw std::out_of_range("pointer_table::at");
    }

    void set(const Key *key, Value value)
    {
        if ((count_ + 1) * 4 > slots_.size() * 3) rehash(slots_.empty() ? 4 : bits_ + 1);
        slot &s = slots_[find_slot(key)];
        if (!s.key) {
            s.key = key;
            ++count_;
        }
        s.value = std::move(value);
    }

    void erase(const Key *key)
    {
        if (count_ == 0) return;
        std::size_t hole = find_slot(key);
        if (!slots_[hole].key) return;
        // Backward-shift deletion: no tombstones, no broken probe sequence.
        for (std::size_t j = (hole + 1) & mask(); slots_[j].key; j = (j + 1) & mask()) {
            const std::size_t want = home(slots_[j].key);
            const bool stays = hole <= j ? (hole < want && want <= j) : (hole < want || want <= j);
            if (!stays) {
                slots_[hole] = std::move(slots_[j]);
                hole = j;
            }
        }
        slots_[hole] = slot{};
        --count_;
    }

    void clear()
    {
        std::vector<slot>().swap(slots_);
        count_ = 0;
        bits_ = 0;
    }

private:
    struct slot {
        const Key *key = nullptr;  // null: the slot is free
        Value value{};
    };

    std::size_t mask() const { return slots_.size() - 1; }
    // Fibonacci hashing of the address without its alignment bits.
    std::size_t home(const Key *key) const
    {
        const auto bits = static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(key) >> 4);
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }

    // The slot of key, or the free slot where it would go.
    std::size_t find_slot(const Key *key) const
    {
        std::size_t i = home(key);
        while (slots_[i].key && slots_[i].key != key) i = (i + 1) & mask();
        return i;
    }

    void rehash(unsigned bits)
    {
        std::vector<slot> old = std::move(slots_);
        bits_ = bits;
        slots_ = std::vector<slot>(std::size_t{1} << bits_);
        for (slot &s : old) {
            if (!s.key) continue;
            std::size_t i = home(s.key);
            while (slots_[i].key) i = (i + 1) & mask();
            slots_[i] = std::move(s);
        }
    }

    std::vector<slot> slots_;  // empty, or a power of two of them
    std::size_t count_ = 0;
    unsigned bits_ = 0;
};
