#include "core/error.h"
#include "core/file_io.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <numeric>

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

TEST(InputFile, ReadsOnInPiecesUntilTheFileEnds)
{
    test::TempDir dir;
    std::vector<std::uint8_t> bytes(1000);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t { 0 });
    test::WriteBytes(dir.File("data"), bytes);
    InputFile file(dir.File("data"));
    EXPECT_EQ(1000u, file.Size());
    std::array<std::uint8_t, 600> buffer {};
    ASSERT_EQ(600u, file.ReadInto(buffer));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin()));
    ASSERT_EQ(400u, file.ReadInto(buffer));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 400, bytes.begin() + 600));
    EXPECT_EQ(0u, file.ReadInto(buffer));
}

TEST(InputFile, RefusesWhatIsNoRegularFileWithTheFileOpenError)
{
    test::TempDir dir;
    ASSERT_EQ(0, ::mkfifo(dir.File("fifo").c_str(), 0644));
    struct Case {
        std::string path;
        std::string message;
    };
    const Case kCases[] = {
        { dir.File("missing"), FileOpenError(dir.File("missing"), ENOENT).what() },
        { dir.Path().string(), FileOpenError(dir.Path().string(), EISDIR).what() },
        { dir.File("fifo"), FileOpenError(dir.File("fifo"), kNotRegularFileText).what() },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        try {
            InputFile file(c.path);
            ADD_FAILURE() << "opened";
        } catch (const Error& error) {
            EXPECT_EQ(c.message, error.what());
        }
    }
}

} // namespace
} // namespace orvane
