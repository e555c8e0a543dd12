// The registry's index of one key (name or id): for each key, the records
// that hold it in list order.  Open addressing with linear probing in one
// array of 8-byte slots, each the key's hash and the position ("order") of
// its first record, so that a lookup of 100,000 keys usually reads a single
// slot.  A name is not stored but read from its first record; an id is its
// own hash, so a lookup by id reads no record.  The rare keys held by several
// records keep the others aside.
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

// Orders are below max_order here; the registry renumbers its records
// before they run out.  The index finds the record of an order in the
// registry's places: places[order - base_order].
template <class Record, class Key>
class record_index {
public:
    using key_type = typename Key::type;
    using place_list = std::vector<std::unique_ptr<Record>>;
    static constexpr uint32_t max_order = (uint32_t{1} << 31) - 2;

    record_index(const place_list &places, const uint32_t &base_order) : places_(places), base_order_(base_order) {}
    record_index(const record_index &) = delete;
    record_index &operator=(const record_index &) = delete;

    // The first record, in list order, that holds key.
    Record *first(key_type key) const
    {
        if (count_ == 0) return nullptr;
        const slot &s = slots_[find_slot(key, hash_of(key))];
        return s.used() ? record(s.order()) : nullptr;
    }

    // emit(i, found, order) with the order of the first record that holds
    // keys[i] (found false: none), for every i in turn.  A lone lookup of a
    // large index waits on memory for its slot; here each key is hashed once
    // and its slot fetched some keys ahead.  Made for ids: a name's lookup
    // would still wait for the record whose name it compares.
    // Each of keys is converted to key_type.
    template <class Keys, class Emit>
    void for_each_first(const Keys &keys, Emit emit) const
    {
        const std::size_t n = keys.size();
        if (count_ == 0) {
            for (std::size_t i = 0; i < n; ++i) emit(i, false, uint32_t{0});
            return;
        }
        constexpr std::size_t slot_ahead = 16, ring = 32;
        uint32_t hashes[ring];
        const auto fetch_slot = [&](std::size_t i) {
            hashes[i % ring] = hash_of(static_cast<key_type>(keys[i]));
            __builtin_prefetch(&slots_[home(hashes[i % ring])]);
        };
        for (std::size_t i = 0; i < std::min(n, slot_ahead); ++i) fetch_slot(i);
        for (std::size_t i = 0; i < n; ++i) {
            if (i + slot_ahead < n) fetch_slot(i + slot_ahead);
            const slot &s = slots_[find_slot(static_cast<key_type>(keys[i]), hashes[i % ring])];
            emit(i, s.used(), s.used() ? s.order() : uint32_t{0});
        }
    }

    // Whether two records or more hold the same key.
    bool any_shared() const { return !later_.empty(); }

    // The position in the list of r, if r is one of the records that hold key.
    std::optional<uint32_t> order_of(key_type key, const Record *r) const
    {
        if (count_ == 0) return std::nullopt;
        const slot &s = slots_[find_slot(key, hash_of(key))];
        if (!s.used()) return std::nullopt;
        if (record(s.order()) == r) return s.order();
        if (s.shared())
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

    // What add_all takes for a record that holds no key (Key::held); no
    // hash of a name is odd, and every record holds an id.
    static constexpr uint32_t no_key = UINT32_MAX;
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
        const auto holds_key = [&](std::size_t i) { return Key::exact || hashes[i] != no_key; };
        for (std::size_t i = 0; i < n; ++i)
            if (holds_key(i)) ++next[region(hashes[i]) + 1];
        for (std::size_t b = 1; b < next.size(); ++b) next[b] += next[b - 1];
        // Each entry carries its hash: the sorted pass reads the records
        // only where a hash matches, not at random for every one.
        struct entry {
            uint32_t index;
            uint32_t hash;
        };
        std::vector<entry> sorted(next.back());
        for (std::size_t i = 0; i < n; ++i)
            if (holds_key(i)) sorted[next[region(hashes[i])]++] = {static_cast<uint32_t>(i), hashes[i]};
        for (const entry e : sorted) {
            const std::unique_ptr<Record> &r = records[e.index];
            const std::size_t at = probe(e.hash, [&](const Record &held) { return Key::of(held) == Key::of(*r); });
            if (!slots_[at].used())
                occupy(at, e.hash, first_order + e.index);
            else
                settle(at, e.hash, first_order + e.index, r.get());
        }
    }

    // The record at position order no longer holds key.
    void drop(key_type key, uint32_t order)
    {
        if (count_ == 0) return;
        const std::size_t i = find_slot(key, hash_of(key));
        slot &s = slots_[i];
        if (!s.used()) return;
        if (!s.shared()) {
            if (s.order() == order) erase_slot(i);
            return;
        }
        const auto others = later_.find(owned_key(key));
        std::vector<holder> &held = others->second;
        if (s.order() == order) {
            s.set(s.hash, held.front().order, true);
            held.erase(held.begin());
        } else {
            const auto at = lower_bound(held, order);
            if (at == held.end() || at->order != order) return;
            held.erase(at);
        }
        if (held.empty()) {
            later_.erase(others);
            s.set(s.hash, s.order(), false);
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
        uint32_t hash = 0;
        uint32_t held = 0;  // 0: the slot is free; else the first order + 1, and shared_bit
        bool used() const { return held != 0; }
        uint32_t order() const { return (held & ~shared_bit) - 1; }
        // Other records hold the key too (later_).
        bool shared() const { return held & shared_bit; }
        void set(uint32_t h, uint32_t first_order, bool others)
        {
            hash = h;
            held = (first_order + 1) | (others ? shared_bit : 0);
        }
        static constexpr uint32_t shared_bit = uint32_t{1} << 31;
    };
    static_assert(sizeof(slot) == 8);

    Record *record(uint32_t order) const { return places_[order - base_order_].get(); }

    struct holder {
        uint32_t order;
        Record *record;
    };

    // An id is its own hash, whole (Key::exact); a name's hash is even.
    static uint32_t hash_of(key_type key)
    {
        const auto hash = static_cast<uint32_t>(Key::hash(key));
        return Key::exact ? hash : hash & ~uint32_t{1};
    }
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
            if (!s.used() || (s.hash == hash && (Key::exact || same(*record(s.order()))))) return i;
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
        if (!s.used()) {
            occupy(at, hash, order);
            return;
        }
        std::vector<holder> &others = later_[owned_key(Key::of(*r))];
        holder h{order, r};
        if (order < s.order()) {
            h = {s.order(), record(s.order())};
            s.set(hash, order, true);
        } else {
            s.set(hash, s.order(), true);
        }
        others.insert(lower_bound(others, h.order), h);
    }

    // The free slot at takes the key of this hash, first held at order.
    void occupy(std::size_t at, uint32_t hash, uint32_t order)
    {
        slots_[at].set(hash, order, false);
        ++count_;
    }

    // Backward-shift deletion: later slots of the same run move up so that
    // no probe sequence is broken and no tombstones pile up.
    void erase_slot(std::size_t i)
    {
        std::size_t hole = i;
        for (std::size_t j = after(i); slots_[j].used(); j = after(j)) {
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
            if (!s.used()) continue;
            std::size_t i = home(s.hash);
            while (slots_[i].used()) i = after(i);
            slots_[i] = s;
        }
    }

    const place_list &places_;
    const uint32_t &base_order_;
    std::vector<slot> slots_;  // empty, or at least min_slots
    std::size_t count_ = 0;    // slots in use
    // For the keys held by several records: the holders after the first, by order.
    std::unordered_map<typename Key::owned, std::vector<holder>> later_;
};
