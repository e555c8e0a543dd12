#include "model/membership_list.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace {

// Fibonacci hashing: the top bits of the product pick the home entry.
std::size_t home_of(uint32_t hash, unsigned bits)
{
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

}  // namespace

membership_list::const_iterator &membership_list::const_iterator::operator--()
{
    // Back over the NUL of the entry before, and over any hole; then to the
    // start of that entry, whose length byte and name hold no NUL.
    const char *last = at_;
    while (last != begin_ && last[-1] == '\0') --last;
    const char *first = last;
    while (first != begin_ && first[-1] != '\0') --first;
    at_ = first;
    name_ = member_name(first + 1, length_at(first));
    return *this;
}

membership_list::membership_list(const membership_list &other)
{
    text_.reserve(other.text_.size());
    for (const member_name name : other) append_entry(text_, name);
    live_ = other.live_;
    if (live_ > index_threshold) rebuild_index(live_);
}

membership_list &membership_list::operator=(const membership_list &other)
{
    if (this != &other) *this = membership_list(other);
    return *this;
}

membership_list::membership_list(membership_list &&other) noexcept
    : text_(std::move(other.text_)), live_(std::exchange(other.live_, 0)), holes_(std::exchange(other.holes_, 0)),
      index_(std::move(other.index_))
{
    other.clear();
}

membership_list &membership_list::operator=(membership_list &&other) noexcept
{
    if (this != &other) {
        text_ = std::move(other.text_);
        live_ = std::exchange(other.live_, 0);
        holes_ = std::exchange(other.holes_, 0);
        index_ = std::move(other.index_);
        other.clear();
    }
    return *this;
}

uint32_t membership_list::hash_of(std::string_view name)
{
    return static_cast<uint32_t>(std::hash<std::string_view>()(name));
}

void membership_list::append_entry(std::vector<char> &text, std::string_view name)
{
    const std::size_t at = text.size();
    text.resize(at + name.size() + 2);
    char *entry = text.data() + at;
    entry[0] = static_cast<char>(std::min<std::size_t>(name.size(), long_name));
    std::memcpy(entry + 1, name.data(), name.size());
    entry[name.size() + 1] = '\0';
}

std::string_view membership_list::name_at(std::size_t at) const
{
    const char *entry = text_.data() + at;
    return {entry + 1, length_at(entry)};
}

// The index entry of name, or npos.
std::size_t membership_list::find_entry(std::string_view name, uint32_t hash) const
{
    const auto &table = index_->table;
    const std::size_t mask = table.size() - 1;
    for (std::size_t i = home_of(hash, index_->bits);; i = (i + 1) & mask) {
        const name_index::entry &e = table[i];
        if (e.at == 0) return npos;
        if (e.hash == hash && name_at(e.at - 1) == name) return i;
    }
}

// The offset of name in text_, or npos.
std::size_t membership_list::find_offset(std::string_view name, uint32_t hash) const
{
    if (index_) {
        const std::size_t entry = find_entry(name, hash);
        return entry == npos ? npos : index_->table[entry].at - 1;
    }
    // Without an index there are no holes: the entries follow each other.
    const char *const begin = text_.data();
    const char *const end = begin + text_.size();
    for (const char *p = begin; p != end;) {
        const std::size_t length = length_at(p);
        if (length == name.size() && std::memcmp(p + 1, name.data(), length) == 0)
            return static_cast<std::size_t>(p - begin);
        p += length + 2;
    }
    return npos;
}

void membership_list::index_add(std::size_t at, uint32_t hash)
{
    name_index &index = *index_;
    if ((index.used + 1) * 4 > index.table.size() * 3) {
        rebuild_index(2 * (index.used + 1));  // every name, this one included
        return;
    }
    const std::size_t mask = index.table.size() - 1;
    std::size_t i = home_of(hash, index.bits);
    while (index.table[i].at != 0) i = (i + 1) & mask;
    index.table[i] = {hash, static_cast<uint32_t>(at + 1)};
    ++index.used;
}

