#include "store/loading_names.h"

#include <algorithm>
#include <functional>

uint32_t place_by_name::hash_of(std::string_view name)
{
    return static_cast<uint32_t>(std::hash<std::string_view>()(name));
}

place_by_name::place_by_name(const names_by_place &names) : names_(names)
{
    while ((std::size_t{1} << bits_) < names.size() * 2) ++bits_;
    slots_.resize(std::size_t{1} << bits_);
    first_of_name_.assign(names.size(), false);
    // The slots are written at random, and a large table outgrows the
    // cache: the names are hashed first, so that each slot can be fetched
    // some names ahead of its write.
    std::vector<uint32_t> hashes(names.size());
    for (std::size_t place = 0; place < names.size(); ++place)
        if (names.has(place)) hashes[place] = hash_of(names.at(place));
    constexpr std::size_t ahead = 16;
    for (std::size_t place = 0; place < names.size(); ++place) {
        if (place + ahead < names.size()) __builtin_prefetch(&slots_[home(hashes[place + ahead])], 1);
        if (!names.has(place)) continue;
        const std::string_view name = names.at(place);
        const uint32_t hash = hashes[place];
        slot &s = slots_[probe(name, hash)];
        // A name held twice keeps its first place.
        if (s.place == none) {
            s = {hash, static_cast<uint32_t>(place)};
            first_of_name_[place] = true;
        }
    }
}

// The slot of name, or the free slot where it would go.
std::size_t place_by_name::probe(std::string_view name, uint32_t hash) const
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(hash);; i = (i + 1) & mask) {
        const slot &s = slots_[i];
        if (s.place == none || (s.hash == hash && names_.at(s.place) == name)) return i;
    }
}

// The slot of the first entry with the hash, or the free slot where the
// name would go.
std::size_t place_by_name::probe_hash(uint32_t hash) const
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(hash);; i = (i + 1) & mask) {
        const slot &s = slots_[i];
        if (s.place == none || s.hash == hash) return i;
    }
}

// A lookup waits on memory three times: for the slot, for where the name of
// the slot's place starts, and for the name.  The table and the names
// together outgrow the cache when there are many, so the slots are read in a
// first pass (the place of the first entry with the name's hash), and the
// names are compared in a second; only where the hash is shared by another
// name does a lookup start again.
void place_by_name::find(std::span<const std::string_view> names, uint32_t *places) const
{
    constexpr std::size_t ahead = 8, ring = 16;
    uint32_t hashes[ring];
    const std::size_t n = names.size();
    const auto fetch_slot = [&](std::size_t i) {
        hashes[i % ring] = hash_of(names[i]);
        __builtin_prefetch(&slots_[home(hashes[i % ring])]);
    };
    for (std::size_t i = 0; i < std::min(n, ahead); ++i) fetch_slot(i);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + ahead < n) fetch_slot(i + ahead);
        places[i] = slots_[probe_hash(hashes[i % ring])].place;
    }

    constexpr std::size_t start_ahead = 8, text_ahead = 4;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + start_ahead < n && places[i + start_ahead] != none) names_.prefetch_start(places[i + start_ahead]);
        if (i + text_ahead < n && places[i + text_ahead] != none) names_.prefetch_text(places[i + text_ahead]);
        if (places[i] != none && names_.at(places[i]) != names[i]) places[i] = find(names[i]);
    }
}
