/*
 * Formats printf arguments into a std::string: one pass measures the length, a second writes the
 * text.
 */
#include "conf/i18n.h"

#include <cstdarg>
#include <cstdio>

std::string text_format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring vsnprintf uses up args, so the second pass needs this copy.
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (size > 0) {
        // The extra byte holds the NUL that vsnprintf writes; the next resize drops it.
        out.resize(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(static_cast<std::size_t>(size));
    }
    va_end(again);
    return out;
}