// Backward-shift deletion: later entries of the same run move up so that no
// probe sequence is broken.
void membership_list::index_erase(std::size_t entry)
{
    auto &table = index_->table;
    const std::size_t mask = table.size() - 1;
    std::size_t hole = entry;
    for (std::size_t j = (entry + 1) & mask; table[j].at != 0; j = (j + 1) & mask) {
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
    insert(view, index_ ? hash_of(view) : 0);
}

void membership_list::insert_all(std::span<const char *const> names)
{
    // A list without an index is scanned, not probed.
    if (!index_) {
        for (const char *name : names) insert(name);
        return;
    }
    constexpr std::size_t ahead = 8, ring = 16;
    std::string_view views[ring];
    uint32_t hashes[ring];
    const std::size_t n = names.size();
    const auto fetch = [&](std::size_t i) {
        views[i % ring] = names[i] ? std::string_view(names[i]) : std::string_view();
        hashes[i % ring] = hash_of(views[i % ring]);
        if (index_) __builtin_prefetch(&index_->table[home_of(hashes[i % ring], index_->bits)]);
    };
    for (std::size_t i = 0; i < std::min(n, ahead); ++i) fetch(i);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + ahead < n) fetch(i + ahead);
        if (!views[i % ring].empty()) insert(views[i % ring], hashes[i % ring]);
    }
}

// The hash is hash_of(name) or, while the list has no index, anything.
void membership_list::insert(std::string_view view, uint32_t hash)
{
    const std::size_t at = find_offset(view, hash);
    // Already the last name: dropping and appending it changes nothing.
    if (at != npos && at + view.size() + 2 == text_.size()) return;
    if (at == npos) {
        append(view, hash);
        return;
    }
    // Copy before dropping: name may be the very entry that is dropped.  The
    // drop may also take the index away, never bring one.
    const std::string copy(view);
    drop(at);
    append(copy, hash);
}

void membership_list::append(std::string_view name, uint32_t hash)
{
    const std::size_t at = text_.size();
    append_entry(text_, name);
    ++live_;
    if (index_)
        index_add(at, hash);
    else if (live_ > index_threshold)
        rebuild_index(2 * live_);
}

void membership_list::remove(const char *name)
{
    if (!name || !*name) return;
    const std::size_t at = find_offset(name);
    if (at != npos) drop(at);
}

void membership_list::drop(std::size_t at)
{
    const std::string_view name = name_at(at);
    --live_;
    const auto first = text_.begin() + static_cast<std::ptrdiff_t>(at);
    const auto last = first + static_cast<std::ptrdiff_t>(name.size() + 2);
    if (!index_) {
        text_.erase(first, last);
        return;
    }
    index_erase(find_entry(name, hash_of(name)));
    std::fill(first, last, '\0');
    ++holes_;
    if (holes_ > live_) compact();
}

void membership_list::compact()
{
    std::vector<char> names;
    names.reserve(text_.size());
    for (const member_name name : *this) append_entry(names, name);
    text_ = std::move(names);
    holes_ = 0;
    if (live_ > index_threshold / 2)
        rebuild_index(2 * live_);
    else
        index_.reset();
}

// An index for room names (at least the names there are).
void membership_list::rebuild_index(std::size_t room)
{
    if (!index_) index_ = std::make_unique<name_index>();
    name_index &index = *index_;
    room = std::max<std::size_t>(room, live_ + 1);
    unsigned bits = 4;
    while (room * 4 > (std::size_t{1} << bits) * 3) ++bits;
    index.bits = bits;
    index.table.assign(std::size_t{1} << bits, {});
    index.used = 0;
    const std::size_t mask = index.table.size() - 1;
    for (const_iterator it = begin(), stop = end(); it != stop; ++it) {
        const uint32_t hash = hash_of(*it);
        std::size_t i = home_of(hash, bits);
        while (index.table[i].at != 0) i = (i + 1) & mask;
        index.table[i] = {hash, static_cast<uint32_t>(it.at_ - text_.data() + 1)};
        ++index.used;
    }
}

bool membership_list::contains(std::string_view name) const
{
    return !name.empty() && find_offset(name) != npos;
}

void membership_list::clear()
{
    index_.reset();
    text_ = {};
    live_ = 0;
    holes_ = 0;
}

void membership_list::reserve(std::size_t count, std::size_t length)
{
    text_.reserve(text_.size() + length + 2 * count);
    // A list that will be long gets its index at once, sized for all of it.
    const std::size_t names = live_ + count;
    if (names > index_threshold && (!index_ || index_->table.size() * 3 < names * 4)) rebuild_index(names);
}

std::string membership_list::joined() const
{
    std::string out;
    for (const member_name name : *this) {
        if (!out.empty()) out += ',';
        out += name;
    }
    return out;
}
