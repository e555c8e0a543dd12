// Loading from the system's databases, which the input's three sections
// stand for: passwd, group and shadow text (split by lines "%%"), read
// through the C library's own parsers of those files.  The enumeration calls
// the loader makes are served from the sections here; whatever the text,
// every entry the parser gives is loaded with its fields (and the days of
// the first shadow entry of its name), the registry is linked, and
// nothing leaks.
#include <grp.h>
#include <pwd.h>
#include <shadow.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/registry_checks.h"
#include "model/registry.h"
#include "store/loading.h"

namespace {

// One database: its text, and the enumeration's position in it.
class database {
public:
    void reset(std::string text)
    {
        close();
        text_ = std::move(text);
        buffer_.assign(64 * text_.size() + 1024, '\0');
    }
    void rewind()
    {
        close();
        if (!text_.empty()) file_ = fmemopen(text_.data(), text_.size(), "r");
    }
    void close()
    {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }

    // The next entry, parsed by the C library's reader of that file.
    template <class Entry, class Reader>
    Entry *next(Reader reader)
    {
        if (!file_) return nullptr;
        Entry *result = nullptr;
        const int error = reader(file_, &entry<Entry>(), buffer_.data(), buffer_.size(), &result);
        FUZZ_CHECK(error != ERANGE);  // the buffer outgrows any entry of the text
        return error == 0 ? result : nullptr;
    }

private:
    template <class Entry>
    Entry &entry()
    {
        static Entry e;
        return e;
    }
    std::string text_;
    std::vector<char> buffer_;
    FILE *file_ = nullptr;
};

database passwd_db, group_db, shadow_db;

// What the parser gave, in order, to compare the registry with.
struct parsed_user {
    nullable_string name, gecos, dir, shell;  // the parser leaves some null

    account_id uid, gid;
};
struct parsed_group {
    nullable_string name;
    account_id gid;
};
struct parsed_shadow {
    std::string name;
    int32_t days[6];
};
std::vector<parsed_user> parsed_users;
std::vector<parsed_group> parsed_groups;
std::vector<parsed_shadow> parsed_shadows;

nullable_string text_of(const char *s) { return s ? nullable_string(s) : std::nullopt; }

}  // namespace

// The enumerations the loader calls, in place of the C library's.
extern "C" {
void setpwent() { passwd_db.rewind(); }
void endpwent() { passwd_db.close(); }
passwd *getpwent()
{
    passwd *pw = passwd_db.next<passwd>(fgetpwent_r);
    if (pw)
        parsed_users.push_back({text_of(pw->pw_name), text_of(pw->pw_gecos), text_of(pw->pw_dir),
                                text_of(pw->pw_shell), pw->pw_uid, pw->pw_gid});
    return pw;
}
void setgrent() { group_db.rewind(); }
void endgrent() { group_db.close(); }
group *getgrent()
{
    group *gr = group_db.next<group>(fgetgrent_r);
    if (gr) parsed_groups.push_back({text_of(gr->gr_name), gr->gr_gid});
    return gr;
}
void setspent() { shadow_db.rewind(); }
void endspent() { shadow_db.close(); }
spwd *getspent()
{
    spwd *sp = shadow_db.next<spwd>(fgetspent_r);
    if (sp && sp->sp_namp)
        parsed_shadows.push_back({sp->sp_namp,
                                  {int32_t(sp->sp_lstchg), int32_t(sp->sp_min), int32_t(sp->sp_max),
                                   int32_t(sp->sp_warn), int32_t(sp->sp_inact), int32_t(sp->sp_expire)}});
    return sp;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> text = fuzz::sections(data, size, 3);
    passwd_db.reset(std::move(text[0]));
    group_db.reset(std::move(text[1]));
    shadow_db.reset(std::move(text[2]));
    parsed_users.clear();
    parsed_groups.clear();
    parsed_shadows.clear();
    load_users_groups_from_system();

    // Every entry is a record, in the order of its file, with its fields.
    FUZZ_CHECK(users_list.size() == parsed_users.size());
    std::size_t i = 0;
    for (const user_type *u : users_list) {
        const parsed_user &p = parsed_users[i++];
        FUZZ_CHECK(u->name == p.name && u->uid == p.uid && u->gid == p.gid);
        FUZZ_CHECK(u->full_name == p.gecos && u->home_directory == p.dir && u->shell == p.shell);
        // The days of the first shadow entry of the name, if there is one.
        for (const parsed_shadow &sp : parsed_shadows)
            if (p.name && sp.name == *p.name) {
                const int32_t days[6] = {u->last_update, u->may_update_days, u->must_update_days,
                                         u->warning_expire_days, u->passwd_expire_days,
                                         u->account_disable_date};
                FUZZ_CHECK(std::equal(days, days + 6, sp.days));
                break;
            }
    }
    FUZZ_CHECK(groups_list.size() == parsed_groups.size());
    i = 0;
    for (const group_type *g : groups_list) {
        const parsed_group &p = parsed_groups[i++];
        FUZZ_CHECK(g->name == p.name && g->gid == p.gid);
    }
    fuzz::check_linked_registry();
    user_free_resource();
    passwd_db.close();
    group_db.close();
    shadow_db.close();
    return 0;
}
