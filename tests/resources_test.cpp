#include "core/error.h"
#include "map/resources.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(Resources, AreFoundWithoutRegardToCase)
{
    EXPECT_EQ(FindResource("Kenkyo").data(), FindResource("KENKYO").data());
    EXPECT_EQ(FindResource("japan1960").data(), FindResource("Japan1960").data());
    try {
        (void)FindResource("Nothing");
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ("Nothing リソースが見つかりません", error.what());
    }
}

} // namespace
} // namespace orvane
