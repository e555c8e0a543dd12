// The account registry: users_list and groups_list own every record, in the
// order the records were added.  Lookups return the first record in list
// order, as a walk from the head would, but through indexes: a record's name
// and id may change only through set_name / set_id while it is held here, so
// the indexes never go stale.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/record_index.h"
#include "model/records.h"

inline account_id record_id(const user_type &u) { return u.uid; }
inline account_id record_id(const group_type &g) { return g.gid; }
inline void assign_record_id(user_type &u, account_id id) { u.uid = id; }
inline void assign_record_id(group_type &g, account_id id) { g.gid = id; }

template <class Record>
class record_registry {
    // Records by place: the record of order o sits at places_[o - base_order_].
    // A taken record leaves its place empty; places move only when the
    // records are numbered afresh (renumber).
    using place_list = std::vector<std::unique_ptr<Record>>;
    struct name_key {
        using type = std::string_view;
        using owned = std::string;
        static constexpr bool exact = false;
        static bool held(const Record &r) { return r.name.has_value(); }
        static std::string_view of(const Record &r) { return *r.name; }
        static std::size_t hash(std::string_view name) { return std::hash<std::string_view>()(name); }
    };
    // An id is indexed by its low 32 bits, its whole value for every id
    // from 0 to 4294967294; "not set" (-1) shares its key with 4294967295,
    // which no account may hold.  find_id checks the record it finds and
    // looks further only for such a shared key.
    struct id_key {
        using type = uint32_t;
        using owned = uint32_t;
        static constexpr bool exact = true;
        static bool held(const Record &) { return true; }
        static uint32_t of(const Record &r) { return of_id(record_id(r)); }
        static uint32_t of_id(account_id id) { return static_cast<uint32_t>(id); }
        static std::size_t hash(uint32_t key) { return key; }
    };
    using name_index = record_index<Record, name_key>;
    using id_index = record_index<Record, id_key>;

public:
    // Over the records in list order.  Appending or taking records leaves
    // every iterator valid; a loop also reaches the records appended meanwhile.
    class iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Record *;
        using difference_type = std::ptrdiff_t;
        using pointer = Record **;
        using reference = Record *;
        iterator() = default;
        Record *operator*() const { return (*places_)[at_].get(); }
        iterator &operator++() { ++at_; skip_empty(); return *this; }
        iterator operator++(int) { iterator t = *this; ++*this; return t; }
        iterator &operator--()
        {
            at_ = place();
            do --at_; while (!(*places_)[at_]);
            return *this;
        }
        bool operator==(const iterator &o) const { return place() == o.place(); }
        bool operator!=(const iterator &o) const { return !(*this == o); }

