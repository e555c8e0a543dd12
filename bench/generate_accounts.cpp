// Writes consistent account databases for the loading benchmark:
//
//   generate_accounts N DIR
//
// DIR/passwd, DIR/group, DIR/shadow and DIR/gshadow with N users and, besides
// one private group per user, N/5 shared groups.  Shared group 0, "everyone",
// holds every user; each user is also in 3 other shared groups.  The shadow
// entries cycle through every form of stored password and of ageing fields.
// The output depends on N only.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int first_uid = 10000;
constexpr int first_shared_gid = 5000000;  // clear of the private groups (gid = uid)

// User i's uid and its private group's gid.  65534 and 65535 are skipped:
// the system's nobody and nogroup hold the first, and the second is
// (uid_t)-1 of the 16-bit calls, which no account may hold; generated
// accounts added to a real system's (tools/try) then clash with none.
int account_id_of(int i)
{
    const int id = first_uid + i;
    return id >= 65534 ? id + 2 : id;
}

std::string user_name(int i)
{
    char text[32];
    std::snprintf(text, sizeof text, "user%06d", i);
    return text;
}

std::string shared_name(int j)
{
    if (j == 0) return "everyone";
    char text[32];
    std::snprintf(text, sizeof text, "team%05d", j);
    return text;
}

// Stored password forms: locked without password, locked twice, locked with
// a hash, a hash, a placeholder, no password.
const char *const password_forms[] = {
    "!",
    "!!",
    "!$6$benchsalt$eW2cRz8b0p6vH9c3Tq1nqQ7o5pS1dJ3mVf0kL2yXw4uA6zB8gC0hE2iF4jG6kH8lI0mJ2nK4oL6pM8qN0rO2s",
    "$y$j9T$benchsaltbenchsalt$abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP1",
    "*",
    "",
};

// last change : min : max : warn : inactive : expire, some fields empty.
const char *const ageing_forms[] = {
    "19000:0:99999:7::",
    "19500:1:90:7:14:21000",
    ":::::",
    "20000::::30:",
    "0:0:0:0:0:1",
};

bool write(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s N DIR\n", argv[0]);
        return 2;
    }
    const int users = std::atoi(argv[1]);
    const std::string dir = argv[2];
    const int shared = users / 5;
    if (users < 20) {
        std::fprintf(stderr, "generate_accounts: N must be at least 20\n");
        return 2;
    }

    // Three distinct shared groups other than "everyone" per user.
    std::mt19937 random(static_cast<unsigned>(users));
    std::vector<std::vector<int>> members(shared);
    std::string passwd, shadow;
    for (int i = 0; i < users; ++i) {
        const std::string name = user_name(i);
        const int uid = account_id_of(i);
        passwd += name + ":x:" + std::to_string(uid) + ":" + std::to_string(uid) + ":Bench User " +
                  std::to_string(i) + ",,,:/home/" + name + ":/bin/bash\n";
        shadow += name + ":" + password_forms[i % std::size(password_forms)] + ":" +
                  ageing_forms[i % std::size(ageing_forms)] + ":\n";
        members[0].push_back(i);
        int chosen[3];
        for (int k = 0; k < 3; ++k) {
            int j;
            do j = 1 + static_cast<int>(random() % (shared - 1));
            while ((k > 0 && j == chosen[0]) || (k > 1 && j == chosen[1]));
            chosen[k] = j;
            members[j].push_back(i);
        }
    }

    std::string group, gshadow;
    for (int j = 0; j < shared; ++j) {
        std::string list;
        for (int i : members[j]) {
            if (!list.empty()) list += ',';
            list += user_name(i);
        }
        group += shared_name(j) + ":x:" + std::to_string(first_shared_gid + j) + ":" + list + "\n";
        gshadow += shared_name(j) + ":!::" + list + "\n";
    }
    for (int i = 0; i < users; ++i) {
        const std::string name = user_name(i);
        group += name + ":x:" + std::to_string(account_id_of(i)) + ":\n";
        gshadow += name + ":!::\n";
    }

    if (!write(dir + "/passwd", passwd) || !write(dir + "/group", group) || !write(dir + "/shadow", shadow) ||
        !write(dir + "/gshadow", gshadow)) {
        std::fprintf(stderr, "generate_accounts: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
