// Writes one generated key/value table to stdout, for the fuzz of the
// account script's table reader (script_tables.sh):
//
//   script_table_gen SEED INDEX
//
// The same seed and index always give the same bytes.  Most tables are
// built from the keys the write commands read, with values both valid and
// not; some hold keys of random bytes, and some break the format: a stray
// NUL (an empty key), an odd number of fields, a value without its NUL, a
// value of up to a megabyte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

class generator {
public:
    explicit generator(uint64_t seed) : random_(seed) {}

    std::size_t below(std::size_t n) { return n ? random_() % n : 0; }
    bool one_in(std::size_t n) { return below(n) == 0; }
    template <class T>
    const T &pick(const std::vector<T> &from) { return from[below(from.size())]; }

    std::string bytes(std::size_t max_length)
    {
        std::string s(below(max_length + 1), '\0');
        for (char &c : s) c = static_cast<char>(below(256));
        return s;
    }

    std::string name()
    {
        static const std::vector<std::string> names = {
            "fz0", "fz1", "fz2", "fz3", "fzgroup", "daemon", "users", "nogroup", "nobody",
            "-dash", ".dot", "1234", "a b", "x$", "$(touch /tmp/fz-evaluated)", "caf\xe9",
            "UPPER", "a:b", "a,b", "", std::string(33, 'n'), std::string(32, 'n')};
        return pick(names);
    }
    std::string id()
    {
        static const std::vector<std::string> ids = {
            "", "0", "1", "100", "1000", "1001", "65534", "4294967294", "4294967295",
            "4294967296", "-1", "-2", "99999999999999999999", "abc", "0x10", " 5", "5 ", "05", "1e3"};
        return one_in(3) ? std::to_string(60000 + below(8)) : pick(ids);
    }
    std::string flag()
    {
        static const std::vector<std::string> flags = {"true", "false", "", "TRUE", "1", "maybe"};
        return pick(flags);
    }
    std::string days()
    {
        static const std::vector<std::string> days = {"-1", "0", "7", "19000", "99999",
                                                      "2147483648", "-5", "x", ""};
        return pick(days);
    }
    std::string password()
    {
        static const std::vector<std::string> passwords = {
            "$6$saltsalt$Qb9fR5pQm4FJlqTLcvLB2cCI7HGTH6iSKOrGMj2R3nqDcyYjvTjCgKb2EXEWpf1Wj7FrE8cV0Zp2h0nYbLXyu.",
            "!", "*", "", "x:y", "line\nbreak", "!$6$x$y", "$1$abc$def"};
        return pick(passwords);
    }
    std::string names_list()
    {
        std::string list;
        const std::size_t count = below(5);
        for (std::size_t i = 0; i < count; ++i) list += (i ? (one_in(6) ? ",," : ",") : "") + name();
        return list;
    }
    std::string text()
    {
        static const std::vector<std::string> texts = {
            "Full Name", "\"Quoted\"", "with,comma", "with:colon", "line\nbreak", "tab\there",
            "caf\xc3\xa9", "caf\xe9", "", "=", "`id`"};
        return one_in(4) ? bytes(40) : pick(texts);
    }

    // A value fit for key, or anything.
    std::string value_for(const std::string &key)
    {
        if (one_in(8)) return bytes(64);
        auto ends = [&key](const char *suffix) {
            const std::string s(suffix);
            return key.size() >= s.size() && key.compare(key.size() - s.size(), s.size(), s) == 0;
        };
        if (ends("account")) return name();
        if (ends("_uid") || ends("_gid") || ends("_loaded")) return id();
        if (ends("groups") || ends("users") || ends("_added") || ends("_removed")) return names_list();
        if (ends("lock") || ends("resumed") || ends("expire") || ends("uid") || ends("experation") || ends("haspasswd"))
            return flag();
        if (ends("days") || ends("date")) return days();
        if (ends("passwd")) return password();
        return text();
    }

    std::string key()
    {
        static const std::vector<std::string> user_keys = {
            "account", "new_account", "uid", "gid", "name", "groups", "groups_added",
            "groups_removed", "uid_loaded", "gid_loaded", "manally_uid", "passwd", "haspasswd",
            "account_lock", "enable_expire", "account_disable_date", "passwd_experation",
            "may_update_days", "must_update_days", "warning_expire_days", "passwd_expire_days",
            "home_directory", "shell", "auto_group"};
        static const std::vector<std::string> group_keys = {
            "account", "new_account", "gid", "users", "users_added", "users_removed", "gid_loaded"};
        if (one_in(10)) return bytes(24);
        if (one_in(8)) return "resumed";  // a table sent again after an interruption
        const bool user = one_in(2);
        const std::size_t index = one_in(4) ? below(4) : 0;
        return (user ? "user_" : "group_") + std::to_string(index) + "_" +
               pick(user ? user_keys : group_keys);
    }

private:
    std::mt19937_64 random_;  // the same numbers on every platform
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SEED INDEX\n", argv[0]);
        return 2;
    }
    const uint64_t seed = std::strtoull(argv[1], nullptr, 10);
    const uint64_t index = std::strtoull(argv[2], nullptr, 10);
    generator gen(seed * 1000003u + index);

    std::vector<std::string> fields;
    // The first account is usually named, so that the commands get past it.
    if (!gen.one_in(5)) {
        const std::string kind = gen.one_in(2) ? "user" : "group";
        fields.push_back(kind + "_0_account");
        fields.push_back(gen.name());
    }
    const std::size_t entries = gen.below(12);
    for (std::size_t i = 0; i < entries; ++i) {
        std::string key = gen.key();
        std::string value = gen.value_for(key);
        fields.push_back(std::move(key));
        fields.push_back(std::move(value));
    }

    std::string out;
    for (const std::string &f : fields) {
        out += f;
        out += '\0';
    }
    switch (gen.below(10)) {
    case 0:  // a stray NUL: an empty key somewhere
        out.insert(gen.below(out.size() + 1), 1, '\0');
        break;
    case 1:  // an odd number of fields
        out += "user_0_shell";
        out += '\0';
        break;
    case 2:  // the last value without its NUL
        if (!out.empty()) out.pop_back();
        break;
    case 3:  // a huge value
        out += "user_0_name";
        out += '\0';
        out += std::string(1000 + gen.below(1 << 20), 'v');
        out += '\0';
        break;
    default:
        break;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
