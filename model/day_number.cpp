/*
 * Converts between day numbers and civil dates, formats a day as text, and gives today's day
 * number from a clock that tests may replace. civil_from_day_number and day_number_from_civil are
 * inverses for every valid date. format_day_number is built on the first, and today_day_number on
 * current_time, which reads the one static function object held by test_clock.
 */
#include "model/day_number.h"

#include <cstdio>
#include <utility>

// Calendar arithmetic after H. Hinnant's days_from_civil / civil_from_days:
// proleptic Gregorian calendar in 400-year eras, integer-only, so it is exact
// on both sides of the epoch and never consults the time zone.  The year of
// every 32-bit day number fits an int.

civil_date civil_from_day_number(int64_t day)
{
    const int64_t z = day + 719468;  // days since 0000-03-01
    // Floor division: for negative z the subtraction makes the quotient round down, so z = -1
    // gives era -1, not 0.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;                                  // [0, 146096]
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);          // [0, 365]
    const int64_t mp = (5 * doy + 2) / 153;                                // March = 0
    // Worked for day 0: z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, so the day is 1.
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Years here begin in March, so January and February (mp 10 and 11) count to the next year:
    // day 0 gives 369 + 1600 + 1 = 1970.
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return civil_date{static_cast<int>(y), m, d};
}

static bool is_leap(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

static int days_in_month(int64_t y, int m)
{
    static const int length[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : length[m - 1];
}

bool day_number_from_civil(int year, int month, int day, int64_t *out)
{
    // The month is checked before days_in_month runs, since that function indexes length[m - 1].
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;                                          // [0, 399]
    const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // [0, 365]
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;                 // [0, 146096]
    // out may be null, so the call can serve as a validity check alone.
    if (out) *out = era * 146097 + doe - 719468;
    return true;
}

std::string format_day_number(int64_t day)
{
    const civil_date date = civil_from_day_number(day);
    char text[48];
    std::snprintf(text, sizeof text, "%4d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

static std::function<std::time_t()> &test_clock()
{
    static std::function<std::time_t()> clock;
    return clock;
}

void set_clock_for_tests(std::function<std::time_t()> clock)
{
    test_clock() = std::move(clock);
}

std::time_t current_time()
{
    const auto &clock = test_clock();
    return clock ? clock() : std::time(nullptr);
}

int32_t today_day_number()
{
    const std::time_t now = current_time();
    std::time_t day = now / 86400;
    // Division truncates towards zero, so now = -1 gives 0 with remainder -1 and becomes day -1.
    if (now % 86400 < 0) --day;  // towards minus infinity before the epoch
    return static_cast<int32_t>(day);
}
