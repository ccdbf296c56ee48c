#include "grid/grid_location.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvane {
namespace {

// Sets environment variables for the length of a scope, then puts the old values back.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(GridFolders, AreTheProgramsFolderThenTheUsersThenTheSystems)
{
    struct Case {
        const char* dataHome;
        const char* home;
        const char* dataDirs;
        std::vector<std::string> folders;
    };
    const Case kCases[] = {
        { nullptr,
          "/home/u",
          nullptr,
          { "/opt/orvane", "/home/u/.local/share/orvane", "/usr/local/share/orvane", "/usr/share/orvane" } },
        { "",
          "/home/u",
          "",
          { "/opt/orvane", "/home/u/.local/share/orvane", "/usr/local/share/orvane", "/usr/share/orvane" } },
        { "/data", "/home/u", "/a:/b/", { "/opt/orvane", "/data/orvane", "/a/orvane", "/b//orvane" } },
        // Relative entries are skipped, empty ones too.
        { "/data", nullptr, "relative:/c::", { "/opt/orvane", "/data/orvane", "/c/orvane" } },
        { nullptr, nullptr, "/d", { "/opt/orvane", "/d/orvane" } },
        { "data", "/home/u", "/d", { "/opt/orvane", "/home/u/.local/share/orvane", "/d/orvane" } },
        { "./data", nullptr, "/d", { "/opt/orvane", "/d/orvane" } },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.folders));
        const ScopedEnvironment environment { { "XDG_DATA_HOME", c.dataHome },
                                              { "HOME", c.home },
                                              { "XDG_DATA_DIRS", c.dataDirs } };
        EXPECT_EQ(c.folders, GridFolders("/opt/orvane"));
    }
}

TEST(FindGridFile, TakesTheFirstFolderThatHasTheFile)
{
    test::TempDir dir;
    for (const char* folder : { "program", "user/orvane", "system1/orvane", "system2/orvane" })
        std::filesystem::create_directories(dir / folder);
    const std::string dirs = dir.File("system1") + ":" + dir.File("system2");
    const ScopedEnvironment environment { { "XDG_DATA_HOME", dir.File("user").c_str() },
                                          { "XDG_DATA_DIRS", dirs.c_str() } };
    const std::string program = dir.File("program");
    EXPECT_EQ("", FindGridFile(program));
    const std::vector<std::uint8_t> grid(4, 0);
    // Filled from the last place to the first, each newcomer wins.
    for (const char* folder : { "system2/orvane", "system1/orvane", "user/orvane", "program" }) {
        SCOPED_TRACE(folder);
        test::WriteBytes(dir.File(std::string(folder) + "/JapanMap.dat"), grid);
        EXPECT_EQ(dir.File(std::string(folder) + "/JapanMap.dat"), FindGridFile(program));
    }
    // A folder of that name is no file.
    std::filesystem::remove(dir.File("program/JapanMap.dat"));
    std::filesystem::create_directory(dir.File("program/JapanMap.dat"));
    EXPECT_EQ(dir.File("user/orvane/JapanMap.dat"), FindGridFile(program));
}

} // namespace
} // namespace orvane
