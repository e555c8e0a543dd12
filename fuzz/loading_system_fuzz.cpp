// Loading from the system's databases, which the input's three sections
// stand for: passwd, group and shadow text (split by lines "%%"), read
// through the C library's own parsers of those files.  The enumeration calls
// the loader makes are served from the sections here; whatever the text,
// every entry the parser gives is loaded, the registry is linked, and
// nothing leaks.
#include <grp.h>
#include <pwd.h>
#include <shadow.h>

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
std::size_t passwd_entries = 0, group_entries = 0;

}  // namespace

// The enumerations the loader calls, in place of the C library's.
extern "C" {
void setpwent() { passwd_db.rewind(); }
void endpwent() { passwd_db.close(); }
passwd *getpwent()
{
    passwd *pw = passwd_db.next<passwd>(fgetpwent_r);
    if (pw) ++passwd_entries;
    return pw;
}
void setgrent() { group_db.rewind(); }
void endgrent() { group_db.close(); }
group *getgrent()
{
    group *gr = group_db.next<group>(fgetgrent_r);
    if (gr) ++group_entries;
    return gr;
}
void setspent() { shadow_db.rewind(); }
void endspent() { shadow_db.close(); }
spwd *getspent() { return shadow_db.next<spwd>(fgetspent_r); }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> text = fuzz::sections(data, size, 3);
    passwd_db.reset(std::move(text[0]));
    group_db.reset(std::move(text[1]));
    shadow_db.reset(std::move(text[2]));
    passwd_entries = group_entries = 0;
    load_users_groups_from_system();
    FUZZ_CHECK(users_list.size() == passwd_entries);
    FUZZ_CHECK(groups_list.size() == group_entries);
    fuzz::check_linked_registry();
    user_free_resource();
    passwd_db.close();
    group_db.close();
    shadow_db.close();
    return 0;
}
