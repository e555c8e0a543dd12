// Hashing a newly typed password before it is sent.
#pragma once

#include <string>

// Hashes password with crypt() using the system's preferred method and a
// salt from the system's random source (yescrypt, "$y$...", on Debian 12).
// false with *error when no hash could be made.
bool hash_password(const std::string &password, std::string *hash, std::string *error);

// Test seam: the salt's random bytes (empty: the system's random source), so
// that runs of the same change leave the same files.
void set_password_salt_bytes(std::string bytes);
