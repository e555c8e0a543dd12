// Texts a person reads go through gettext in the text domain "user_applet";
// the message ids are the English texts, so the C locale shows them as they
// are.
#pragma once

#include <libintl.h>

#include <string>

#define _(text) gettext(text)
// Marks a text for the template where it is not translated on the spot (a
// table of texts); _() translates it where it is shown.
#define N_(text) text

// printf of a translated format: the parts of a sentence stay in one message,
// in the order the language wants them.
std::string text_format(const char *format, ...) __attribute__((format(printf, 1, 2)));
