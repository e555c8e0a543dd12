// The registry's index of one key (name or id): for each key, the records
// that hold it in list order.  Open addressing with linear probing in one
// array of 16-byte slots, so that a lookup of 100,000 keys usually reads a
// single slot; the key itself is not stored but read from the key's first
// record.  The rare keys held by several records keep the others aside.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

// Positions in the list ("orders") are 32-bit here; the registry renumbers
// its records before they run out.
template <class Record, class Key>
class record_index {
public:
    using key_type = typename Key::type;

    // The first record, in list order, that holds key.
    Record *first(key_type key) const
    {
        if (count_ == 0) return nullptr;
        return slots_[find_slot(key, hash_of(key))].first;
    }

    // emit(i, record, order) with the first record that holds keys[i] and
    // its order (null record: none), for every i in turn.  A lone lookup of
    // a large index waits on memory twice, for the slot and for the record
    // whose key it compares; here each key is hashed once, its slot is
    // fetched far ahead and its record, once the slot has arrived, nearer
    // ahead.
    template <class Emit>
    void for_each_first(std::span<const key_type> keys, Emit emit) const
    {
        const std::size_t n = keys.size();
        if (count_ == 0) {
            for (std::size_t i = 0; i < n; ++i) emit(i, static_cast<Record *>(nullptr), uint32_t{0});
            return;
        }
        constexpr std::size_t slot_ahead = 16, record_ahead = 8, ring = 32;
        uint32_t hashes[ring];
        const auto fetch_slot = [&](std::size_t i) {
            hashes[i % ring] = hash_of(keys[i]);
            __builtin_prefetch(&slots_[home(hashes[i % ring])]);
        };
        for (std::size_t i = 0; i < std::min(n, slot_ahead); ++i) fetch_slot(i);
        for (std::size_t i = 0; i < n; ++i) {
            if (i + slot_ahead < n) fetch_slot(i + slot_ahead);
            if (i + record_ahead < n) {
                if (const Record *r = slots_[home(hashes[(i + record_ahead) % ring])].first)
                    __builtin_prefetch(r);
            }
            const slot &s = slots_[find_slot(keys[i], hashes[i % ring])];
            emit(i, s.first, s.first_order);
        }
    }

    // The position in the list of r, if r is one of the records that hold key.
    std::optional<uint32_t> order_of(key_type key, const Record *r) const
    {
        if (count_ == 0) return std::nullopt;
        const slot &s = slots_[find_slot(key, hash_of(key))];
        if (!s.first) return std::nullopt;
        if (s.first == r) return s.first_order;
        if (s.shared)
            for (const holder &h : later_.at(owned_key(key)))
                if (h.record == r) return h.order;
        return std::nullopt;
    }

    // r holds key and sits at position order of the list.
    void add(key_type key, uint32_t order, Record *r)
    {
        if ((count_ + 1) * 4 > slots_.size() * 3) rehash(std::max<std::size_t>(min_slots, 2 * slots_.size()));
        const uint32_t hash = hash_of(key);
        settle(find_slot(key, hash), hash, order, r);
    }

    // What add_all takes for a record that holds no key (Key::held).
    static constexpr uint32_t no_key = UINT32_MAX;  // hashes are 31-bit
    static uint32_t hash_of_record(const Record &r) { return Key::held(r) ? hash_of(Key::of(r)) : no_key; }

    // add(Key::of(*r), first_order + i, r) for every r = records[i] that
    // holds a key, given hashes[i] = hash_of_record(*r).  Once the table
    // outgrows the cache, one add at a time writes its slots at random; here
    // the records are first sorted by the region of the table they go to (a
    // counting sort), so that the slots are written front to back, and no
    // record is read unless its hash matches another's.  The result is the
    // same: add keeps the holders of a key by order whatever order they come.
    void add_all(std::span<const std::unique_ptr<Record>> records, std::span<const uint32_t> hashes,
                 uint32_t first_order)
    {
        const std::size_t n = records.size();
        reserve(count_ + n);
        if (n == 0) return;
        // home() grows with spread(), so its top bits name the region.
        constexpr unsigned region_bits = 12;
        const auto region = [](uint32_t hash) { return spread(hash) >> (32 - region_bits); };
        std::vector<uint32_t> next((std::size_t{1} << region_bits) + 1, 0);
        for (const uint32_t hash : hashes)
            if (hash != no_key) ++next[region(hash) + 1];
        for (std::size_t b = 1; b < next.size(); ++b) next[b] += next[b - 1];
        std::vector<uint32_t> sorted(next.back());
        for (std::size_t i = 0; i < n; ++i)
            if (hashes[i] != no_key) sorted[next[region(hashes[i])]++] = static_cast<uint32_t>(i);
        for (const uint32_t i : sorted) {
            Record *r = records[i].get();
            const std::size_t at = probe(hashes[i], [&](const Record &held) { return Key::of(held) == Key::of(*r); });
            settle(at, hashes[i], first_order + i, r);
        }
    }

