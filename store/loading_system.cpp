// Loading from the system's password, group and shadow databases.
#include <grp.h>
#include <pwd.h>
#include <shadow.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/registry.h"
#include "store/loading.h"
#include "store/loading_steps.h"

namespace {

struct shadow_flags {
    int32_t days[6];
    password_flags password;
};

struct shadow_entry {
    std::string name;
    shadow_flags flags;
    bool first_of_name = false;  // what a lookup by this name finds
};

// The whole shadow database, read in one pass.  A lookup by name on the files
// back end scans the file every time, which makes loading quadratic.
class shadow_database {
public:
    shadow_database()
    {
        setspent();
        while (const spwd *sp = getspent()) {
            if (!sp->sp_namp) continue;
            add({sp->sp_namp,
                 {{static_cast<int32_t>(sp->sp_lstchg), static_cast<int32_t>(sp->sp_min),
                   static_cast<int32_t>(sp->sp_max), static_cast<int32_t>(sp->sp_warn),
                   static_cast<int32_t>(sp->sp_inact), static_cast<int32_t>(sp->sp_expire)},
                  password_rule(sp->sp_pwdp)}});
        }
        endspent();
        bits_ = 4;
        while ((std::size_t{1} << bits_) < count_ * 2) ++bits_;
        slots_.assign(std::size_t{1} << bits_, {});
        for (std::size_t i = 0; i < count_; ++i) {
            shadow_entry &e = entry(i);
            const uint32_t hash = hash_of(e.name);
            const std::size_t at = find_slot(e.name, hash);
            // A name listed twice keeps its first entry, the one a lookup by
            // name would find.
            if (slots_[at].entry == 0) {
                slots_[at] = {hash, static_cast<uint32_t>(i + 1)};
                e.first_of_name = true;
            }
        }
    }
    shadow_database(const shadow_database &) = delete;
    shadow_database &operator=(const shadow_database &) = delete;

    std::size_t size() const { return count_; }

    // Lookups usually come in the order of the shadow file, so the entry
    // after the one found last is tried before the table.
    const shadow_flags *find(const char *name)
    {
        if (!name) return nullptr;
        const std::string_view key(name);
        if (next_ < count_ && entry(next_).first_of_name && entry(next_).name == key) return &entry(next_++).flags;
        const slot &s = slots_[find_slot(key, hash_of(key))];
        if (s.entry == 0) return nullptr;
        next_ = s.entry;  // the entry number + 1 is the next entry
        return &entry(s.entry - 1).flags;
    }

private:
    // Open addressing with linear probing, at most half full: one array of
    // entry numbers instead of a heap node per name.
    struct slot {
        uint32_t hash = 0;
        uint32_t entry = 0;  // entry number + 1; 0: free
    };

    static uint32_t hash_of(std::string_view name)
    {
        return static_cast<uint32_t>(std::hash<std::string_view>()(name));
    }

    // The slot of name, or the free slot where it would go.
    std::size_t find_slot(std::string_view name, uint32_t hash) const
    {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = (hash * 0x9E3779B97F4A7C15ull) >> (64 - bits_);; i = (i + 1) & mask) {
            const slot &s = slots_[i];
            if (s.entry == 0 || (s.hash == hash && entry(s.entry - 1).name == name)) return i;
        }
    }

    // The entries sit in blocks that never move: the database grows without
    // copying what it holds, and touches no more memory than it needs.
    static constexpr std::size_t block_size = 4096;
    shadow_entry &entry(std::size_t i) { return blocks_[i / block_size][i % block_size]; }
    const shadow_entry &entry(std::size_t i) const { return blocks_[i / block_size][i % block_size]; }
    void add(shadow_entry e)
    {
        if (count_ % block_size == 0) blocks_.emplace_back().reserve(block_size);
        blocks_.back().push_back(std::move(e));
        ++count_;
    }

    std::vector<std::vector<shadow_entry>> blocks_;
    std::size_t count_ = 0;
    std::vector<slot> slots_;
    unsigned bits_ = 0;
    std::size_t next_ = 0;
};

void copy_string(nullable_string &field, const char *value)
{
    if (value) field = value; else field.reset();
}

// Reads every user, with its shadow entry, in the order of the password
// database.  The shadow database is let go before the groups are read.
record_registry<user_type>::batch read_users(link_facts &facts)
{
    shadow_database shadow;
    // Most users have a shadow entry: room for that many saves growing the
    // containers on the way.
    facts.reserve_users(shadow.size());
    record_registry<user_type>::batch users;
    users.reserve(shadow.size());
    while (const passwd *pw = getpwent()) {
        user_ptr user = user_type_new();
        copy_string(user->name, pw->pw_name);
        copy_string(user->full_name, pw->pw_gecos);
        copy_string(user->home_directory, pw->pw_dir);
        copy_string(user->shell, pw->pw_shell);
        user->uid = static_cast<int32_t>(pw->pw_uid);
        user->gid = static_cast<int32_t>(pw->pw_gid);
        if (const shadow_flags *found = shadow.find(pw->pw_name)) {
            const shadow_flags &s = *found;
            user->last_update = s.days[0];
            user->may_update_days = s.days[1];
            user->must_update_days = s.days[2];
            user->warning_expire_days = s.days[3];
            user->passwd_expire_days = s.days[4];
            user->account_disable_date = s.days[5];
            user->account_lock = s.password.account_lock;
            user->has_passwd = s.password.has_passwd;
        }
        facts.add_user(user.get());
        users.push_back(std::move(user));
    }
    endpwent();
    return users;
}

// Reads every group in the order of the group database.  Most users have a
// group of their own: expected_groups is the number of users.
record_registry<group_type>::batch read_groups(link_facts &facts, std::size_t expected_groups)
{
    facts.reserve_groups(expected_groups);
    record_registry<group_type>::batch groups;
    groups.reserve(expected_groups);
    while (const group *gr = getgrent()) {
        group_ptr record = group_type_new();
        copy_string(record->name, gr->gr_name);
        record->gid = static_cast<int32_t>(gr->gr_gid);
        std::size_t members = 0;
        while (gr->gr_mem && gr->gr_mem[members]) ++members;
        record->users.reserve(members);
        for (std::size_t i = 0; i < members; ++i) insert_user_to_group(record.get(), gr->gr_mem[i]);
        facts.add_group(record.get());
        groups.push_back(std::move(record));
    }
    endgrent();
    return groups;
}

}  // namespace

void load_users_groups_from_system()
{
    // Rewind both enumerations: something else in the process may have left
    // them part-way.
    setpwent();
    setgrent();
    user_free_resource();

    // The records are gathered first so that the registry takes them all
    // without growing its indexes on the way.
    link_facts facts;  // gathered while each record is fresh in the cache
    users_list.append_all(read_users(facts));
    groups_list.append_all(read_groups(facts, users_list.size()));
    link_users_and_groups(facts);
}
