#include "store/writing_names.h"

namespace {

constexpr std::size_t max_name_bytes = 32;

bool is_lower_or_underscore(unsigned char c) { return (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_byte(unsigned char c) { return is_lower_or_underscore(c) || (c >= '0' && c <= '9') || c == '-'; }

std::string capitalised(const char *what)
{
    std::string s = what;
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

}  // namespace

std::optional<std::string> account_name_problem(std::string_view name, const char *what)
{
    const std::string subject = capitalised(what) + " name";
    if (name.empty()) return subject + " must not be empty.";
    if (name.size() > max_name_bytes)
        return subject + " is too long: at most 32 characters are allowed.";
    if (!is_lower_or_underscore(static_cast<unsigned char>(name[0])))
        return subject + " must begin with a lowercase letter (a-z) or \"_\".";
    // A trailing "$" is allowed (machine accounts); nowhere else.
    std::string_view body = name.back() == '$' ? name.substr(0, name.size() - 1) : name;
    for (unsigned char c : body)
        if (!is_name_byte(c))
            return subject + " may hold only lowercase letters (a-z), digits, \"_\" and \"-\","
                             " and a \"$\" at the end.";
    return std::nullopt;
}

std::optional<std::string> full_name_problem(std::string_view full_name)
{
    for (std::size_t i = 0; i < full_name.size(); ++i) {
        auto c = static_cast<unsigned char>(full_name[i]);
        if (c == ':') return std::string("Full name must not contain \":\".");
        if (c == '\n' || c == '\r') return std::string("Full name must not contain a line break.");
        // C0 controls and DEL, and the C1 controls U+0080..U+009F in UTF-8.
        bool c1 = c == 0xC2 && i + 1 < full_name.size() &&
                  static_cast<unsigned char>(full_name[i + 1]) >= 0x80 &&
                  static_cast<unsigned char>(full_name[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1)
            return std::string("Full name must not contain control characters such as a tab.");
    }
    return std::nullopt;
}

std::string list_value(const membership_list &list)
{
    std::string out;
    for (const member_name name : list) {
        if (name.find(',') != member_name::npos) continue;
        if (!out.empty()) out += ',';
        out += name;
    }
    return out;
}