    // The record at position order no longer holds key.
    void drop(key_type key, uint32_t order)
    {
        if (count_ == 0) return;
        const std::size_t i = find_slot(key, hash_of(key));
        slot &s = slots_[i];
        if (!s.first) return;
        if (!s.shared) {
            if (s.first_order == order) erase_slot(i);
            return;
        }
        const auto others = later_.find(owned_key(key));
        std::vector<holder> &held = others->second;
        if (s.first_order == order) {
            s.first_order = held.front().order;
            s.first = held.front().record;
            held.erase(held.begin());
        } else {
            const auto at = lower_bound(held, order);
            if (at == held.end() || at->order != order) return;
            held.erase(at);
        }
        if (held.empty()) {
            later_.erase(others);
            s.shared = false;
        }
    }

    // Room for count keys without growing.  The table is then 60% full:
    // probes stay short, and its size follows the count instead of jumping
    // to the next power of two.
    void reserve(std::size_t count)
    {
        if (count * 4 > slots_.size() * 3) rehash(std::max<std::size_t>(min_slots, count * 5 / 3 + 1));
    }

    void clear()
    {
        std::vector<slot>().swap(slots_);
        later_.clear();
        count_ = 0;
    }

private:
    struct slot {
        Record *first = nullptr;  // null: the slot is free
        uint32_t hash : 31 = 0;
        uint32_t shared : 1 = 0;  // other records hold the key too (later_)
        uint32_t first_order = 0;
    };
    static_assert(sizeof(slot) == 16);

    struct holder {
        uint32_t order;
        Record *record;
    };

    static uint32_t hash_of(key_type key) { return static_cast<uint32_t>(Key::hash(key)) & 0x7fffffffu; }
    static typename Key::owned owned_key(key_type key) { return typename Key::owned(key); }

    static auto lower_bound(std::vector<holder> &v, uint32_t order)
    {
        auto at = v.begin();
        while (at != v.end() && at->order < order) ++at;  // rarely more than a few
        return at;
    }

    static constexpr std::size_t min_slots = 16;

    // Fibonacci hashing spreads ids that share their low bits.
    static uint32_t spread(uint32_t hash) { return static_cast<uint32_t>((hash * 0x9E3779B97F4A7C15ull) >> 32); }
    // Scales the spread hash to the table, whatever its size.
    std::size_t home(uint32_t hash) const
    {
        return static_cast<std::size_t>((uint64_t{spread(hash)} * slots_.size()) >> 32);
    }
    std::size_t after(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }

    // The slot of the key of this hash, or the free slot where it would go;
    // same(record) tells whether a record with an equal hash holds the key.
    template <class Same>
    std::size_t probe(uint32_t hash, Same same) const
    {
        for (std::size_t i = home(hash);; i = after(i)) {
            const slot &s = slots_[i];
            if (!s.first || (s.hash == hash && same(*s.first))) return i;
        }
    }

    std::size_t find_slot(key_type key, uint32_t hash) const
    {
        return probe(hash, [key](const Record &held) { return Key::of(held) == key; });
    }

    // Puts r, which holds the key of this hash, into slot at, the one
    // find_slot gives for that key.
    void settle(std::size_t at, uint32_t hash, uint32_t order, Record *r)
    {
        slot &s = slots_[at];
        if (!s.first) {
            s = {r, hash, false, order};
            ++count_;
            return;
        }
        std::vector<holder> &others = later_[owned_key(Key::of(*r))];
        holder h{order, r};
        if (order < s.first_order) {
            std::swap(h.order, s.first_order);
            std::swap(h.record, s.first);
        }
        others.insert(lower_bound(others, h.order), h);
        s.shared = true;
    }

    // Backward-shift deletion: later slots of the same run move up so that
    // no probe sequence is broken and no tombstones pile up.
    void erase_slot(std::size_t i)
    {
        std::size_t hole = i;
        for (std::size_t j = after(i); slots_[j].first; j = after(j)) {
            const std::size_t want = home(slots_[j].hash);
            const bool stays = hole <= j ? (hole < want && want <= j) : (hole < want || want <= j);
            if (!stays) {
                slots_[hole] = slots_[j];
                hole = j;
            }
        }
        slots_[hole] = slot{};
        --count_;
    }

    void rehash(std::size_t size)
    {
        std::vector<slot> old = std::move(slots_);
        slots_ = std::vector<slot>(size);
        for (const slot &s : old) {
            if (!s.first) continue;
            std::size_t i = home(s.hash);
            while (slots_[i].first) i = after(i);
            slots_[i] = s;
        }
    }

    std::vector<slot> slots_;  // empty, or at least min_slots
    std::size_t count_ = 0;    // slots in use
    // For the keys held by several records: the holders after the first, by order.
    std::unordered_map<typename Key::owned, std::vector<holder>> later_;
};
