// Day numbers: whole days since 1970-01-01 UTC, as the shadow file keeps
// them.  Conversions are civil-calendar arithmetic, exact for every day
// number (day -1 is 1969-12-31) and independent of the time zone.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

struct civil_date {
    int year;
    int month;  // 1..12
    int day;    // 1..31
};

civil_date civil_from_day_number(int64_t day);
// false for a date that does not exist (month 13, 30 February, ...).
bool day_number_from_civil(int year, int month, int day, int64_t *out);
// "%4d-%02d-%02d" of the day's date.
std::string format_day_number(int64_t day);

// The current time in seconds; tests replace it (nullptr restores time()).
void set_clock_for_tests(std::function<std::time_t()> clock);
std::time_t current_time();
// Today: the current time divided by 86400, rounded towards minus infinity.
int32_t today_day_number();
