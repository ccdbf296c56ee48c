#include "core/file_io.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orvane {
namespace {

TEST(ExecutableDir, IsTheFolderOfTheRunningTest)
{
    const std::string dir = ExecutableDir();
    EXPECT_FALSE(dir.ends_with("/"));
    struct stat info {};
    ASSERT_EQ(0, ::stat((dir + "/engine_test").c_str(), &info));
}

} // namespace
} // namespace orvane
