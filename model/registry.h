// The account registry: users_list and groups_list own every record, in the
// order the records were added.  Lookups return the first record in list
// order, as a walk from the head would, but through indexes: a record's name
// and id may change only through set_name / set_id while it is held here, so
// the indexes never go stale.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/record_index.h"
#include "model/records.h"

inline int32_t record_id(const user_type &u) { return u.uid; }
inline int32_t record_id(const group_type &g) { return g.gid; }
inline void assign_record_id(user_type &u, int32_t id) { u.uid = id; }
inline void assign_record_id(group_type &g, int32_t id) { g.gid = id; }

template <class Record>
class record_registry {
    struct entry {
        std::unique_ptr<Record> record;
        uint64_t order;  // increases along the list; a replacement keeps it
    };
    using entry_list = std::list<entry>;
    struct name_key {
        using type = std::string_view;
        static std::string_view of(const Record &r) { return *r.name; }
        static std::size_t hash(std::string_view name) { return std::hash<std::string_view>()(name); }
    };
    struct id_key {
        using type = int32_t;
        static int32_t of(const Record &r) { return record_id(r); }
        static std::size_t hash(int32_t id) { return static_cast<uint32_t>(id); }
    };

public:
    class iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Record *;
        using difference_type = std::ptrdiff_t;
        using pointer = Record **;
        using reference = Record *;
        iterator() = default;
        explicit iterator(typename entry_list::const_iterator it) : it_(it) {}
        Record *operator*() const { return it_->record.get(); }
        iterator &operator++() { ++it_; return *this; }
        iterator operator++(int) { iterator t = *this; ++it_; return t; }
        iterator &operator--() { --it_; return *this; }
        bool operator==(const iterator &o) const { return it_ == o.it_; }
        bool operator!=(const iterator &o) const { return it_ != o.it_; }
    private:
        typename entry_list::const_iterator it_;
    };

    record_registry() = default;
    record_registry(const record_registry &) = delete;
    record_registry &operator=(const record_registry &) = delete;

    iterator begin() const { return iterator(entries_.begin()); }
    iterator end() const { return iterator(entries_.end()); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool holds(const Record *r) const { return r && position_.count(r) != 0; }

    // Room for count records in all, so that appending them rehashes nothing.
    void reserve(std::size_t count)
    {
        position_.reserve(count);
        by_name_.reserve(count);
        by_id_.reserve(count);
    }

    // Starts reading the index slots that appending r will write.
    void prefetch_append(const Record &r) const
    {
        if (r.name) by_name_.prefetch(*r.name);
        by_id_.prefetch(record_id(r));
    }

    // Appends the record at the end; returns it, still owned by the registry.
    Record *append(std::unique_ptr<Record> r)
    {
        Record *raw = r.get();
        entries_.push_back(entry{std::move(r), next_order_++});
        auto it = std::prev(entries_.end());
        position_[raw] = it;
        index(it->order, raw);
        return raw;
    }

    // Puts replacement in the place of old (same position) and hands old back.
    std::unique_ptr<Record> replace(Record *old, std::unique_ptr<Record> replacement)
    {
        auto it = position_.at(old);
        unindex(it->order, old);
        position_.erase(old);
        std::unique_ptr<Record> taken = std::move(it->record);
        it->record = std::move(replacement);
        Record *raw = it->record.get();
        position_[raw] = it;
        index(it->order, raw);
        return taken;
    }

    // Takes the record out of the registry and hands it back.
    std::unique_ptr<Record> take(Record *r)
    {
        auto it = position_.at(r);
        unindex(it->order, r);
        position_.erase(r);
        std::unique_ptr<Record> taken = std::move(it->record);
        entries_.erase(it);
        return taken;
    }

    void set_name(Record *r, nullable_string name)
    {
        auto order = position_.at(r)->order;
        if (r->name) by_name_.drop(*r->name, order);
        r->name = std::move(name);
        if (r->name) by_name_.add(*r->name, order, r);
    }

    void set_id(Record *r, int32_t id)
    {
        auto order = position_.at(r)->order;
        by_id_.drop(record_id(*r), order);
        assign_record_id(*r, id);
        by_id_.add(id, order, r);
    }

    // The first record in list order with this name (null name: none).
    Record *find_name(const char *name) const
    {
        return name ? by_name_.first(name) : nullptr;
    }
    Record *find_name(std::string_view name) const { return by_name_.first(name); }

    // find_name(names[i]) into found[i] for every i: faster than one lookup
    // at a time when there are many.
    void find_names(std::span<const std::string_view> names, Record **found) const
    {
        by_name_.first_of_each(names, found);
    }

    // The first record in list order with this id.
    Record *find_id(int32_t id) const
    {
        return by_id_.first(id);
    }
    // find_id(ids[i]) into found[i] for every i, like find_names.
    void find_ids(std::span<const int32_t> ids, Record **found) const
    {
        by_id_.first_of_each(ids, found);
    }

    void clear()
    {
        by_name_.clear();
        by_id_.clear();
        position_.clear();
        entries_.clear();
    }

private:
    void index(uint64_t order, Record *r)
    {
        if (r->name) by_name_.add(*r->name, order, r);
        by_id_.add(record_id(*r), order, r);
    }

    void unindex(uint64_t order, Record *r)
    {
        if (r->name) by_name_.drop(*r->name, order);
        by_id_.drop(record_id(*r), order);
    }

    entry_list entries_;
    std::unordered_map<const Record *, typename entry_list::iterator> position_;
    record_index<Record, name_key> by_name_;
    record_index<Record, id_key> by_id_;
    uint64_t next_order_ = 0;
};

extern record_registry<user_type> users_list;
extern record_registry<group_type> groups_list;

user_type *get_user(const char *name);
user_type *get_user_by_uid(int32_t uid);
group_type *get_group(const char *name);
group_type *get_group_by_gid(int32_t gid);

// Empties the registry and releases every record: users first, then groups.
void user_free_resource();
