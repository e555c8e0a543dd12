// Loading from the system's password, group and shadow databases.
#include <grp.h>
#include <pwd.h>
#include <shadow.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "model/registry.h"
#include "store/loading.h"
#include "store/loading_names.h"
#include "store/loading_steps.h"

namespace {

struct shadow_flags {
    int32_t days[6];
    password_flags password;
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
            names_.push_back(std::string_view(sp->sp_namp));
            flags_.push_back({{static_cast<int32_t>(sp->sp_lstchg), static_cast<int32_t>(sp->sp_min),
                               static_cast<int32_t>(sp->sp_max), static_cast<int32_t>(sp->sp_warn),
                               static_cast<int32_t>(sp->sp_inact), static_cast<int32_t>(sp->sp_expire)},
                              password_rule(sp->sp_pwdp)});
        }
        endspent();
        // A name listed twice keeps its first entry, the one a lookup by name
        // would find.
        table_.emplace(names_);
    }
    shadow_database(const shadow_database &) = delete;
    shadow_database &operator=(const shadow_database &) = delete;

    std::size_t size() const { return flags_.size(); }

    // Lookups usually come in the order of the shadow file, so the entry
    // after the one found last is tried before the table.
    const shadow_flags *find(const char *name)
    {
        if (!name) return nullptr;
        const std::string_view key(name);
        if (next_ < size() && table_->first_of_name(next_) && names_.at(next_) == key) return &flags_[next_++];
        const uint32_t entry = table_->find(key);
        if (entry == place_by_name::none) return nullptr;
        next_ = entry + 1;
        return &flags_[entry];
    }

private:
    names_by_place names_;  // by entry
    std::vector<shadow_flags> flags_;
    std::optional<place_by_name> table_;  // made once the names are read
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
        user->uid = pw->pw_uid;
        user->gid = pw->pw_gid;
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
        record->gid = gr->gr_gid;
        std::size_t members = 0, length = 0;
        for (; gr->gr_mem && gr->gr_mem[members]; ++members) length += std::strlen(gr->gr_mem[members]);
        record->users.reserve(members, length);
        record->users.insert_all({gr->gr_mem, members});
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
