#include "store/writing_password.h"

#include "conf/i18n.h"

#include <crypt.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace {
std::string salt_bytes;
}  // namespace

void set_password_salt_bytes(std::string bytes)
{
    salt_bytes = std::move(bytes);
}

bool hash_password(const std::string &password, std::string *hash, std::string *error)
{
    // Null prefix: the method the system prefers; null random bytes: the
    // library draws them from the kernel's random source.
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    errno = 0;
    const char *random = salt_bytes.empty() ? nullptr : salt_bytes.data();
    if (!crypt_gensalt_rn(nullptr, 0, random, static_cast<int>(salt_bytes.size()), setting, sizeof setting)) {
        *error = text_format(_("The password could not be encrypted: no salt (%s)."),
                             std::strerror(errno ? errno : EINVAL));
        return false;
    }
    auto data = std::make_unique<crypt_data>();  // large; zeroed by value-initialisation
    errno = 0;
    const char *result = crypt_r(password.c_str(), setting, data.get());
    // libxcrypt reports failure with null or a string starting with "*".
    if (!result || result[0] == '*' || result[0] == '\0') {
        *error = text_format(_("The password could not be encrypted (%s)."), std::strerror(errno ? errno : EINVAL));
        explicit_bzero(data.get(), sizeof *data);
        return false;
    }
    *hash = result;
    explicit_bzero(data.get(), sizeof *data);
    return true;
}
