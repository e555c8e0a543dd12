/*
 * Checks account names and full names before they are sent, and turns a membership list into the
 * comma-joined value the account script receives. account_name_problem runs its tests in a fixed
 * order and returns only the first that fails, as a translated sentence opened by "User name" or
 * "Group name". full_name_problem scans byte by byte and stops at the first bad byte. list_value
 * leaves out a member whose name holds a comma rather than sending it.
 */
#include "store/writing_names.h"

#include "conf/i18n.h"

#include <algorithm>

namespace {

// Counted in bytes: the length test runs before the ASCII test, so a long name in UTF-8 is
// reported as too long, not as non-ASCII.
constexpr std::size_t max_name_bytes = 32;

bool is_letter_or_digit(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool is_name_byte(unsigned char c) { return is_letter_or_digit(c) || c == '.' || c == '_' || c == '-'; }

// True when any byte of name passes test; an empty name gives false.
bool holds(std::string_view name, bool (*test)(unsigned char))
{
    for (unsigned char c : name)
        if (test(c)) return true;
    return false;
}

}  // namespace

std::optional<std::string> account_name_problem(std::string_view name, const char *what)
{
    const bool user = std::string_view(what) == "user";
    // "User name" or "Group name" opens every sentence.
    const std::string subject = user ? _("User name") : _("Group name");
    const auto say = [&subject](const char *format) { return text_format(format, subject.c_str()); };
    if (name.empty()) return say(_("%s must not be empty."));
    if (name.size() > max_name_bytes)
        return say(_("%s is too long: at most 32 characters are allowed."));
    if (holds(name, [](unsigned char c) { return c >= 0x80; }))
        return say(_("%s must hold only ASCII characters: letters outside A-Z and a-z are read"
                     " differently by tools in other locales."));
    if (holds(name, [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
        return say(_("%s must not contain control characters such as a tab or a line break."));
    if (holds(name, [](unsigned char c) { return c == ' '; }))
        return say(_("%s must not contain blanks: tools split names at them."));
    if (holds(name, [](unsigned char c) { return c == ':'; }))
        return say(_("%s must not contain \":\", which separates the fields of the account files."));
    if (holds(name, [](unsigned char c) { return c == ','; }))
        return say(_("%s must not contain \",\", which separates the names of a member list."));
    if (holds(name, [](unsigned char c) { return c == '/'; }))
        return say(_("%s must not contain \"/\", which would make a path of a home directory or mail file."));
    if (name[0] == '-') return say(_("%s must not begin with \"-\", which commands read as an option."));
    if (name[0] == '.') return say(_("%s must not begin with \".\", which makes \".\", \"..\" and hidden files."));
    // A trailing "$" is allowed (machine accounts); nowhere else.
    std::string_view body = name.back() == '$' ? name.substr(0, name.size() - 1) : name;
    // Tested on the name without a final "$": "pc1$" leaves "pc1" and passes, "$" alone leaves an
    // empty body and is refused, and "a$b" fails because "$" is not a name byte.
    const bool portable = std::all_of(body.begin(), body.end(),
                                      [](char c) { return is_name_byte(static_cast<unsigned char>(c)); });
    if (body.empty() || !portable)
        return say(_("%s may hold only letters (A-Z, a-z), digits, \".\", \"_\" and \"-\","
                     " and a \"$\" at the end."));
    // Tested on the whole name, so "123$" passes while "123" is refused.
    if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return user ? _("User name must not be made of digits only, which commands read as a user id.")
                    : _("Group name must not be made of digits only, which commands read as a group id.");
    return std::nullopt;
}

std::optional<std::string> full_name_problem(std::string_view full_name)
{
    for (std::size_t i = 0; i < full_name.size(); ++i) {
        auto c = static_cast<unsigned char>(full_name[i]);
        if (c == ':') return std::string(_("Full name must not contain \":\"."));
        if (c == '\n' || c == '\r') return std::string(_("Full name must not contain a line break."));
        // C0 controls and DEL, and the C1 controls U+0080..U+009F in UTF-8.
        bool c1 = c == 0xC2 && i + 1 < full_name.size() &&
                  static_cast<unsigned char>(full_name[i + 1]) >= 0x80 &&
                  static_cast<unsigned char>(full_name[i + 1]) <= 0x9F;
        // A tab (0x09) is caught here; other UTF-8 sequences, such as accented letters, pass.
        if (c < 0x20 || c == 0x7F || c1)
            return std::string(_("Full name must not contain control characters such as a tab."));
    }
    return std::nullopt;
}

std::string list_value(const membership_list &list)
{
    std::string out;
    for (const member_name name : list) {
        // Skipped, not escaped: {"root,x", "bob"} gives "bob".
        if (name.find(',') != member_name::npos) continue;
        // The separator goes only between kept names, so a skipped first name leaves no leading
        // comma.
        if (!out.empty()) out += ',';
        out += name;
    }
    // An empty list, or one whose names were all skipped, gives "".
    return out;
}
