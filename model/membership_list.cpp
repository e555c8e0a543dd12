#include "model/membership_list.h"

#include <algorithm>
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

// Moving the vector keeps its buffer, so the index's views stay valid.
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

std::size_t membership_list::find_slot(std::string_view name) const
{
    if (index_) {
        auto found = index_->find(name);
        return found == index_->end() ? npos : found->second;
    }
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i] == name) return i;
    return npos;
}

void membership_list::insert(const char *name)
{
    if (!name || !*name) return;
    // Copy before removing: name may be the very entry that is dropped.
    std::string copy(name);
    remove(copy.c_str());
    append(std::move(copy));
}

void membership_list::append(std::string name)
{
    // Most lists hold a handful of names: start with room for a few.
    if (slots_.capacity() == 0) slots_.reserve(4);
    const bool moves = slots_.size() == slots_.capacity();
    slots_.push_back(std::move(name));
    ++live_;
    if (!index_) {
        if (live_ > index_threshold) rebuild_index();
    } else if (moves) {
        rebuild_index();  // a new buffer moved every string, and short ones live inside it
    } else {
        index_->emplace(std::string_view(slots_.back()), slots_.size() - 1);
    }
}

void membership_list::remove(const char *name)
{
    if (!name || !*name) return;
    const std::size_t slot = find_slot(name);
    if (slot == npos) return;
    --live_;
    if (!index_) {
        slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(slot));
        return;
    }
    // The key views the slot's string: drop it from the index first.
    index_->erase(std::string_view(slots_[slot]));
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
    if (!index_) index_ = std::make_unique<std::unordered_map<std::string_view, std::size_t>>();
    index_->clear();
    index_->reserve(slots_.capacity());
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (!slots_[i].empty()) index_->emplace(std::string_view(slots_[i]), i);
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

std::string membership_list::joined() const
{
    std::string out;
    for (const std::string &name : *this) {
        if (!out.empty()) out += ',';
        out += name;
    }
    return out;
}
