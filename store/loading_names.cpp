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
    for (std::size_t place = 0; place < names.size(); ++place) {
        if (!names.has(place)) continue;
        const std::string_view name = names.at(place);
        const uint32_t hash = hash_of(name);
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

// A lookup waits on memory three times: for the slot, for where the name
// of the slot's place starts, and for the name.  Each name is hashed once,
// and those three are fetched in turn some lookups ahead.
void place_by_name::find(std::span<const std::string_view> names, uint32_t *places) const
{
    constexpr std::size_t slot_ahead = 12, start_ahead = 8, text_ahead = 4, ring = 16;
    uint32_t hashes[ring];
    const std::size_t n = names.size();
    const auto fetch_slot = [&](std::size_t i) {
        hashes[i % ring] = hash_of(names[i]);
        __builtin_prefetch(&slots_[home(hashes[i % ring])]);
    };
    // The place in the slot where names[i] begins its probe, or none.
    const auto first_place = [&](std::size_t i) { return slots_[home(hashes[i % ring])].place; };
    for (std::size_t i = 0; i < std::min(n, slot_ahead); ++i) fetch_slot(i);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + slot_ahead < n) fetch_slot(i + slot_ahead);
        if (i + start_ahead < n) {
            if (const uint32_t place = first_place(i + start_ahead); place != none) names_.prefetch_start(place);
        }
        if (i + text_ahead < n) {
            if (const uint32_t place = first_place(i + text_ahead); place != none) names_.prefetch_text(place);
        }
        places[i] = slots_[probe(names[i], hashes[i % ring])].place;
    }
}