    private:
        friend class record_registry;
        static constexpr std::size_t end_place = static_cast<std::size_t>(-1);
        iterator(const place_list *places, std::size_t at) : places_(places), at_(at) { skip_empty(); }
        // The end is wherever the list ends now.
        std::size_t place() const { return places_ ? std::min(at_, places_->size()) : at_; }
        void skip_empty() { while (at_ < places_->size() && !(*places_)[at_]) ++at_; }
        const place_list *places_ = nullptr;
        std::size_t at_ = 0;
    };

    // order_limit: how many appends the records are numbered up to before
    // they are numbered afresh (the indexes hold 31-bit numbers).
    explicit record_registry(uint32_t order_limit = id_index::max_order)
        : order_limit_(std::min(order_limit, id_index::max_order)), by_name_(places_, base_order_), by_id_(places_, base_order_)
    {
    }
    record_registry(const record_registry &) = delete;
    record_registry &operator=(const record_registry &) = delete;

    iterator begin() const { return iterator(&places_, 0); }
    iterator end() const { return iterator(&places_, iterator::end_place); }
    std::size_t size() const { return live_; }
    bool empty() const { return live_ == 0; }
    // r must be a live record, held here or not.
    bool holds(const Record *r) const { return r && by_id_.order_of(id_key::of(*r), r).has_value(); }

    // Appends the record at the end; returns it, still owned by the registry.
    Record *append(std::unique_ptr<Record> r)
    {
        if (next_order_ >= order_limit_) renumber();
        if (places_.empty()) base_order_ = next_order_;
        Record *raw = r.get();
        places_.push_back(std::move(r));
        ++live_;
        index(next_order_++, raw);
        return raw;
    }

    // Records to append together (append_all).  Each record is read as it
    // is added, while it is likely still in the cache: it must not change
    // until it is appended.
    class batch {
    public:
        // r must not be null.
        void push_back(std::unique_ptr<Record> r)
        {
            name_hashes_.push_back(name_index::hash_of_record(*r));
            id_hashes_.push_back(id_index::hash_of_record(*r));
            records_.push_back(std::move(r));
        }
        std::size_t size() const { return records_.size(); }
        // Room for count records, a guess: a batch grows past it.
        void reserve(std::size_t count)
        {
            records_.reserve(count);
            name_hashes_.reserve(count);
            id_hashes_.reserve(count);
        }

    private:
        friend class record_registry;
        std::vector<std::unique_ptr<Record>> records_;
        std::vector<uint32_t> name_hashes_, id_hashes_;
    };

    // Appends the records of the batch at the end, in their order: the same
    // as appending one at a time, but much faster for many.
    void append_all(batch records)
    {
        const std::size_t n = records.size();
        if (n > order_limit_ - std::min(next_order_, order_limit_)) {
            // Numbered afresh on the way: one at a time.
            for (std::unique_ptr<Record> &r : records.records_) append(std::move(r));
            return;
        }
        if (places_.empty()) base_order_ = next_order_;
        const std::size_t first_place = places_.size();
        const uint32_t first_order = next_order_;
        places_.reserve(first_place + n);
        for (std::unique_ptr<Record> &r : records.records_) places_.push_back(std::move(r));
        live_ += n;
        next_order_ += static_cast<uint32_t>(n);
        const std::span<const std::unique_ptr<Record>> added(places_.data() + first_place, n);
        by_name_.add_all(added, records.name_hashes_, first_order);
        by_id_.add_all(added, records.id_hashes_, first_order);
    }

    // Puts replacement in the place of old (same position) and hands old back.
    std::unique_ptr<Record> replace(Record *old, std::unique_ptr<Record> replacement)
    {
        const uint32_t order = order_of(old);
        unindex(order, old);
        std::unique_ptr<Record> &place = places_[order - base_order_];
        std::unique_ptr<Record> taken = std::move(place);
        place = std::move(replacement);
        index(order, place.get());
        return taken;
    }

    // Takes the record out of the registry and hands it back.
    std::unique_ptr<Record> take(Record *r)
    {
        const uint32_t order = order_of(r);
        unindex(order, r);
        std::unique_ptr<Record> taken = std::move(places_[order - base_order_]);
        if (--live_ == 0) {  // no empty places kept for nothing
            places_.clear();
            ++places_epoch_;
        }
        return taken;
    }

    void set_name(Record *r, nullable_string name)
    {
        const uint32_t order = order_of(r);
        if (r->name) by_name_.drop(*r->name, order);
        r->name = std::move(name);
        if (r->name) by_name_.add(*r->name, order, r);
    }

    void set_id(Record *r, account_id id)
    {
        const uint32_t order = order_of(r);
        by_id_.drop(id_key::of(*r), order);
        assign_record_id(*r, id);
        by_id_.add(id_key::of_id(id), order, r);
    }

    // The first record in list order with this name (null name: none).
    Record *find_name(const char *name) const
    {
        return name ? by_name_.first(name) : nullptr;
    }
    Record *find_name(std::string_view name) const { return by_name_.first(name); }
    // Whether two records or more have the same name.
    bool names_shared() const { return by_name_.any_shared(); }

    // The first record in list order with this id.
    Record *find_id(account_id id) const
    {
        Record *first = by_id_.first(id_key::of_id(id));
        return !first || record_id(*first) == id ? first : walk_for_id(id);
    }
    // The place (see at_place) of find_id(ids[i]) into places[i], or
    // no_place, for every i: faster than one lookup at a time when there
    // are many.
    void find_id_places(std::span<const account_id> ids, uint32_t *places) const
    {
        by_id_.for_each_first(ids, [this, ids, places](std::size_t i, bool found, uint32_t order) {
            if (!found) {
                places[i] = no_place;
            } else if (record_id(*by_place(order)) == ids[i]) {
                places[i] = order - base_order_;
            } else {
                const Record *r = walk_for_id(ids[i]);
                places[i] = r ? order_of(r) - base_order_ : no_place;
            }
        });
    }

    // The records by place, from 0 to place_count() - 1 in list order; a
    // place a record was taken from holds null.  Places stay put while
    // records are appended and taken, until the registry is emptied or its
    // records are numbered afresh.
    static constexpr uint32_t no_place = UINT32_MAX;
    std::size_t place_count() const { return places_.size(); }
    Record *at_place(std::size_t place) const { return places_[place].get(); }
    // Changes whenever places stop meaning what they meant: the registry
    // emptied or its records numbered afresh.  A view that remembers the
    // places it shows starts over when it differs.
    uint64_t places_epoch() const { return places_epoch_; }

    void clear()
    {
        ++places_epoch_;
        by_name_.clear();
        by_id_.clear();
        places_.clear();
        live_ = 0;
    }

