/*
 * Checks the parsers for integer and decimal text and the narrowing of a long double to float,
 * each with accepted and refused input. Accepted input is compared exactly with its value. Refused
 * input must throw Error, and the whole message is compared, so a changed word in it fails here.
 * ADD_FAILURE after a call that should throw reports the call that returns instead.
 */
#include "core/error.h"
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace orvane {
namespace {

TEST(TextToInteger, AcceptsDecimalAndHexadecimalForms)
{
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Hexadecimal may use all 32 bits and wraps, so 0XFFFFFFFF is -1, while decimal must fit the
    // signed range.
    constexpr Case kCases[] = {
        { "0", 0 },
        { "1", 1 },
        { "  -17", -17 },
        { "+5", 5 },
        { "$1F", 31 },
        { "x10", 16 },
        { "X10", 16 },
        { "0x7fffffff", 0x7FFFFFFF },
        { "0XFFFFFFFF", -1 },
        { "-$10", -16 },
        { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "007", 7 },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value, TextToInteger(c.text));
    }
}

TEST(TextToInteger, RejectsAnythingElseWithTheFieldInTheMessage)
{
    // Leading spaces are accepted above, but a trailing space or a leading tab is refused.
    for (const char* text : { "", " ", "-", "1 ", "1.0", "abc", "$", "0x", "2147483648", "-2147483649", "0x100000000",
                              "\t1", "1e3", "--1" }) {
        SCOPED_TRACE(text);
        try {
            (void)TextToInteger(text);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(std::string("''") + text + "'' は整数ではありません", error.what());
        }
    }
}

TEST(TextToDecimal, AcceptsTheDecimalFormsWithAPoint)
{
    struct Case {
        const char* text;
        long double value;
    };
    // Unlike the integers, decimals may have trailing spaces. The L suffix keeps 38.001 from being
    // rounded to double first.
    constexpr Case kCases[] = {
        { "38.001", 38.001L }, { "  -0.5  ", -0.5L }, { "+12", 12 },         { ".", 0 },
        { "5.", 5 },           { ".25", 0.25L },      { "1e3", 1000 },       { "1.5E-2", 0.015L },
        { "-0", 0 },           { "-.", 0 },           { "0000.1000", 0.1L },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value, TextToDecimal(c.text));
    }
}

TEST(TextToDecimal, RejectsOtherForms)
{
    for (const char* text : { "", " ", "+", "e5", "1e", "1e+", "1,5", "1.2.3", "\t1", "1\t", "1 2", "0x10", "inf",
                              "nan", "1_000", "1e99999" }) {
        SCOPED_TRACE(text);
        try {
            (void)TextToDecimal(text);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(std::string("'") + text + "' は浮動小数点数ではありません", error.what());
        }
    }
}

TEST(RoundToFloat, RoundsToNearestAndRaisesPastTheFloatRange)
{
    EXPECT_EQ(39.429901123046875f, RoundToFloat(39.4299L));
    EXPECT_EQ(FLT_MAX, RoundToFloat(static_cast<long double>(FLT_MAX)));
    EXPECT_EQ(0.0f, RoundToFloat(1e-60L));
    // FLT_MAX is about 3.403e38, so 3.5e38 is just past it; 1e-60 above is too small and becomes
    // zero without an error.
    for (const long double value : { 3.5e38L, -1e39L }) {
        try {
            (void)RoundToFloat(value);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_STREQ("浮動小数点数のオーバーフロー", error.what());
        }
    }
}

} // namespace
} // namespace orvane
