#include "model/membership_list.h"

#include <algorithm>
#include <functional>
#include <utility>

membership_list::membership_list(const membership_list &other)
{
    slots_.reserve(other.live_);
    for (const std::string &name : other) slots_.push_back(name);
    live_ = slots_.size();
    if (live_ > index_threshold) rebuild_index();
}

membership_list &membership_list::operator=(const membership_list &other)
{
    if (this != &other) *this = membership_list(other);
    return *this;
}

membership_list::membership_list(membership_list &&other) noexcept
    : slots_(std::move(other.slots_)), live_(std::exchange(other.live_, 0)), index_(std::move(other.index_))
{
    other.clear();
}

membership_list &membership_list::operator=(membership_list &&other) noexcept
{
    if (this != &other) {
        slots_ = std::move(other.slots_);
        live_ = std::exchange(other.live_, 0);
        index_ = std::move(other.index_);
        other.clear();
    }
    return *this;
}

uint32_t membership_list::hash_of(std::string_view name)
{
    return static_cast<uint32_t>(std::hash<std::string_view>()(name));
}

namespace {

// Fibonacci hashing: the top bits of the product pick the home entry.
std::size_t home_of(uint32_t hash, unsigned bits)
{
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

}  // namespace

// The index entry of name, or npos.
std::size_t membership_list::find_entry(std::string_view name, uint32_t hash) const
{
    const auto &table = index_->table;
    const std::size_t mask = table.size() - 1;
    for (std::size_t i = home_of(hash, index_->bits);; i = (i + 1) & mask) {
        const name_index::entry &e = table[i];
        if (e.slot == 0) return npos;
        if (e.hash == hash && slots_[e.slot - 1] == name) return i;
    }
}

std::size_t membership_list::find_slot(std::string_view name) const
{
    if (index_) {
        const std::size_t at = find_entry(name, hash_of(name));
        return at == npos ? npos : index_->table[at].slot - 1;
    }
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i] == name) return i;
    return npos;
}

void membership_list::index_add(std::size_t slot, uint32_t hash)
{
    name_index &index = *index_;
    if ((index.used + 1) * 4 > index.table.size() * 3) {
        rebuild_index();  // room for every slot, this one included
        return;
    }
    const std::size_t mask = index.table.size() - 1;
    std::size_t i = home_of(hash, index.bits);
    while (index.table[i].slot != 0) i = (i + 1) & mask;
    index.table[i] = {hash, static_cast<uint32_t>(slot + 1)};
    ++index.used;
}

// Backward-shift deletion: later entries of the same run move up so that no
// probe sequence is broken.
void membership_list::index_erase(std::size_t at)
{
    auto &table = index_->table;
    const std::size_t mask = table.size() - 1;
    std::size_t hole = at;
    for (std::size_t j = (at + 1) & mask; table[j].slot != 0; j = (j + 1) & mask) {
        const std::size_t want = home_of(table[j].hash, index_->bits);
        const bool stays = hole <= j ? (hole < want && want <= j) : (hole < want || want <= j);
        if (!stays) {
            table[hole] = table[j];
            hole = j;
        }
    }
    table[hole] = {};
    --index_->used;
}

void membership_list::insert(const char *name)
{
    if (!name || !*name) return;
    const std::string_view view(name);
    const std::size_t slot = find_slot(view);
    // Already the last name: dropping and appending it changes nothing.
    if (slot != npos && slot + 1 == slots_.size()) return;
    if (slot == npos) {
        append(view);
        return;
    }
    // Copy before dropping: name may be the very entry that is dropped.
    const std::string copy(view);
    drop_slot(slot);
    append(copy);
}

void membership_list::append(std::string_view name)
{
    slots_.emplace_back(name);
    ++live_;
    if (index_)
        index_add(slots_.size() - 1, hash_of(name));
    else if (live_ > index_threshold)
        rebuild_index();
}

void membership_list::remove(const char *name)
{
    if (!name || !*name) return;
    const std::size_t slot = find_slot(name);
    if (slot != npos) drop_slot(slot);
}

void membership_list::drop_slot(std::size_t slot)
{
    --live_;
    if (!index_) {
        slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(slot));
        return;
    }
    index_erase(find_entry(slots_[slot], hash_of(slots_[slot])));
    slots_[slot] = std::string();
    if (slots_.size() - live_ > live_) compact();
}

void membership_list::compact()
{
    std::erase_if(slots_, [](const std::string &s) { return s.empty(); });
    if (live_ > index_threshold / 2) {
        rebuild_index();
    } else {
        index_.reset();
        slots_.shrink_to_fit();
    }
}

void membership_list::rebuild_index()
{
    if (!index_) index_ = std::make_unique<name_index>();
    name_index &index = *index_;
    // Sized for the slots' capacity, so that filling it needs no rebuild.
    const std::size_t room = std::max(slots_.capacity(), slots_.size() + 1);
    unsigned bits = 4;
    while (room * 4 > (std::size_t{1} << bits) * 3) ++bits;
    index.bits = bits;
    index.table.assign(std::size_t{1} << bits, {});
    index.used = 0;
    const std::size_t mask = index.table.size() - 1;
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
        if (slots_[slot].empty()) continue;
        const uint32_t hash = hash_of(slots_[slot]);
        std::size_t i = home_of(hash, bits);
        while (index.table[i].slot != 0) i = (i + 1) & mask;
        index.table[i] = {hash, static_cast<uint32_t>(slot + 1)};
        ++index.used;
    }
}

bool membership_list::contains(std::string_view name) const
{
    return !name.empty() && find_slot(name) != npos;
}

void membership_list::clear()
{
    index_.reset();
    slots_ = {};
    live_ = 0;
}

void membership_list::reserve(std::size_t count)
{
    if (count <= slots_.capacity()) return;
    slots_.reserve(count);
    if (index_) rebuild_index();  // sized for the new capacity
}

std::string membership_list::joined() const
{
    std::string out;
    for (const std::string &name : *this) {
        if (!out.empty()) out += ',';
        out += name;
    }
    return out;
}
