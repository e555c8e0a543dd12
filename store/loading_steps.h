// Steps that both loading paths share: the password rule, number parsing of
// script values, and the linking of users and groups.
#pragma once

#include <cstdint>

#include "model/records.h"

struct password_flags {
    int32_t account_lock;
    int32_t has_passwd;
};

// account_lock and has_passwd from a stored password text (may be null).
password_flags password_rule(const char *password);
void apply_password_rule(user_type &user, const char *password);

// Parses text as sscanf("%d") would (leading blanks, optional sign, digits,
// trailing text ignored) into *out.  Leaves *out alone and returns false for
// null or empty text, text that does not begin with a number, and numbers
// beyond the 32-bit range.
bool parse_number(const char *text, int32_t *out);

// Links every user of the registry with its primary group and every group
// with its members, so that both sides agree; drops members that are not
// users.  Runs in time linear in the number of memberships.
void link_users_and_groups();