private:
    Record *by_place(uint32_t order) const { return places_[order - base_order_].get(); }

    // The first record in list order with this id, found by a walk: for an
    // id whose key another id shares.
    Record *walk_for_id(account_id id) const
    {
        for (const std::unique_ptr<Record> &place : places_)
            if (place && record_id(*place) == id) return place.get();
        return nullptr;
    }

    // The order of a held record; every record is in the id index.
    uint32_t order_of(const Record *r) const
    {
        const std::optional<uint32_t> order = by_id_.order_of(id_key::of(*r), r);
        if (!order) throw std::out_of_range("record_registry: the record is not held");
        return *order;
    }

    // Numbers the records afresh from 0 and closes up the empty places;
    // iterators held across it no longer follow the list.
    void renumber()
    {
        place_list held;
        held.reserve(live_);
        for (std::unique_ptr<Record> &place : places_)
            if (place) held.push_back(std::move(place));
        places_ = std::move(held);
        ++places_epoch_;
        by_name_.clear();
        by_id_.clear();
        base_order_ = next_order_ = 0;
        for (const std::unique_ptr<Record> &place : places_) index(next_order_++, place.get());
    }

    void index(uint32_t order, Record *r)
    {
        if (r->name) by_name_.add(*r->name, order, r);
        by_id_.add(id_key::of(*r), order, r);
    }

    void unindex(uint32_t order, Record *r)
    {
        if (r->name) by_name_.drop(*r->name, order);
        by_id_.drop(id_key::of(*r), order);
    }

    place_list places_;
    std::size_t live_ = 0;
    uint32_t order_limit_;
    uint32_t base_order_ = 0;
    uint32_t next_order_ = 0;
    uint64_t places_epoch_ = 0;
    name_index by_name_;
    id_index by_id_;
};

extern record_registry<user_type> users_list;
extern record_registry<group_type> groups_list;

user_type *get_user(const char *name);
user_type *get_user_by_uid(account_id uid);
group_type *get_group(const char *name);
group_type *get_group_by_gid(account_id gid);

// Empties the registry and releases every record: users first, then groups.
// Counts itself in registry_generation().
void user_free_resource();

// How many times the registry was emptied as a whole (before every load, so
// also when a failed change re-reads it).  A window that lists records keeps
// the generation it showed: when the two differ, every record it was shown
// is gone and its lists are stale.
unsigned registry_generation();
