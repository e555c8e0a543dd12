/*
 * Tests the conversion between day numbers counted from 1970-01-01 and civil dates, the editor's
 * date text and the replaceable clock. A table of known dates fixes exact pairs in both
 * directions, gmtime_r checks 1,600,001 consecutive days, and a stepped walk over the whole int32
 * range checks round trips and strictly rising dates. The Clock fixture clears the test clock
 * after each test, because set_clock_for_tests sets process-wide state that later tests would
 * otherwise inherit.
 */
#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <tuple>

#include "model/day_number.h"
#include "model/records.h"

namespace {

struct known_day {
    int64_t day;
    int year, month, day_of_month;
};

// Includes the epoch and its neighbours, 1 Jan of year 1 and 1 Mar of year 0, 2000's leap day,
// 1900's missing one and both ends of int32; each pair must also convert back.
const known_day known_days[] = {
    {-1, 1969, 12, 31},
    {0, 1970, 1, 1},
    {1, 1970, 1, 2},
    {59, 1970, 3, 1},
    {-365, 1969, 1, 1},
    {-366, 1968, 12, 31},
    {-305, 1969, 3, 2},
    {-719468, 0, 3, 1},
    {-719162, 1, 1, 1},
    {10957, 2000, 1, 1},
    {11016, 2000, 2, 29},
    {-25508, 1900, 3, 1},  // 1900 is not a leap year
    {24855, 2038, 1, 19},
    {2932896, 9999, 12, 31},
    {INT32_MAX, 5881580, 7, 11},
    {INT32_MIN, -5877641, 6, 23},
};

TEST(DayNumber, KnownDates)
{
    for (const known_day &k : known_days) {
        const civil_date date = civil_from_day_number(k.day);
        EXPECT_EQ(date.year, k.year) << k.day;
        EXPECT_EQ(date.month, k.month) << k.day;
        EXPECT_EQ(date.day, k.day_of_month) << k.day;
        int64_t back = 0;
        ASSERT_TRUE(day_number_from_civil(k.year, k.month, k.day_of_month, &back)) << k.day;
        EXPECT_EQ(back, k.day);
    }
}

TEST(DayNumber, AgreesWithTheCLibraryInUtcOverCenturies)
{
    // gmtime_r is an independent reference on both sides of the epoch.
    for (int64_t day = -800000; day <= 800000; ++day) {
        // 800000 days are about 6.9e10 seconds, beyond 32 bits; the cast comes before the
        // multiplication so the product is computed in time_t.
        const std::time_t t = static_cast<std::time_t>(day) * 86400;
        std::tm tm{};
        ASSERT_TRUE(gmtime_r(&t, &tm));
        const civil_date date = civil_from_day_number(day);
        ASSERT_EQ(date.year, tm.tm_year + 1900) << day;
        ASSERT_EQ(date.month, tm.tm_mon + 1) << day;
        ASSERT_EQ(date.day, tm.tm_mday) << day;
    }
}

TEST(DayNumber, RoundTripsOverTheWholeRangeOfRecordDays)
{
    // The walk starts one day before INT32_MIN so the first sample has a predecessor to compare
    // with; steps of 9973 give about 430,000 samples.
    civil_date previous = civil_from_day_number(int64_t{INT32_MIN} - 1);
    for (int64_t day = INT32_MIN; day <= INT32_MAX; day += 9973) {
        const civil_date date = civil_from_day_number(day);
        int64_t back = 0;
        ASSERT_TRUE(day_number_from_civil(date.year, date.month, date.day, &back)) << day;
        ASSERT_EQ(back, day);
        // std::tie compares year, then month, then day, so each sampled date must fall strictly
        // after the previous one.
        ASSERT_GT(std::tie(date.year, date.month, date.day), std::tie(previous.year, previous.month, previous.day));
        previous = date;
    }
}

TEST(DayNumber, RefusesDatesThatDoNotExist)
{
    const int bad[][3] = {{2023, 2, 29}, {1900, 2, 29}, {2024, 4, 31}, {2024, 0, 1},
                          {2024, 13, 1}, {2024, 1, 0}, {2024, 1, 32}, {-1, 2, 30}};
    for (const auto &d : bad) {
        // out is preset to 42 to show that a refused date leaves the output untouched; {-1, 2, 30}
        // shows a negative year is accepted while February 30 is not.
        int64_t out = 42;
        EXPECT_FALSE(day_number_from_civil(d[0], d[1], d[2], &out)) << d[0] << "-" << d[1] << "-" << d[2];
        EXPECT_EQ(out, 42);
    }
    int64_t leap = 0;
    EXPECT_TRUE(day_number_from_civil(2000, 2, 29, &leap));
    EXPECT_TRUE(day_number_from_civil(2024, 2, 29, &leap));
}

TEST(DayNumber, FormatsLikeTheEditorShowsIt)
{
    EXPECT_EQ(format_day_number(0), "1970-01-01");
    EXPECT_EQ(format_day_number(-1), "1969-12-31");
    EXPECT_EQ(format_day_number(11016), "2000-02-29");
    // Years are padded to four characters with blanks, not zeros.
    EXPECT_EQ(format_day_number(-719162), "   1-01-01");
}

class Clock : public testing::Test {
protected:
    void TearDown() override { set_clock_for_tests(nullptr); }
};

TEST_F(Clock, TodayIsTheDayNumberOfTheCurrentTime)
{
    // Negative times round down to the earlier day: -1 s is day -1 and -86401 s is day -2;
    // 4102444800 / 86400 is exactly 47482.
    const std::pair<std::time_t, int32_t> rows[] = {
        {0, 0}, {86399, 0}, {86400, 1}, {-1, -1}, {-86400, -1}, {-86401, -2},
        {1797206400, 20801}, {4102444800, 47482}};
    for (const auto &[now, today] : rows) {
        set_clock_for_tests([now = now] { return now; });
        EXPECT_EQ(current_time(), now);
        EXPECT_EQ(today_day_number(), today) << now;
        // user_type_new stamps last_update with today's day number, so new records follow the test
        // clock.
        EXPECT_EQ(user_type_new()->last_update, today) << now;
    }
}

TEST_F(Clock, WithoutATestClockTheSystemTimeIsUsed)
{
    // Setting a clock and then clearing it shows that nullptr brings back the system time rather
    // than leaving the last clock in place.
    set_clock_for_tests([] { return std::time_t{0}; });
    set_clock_for_tests(nullptr);
    const std::time_t before = std::time(nullptr);
    const std::time_t now = current_time();
    const std::time_t after = std::time(nullptr);
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

}  // namespace
