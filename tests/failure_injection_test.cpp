// Saving and loading when the file system fights back. Folders that cannot be written and disks
// that fill up are made for real with mounts in a private mount namespace, which binds root too;
// where the machine allows no mounts the tests say so and skip.
#include "core/error.h"
#include "map/orvane_map.h"
#include "map_fixture.h"
#include "png/png_writer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {

// Mounts made after this stay inside this test process.
bool EnterPrivateMountNamespace()
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

std::vector<std::string> Entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

class FailureInjectionTest : public test::MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        // A grid of noise makes a map that compresses badly: hundreds of kilobytes.
        std::uint32_t seed = 99;
        for (int y = 0; y < kGridHeight; ++y)
            for (int x = 0; x < kGridWidth; ++x) {
                seed = seed * 1664525 + 1013904223;
                m_map->MapData.Set(x, y, static_cast<std::int16_t>(-static_cast<int>(seed >> 19)));
            }
    }
    [[nodiscard]] std::string Path() const { return m_dir.File("UserMap.png"); }
    [[nodiscard]] std::string SaveError() const { return test::SaveError(*m_map); }
    // Saves the white map that is there before any map is made, and keeps its bytes.
    std::vector<std::uint8_t> SaveEarlierMap()
    {
        m_map->SaveUserMap();
        m_map->CreateMap(MapSettings {});
        return test::ReadBytes(Path());
    }
};

TEST_F(FailureInjectionTest, ReadOnlyFolderKeepsTheEarlierMap)
{
    const std::vector<std::uint8_t> earlier = SaveEarlierMap();
    if (!EnterPrivateMountNamespace())
        GTEST_SKIP() << "this machine allows no private mounts (needs root): read-only folder not tested";
    const std::string folder = m_dir.Path().string();
    ASSERT_EQ(0, ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr));
    ASSERT_EQ(0, ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr));
    EXPECT_EQ("ファイル \"" + Path() + "\" を作成できません。読み取り専用のファイル システムには書き込めません",
              SaveError());
    EXPECT_EQ(earlier, test::ReadBytes(Path()));
    EXPECT_EQ(std::vector<std::string> { "UserMap.png" }, Entries(m_dir.Path()));
    ::umount(folder.c_str());
}

TEST_F(FailureInjectionTest, DiskFullingUpMidWriteKeepsTheEarlierMap)
{
    if (!EnterPrivateMountNamespace())
        GTEST_SKIP() << "this machine allows no private mounts (needs root): full disk not tested";
    const std::string folder = m_dir.Path().string();
    // Room for the white map, not for the noisy one.
    ASSERT_EQ(0, ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k"));
    const std::vector<std::uint8_t> earlier = SaveEarlierMap();
    ASSERT_LT(earlier.size(), 16000u);
    EXPECT_EQ("ファイル \"" + Path() + "\" を作成できません。ディスクに十分な空き領域がありません", SaveError());
    EXPECT_EQ(earlier, test::ReadBytes(Path()));
    EXPECT_EQ(std::vector<std::string> { "UserMap.png" }, Entries(m_dir.Path()));
    ::umount(folder.c_str());
}

TEST_F(FailureInjectionTest, FileHeldOpenByAnotherProcessIsReplacedWhileItKeepsReadingTheOldOne)
{
    const std::vector<std::uint8_t> earlier = SaveEarlierMap();
    int toChild[2], fromChild[2];
    ASSERT_EQ(0, ::pipe(toChild));
    ASSERT_EQ(0, ::pipe(fromChild));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Opens the map, says so, waits, then checks it still reads the earlier bytes.
        const int fd = ::open(Path().c_str(), O_RDONLY);
        char go = 0;
        (void)!::write(fromChild[1], "o", 1);
        (void)!::read(toChild[0], &go, 1);
        std::vector<std::uint8_t> seen(earlier.size() + 1);
        const ssize_t got = ::pread(fd, seen.data(), seen.size(), 0);
        seen.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        ::_exit(fd >= 0 && seen == earlier ? 0 : 1);
    }
    char opened = 0;
    ASSERT_EQ(1, ::read(fromChild[0], &opened, 1));
    EXPECT_EQ("(no error)", SaveError());
    (void)!::write(toChild[1], "g", 1);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the holder saw the file change under it";
    const std::vector<std::uint8_t> now = test::ReadBytes(Path());
    EXPECT_NE(earlier, now);
    EXPECT_EQ(480, test::DecodeRgb(now).width);
    for (const int fd : { toChild[0], toChild[1], fromChild[0], fromChild[1] })
        ::close(fd);
}

// Runs `body` in a child process that has given up root, for the failures root never meets.
template <class Body>
int AsNobody(Body&& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(77);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FailureInjectionTest, UnreadableGridAndUnwritableFolderAsAnOrdinaryUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    const std::string grid = m_dir.File("JapanMap.dat");
    test::WriteBytes(grid, std::vector<std::uint8_t>(kGridFileSize, 0x11));
    ASSERT_EQ(0, ::chmod(grid.c_str(), 0000));
    ASSERT_EQ(0, ::chmod(m_dir.Path().c_str(), 0755));
    const std::vector<std::uint8_t> earlier = SaveEarlierMap();
    const std::string expectedLoad = "ファイル " + grid + " は開けません。 アクセスが拒否されました。 ";
    const std::string expectedSave = "ファイル \"" + Path() + "\" を作成できません。アクセスが拒否されました";
    const int result = AsNobody([&] {
        RecordingReporter reporter;
        auto map = std::make_unique<OrvaneMap>(reporter);
        map->FormCreate(m_dir.Path().string());
        const bool loaded =
            reporter.messages == std::vector<std::string> { expectedLoad } && map->MapData.At(5, 5) == 0;
        map->CreateMap(MapSettings {});
        std::string saveError;
        try {
            map->SaveUserMap();
        } catch (const Error& error) {
            saveError = error.what();
        }
        return loaded && saveError == expectedSave;
    });
    if (result == 77)
        GTEST_SKIP() << "cannot become another user here";
    EXPECT_EQ(0, result);
    EXPECT_EQ(earlier, test::ReadBytes(Path()));
}

TEST_F(FailureInjectionTest, UnwritableFolderWithAWritableMapIsSavedInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    ASSERT_EQ(0, ::chmod(m_dir.Path().c_str(), 0755));
    const std::vector<std::uint8_t> earlier = SaveEarlierMap();
    ASSERT_EQ(0, ::chmod(Path().c_str(), 0666));
    const int result = AsNobody([&] {
        RecordingReporter reporter;
        auto map = std::make_unique<OrvaneMap>(reporter);
        map->FormCreate(m_dir.Path().string());
        map->CreateMap(MapSettings { .seaSingleColour = true });
        try {
            map->SaveUserMap();
        } catch (const Error&) {
            return false;
        }
        return true;
    });
    if (result == 77)
        GTEST_SKIP() << "cannot become another user here";
    EXPECT_EQ(0, result);
    const std::vector<std::uint8_t> now = test::ReadBytes(Path());
    EXPECT_NE(earlier, now);
    EXPECT_EQ(480, test::DecodeRgb(now).width);
    EXPECT_EQ(std::vector<std::string> { "UserMap.png" }, Entries(m_dir.Path()));
}

// A saving process killed at any moment, hundreds of times: the folder then holds the earlier map
// untouched or the new one complete, and nothing else. ORVANE_KILLS sets how many (default 300).
TEST_F(FailureInjectionTest, KilledWhileSavingLeavesTheEarlierOrTheNewMapAndNothingElse)
{
    const std::vector<std::uint8_t> earlier = SaveEarlierMap();
    std::vector<std::uint8_t> complete;
    EncodePng(m_map->BaseBitmap, [&](std::span<const std::uint8_t> bytes) {
        complete.insert(complete.end(), bytes.begin(), bytes.end());
    });
    const auto started = std::chrono::steady_clock::now();
    m_map->SaveUserMap();
    const auto saveTime = std::chrono::steady_clock::now() - started;

    const char* configured = std::getenv("ORVANE_KILLS");
    const int kills = configured ? std::atoi(configured) : 300;
    std::mt19937 random(20261215);
    // Kills land anywhere in the child's first save or two.
    std::uniform_int_distribution<long> delay(
        0, 3 * std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count() / 2);
    // The last step of a save runs in a child of its own that outlives a killed saver; adopt
    // such orphans so that each round can wait for them before looking at the folder.
    ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1));
    struct StopAdopting {
        ~StopAdopting() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } stopAdopting;
    int keptEarlier = 0, completed = 0;
    for (int i = 0; i < kills; ++i) {
        test::WriteBytes(Path(), earlier);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                for (;;)
                    m_map->SaveUserMap();
            } catch (...) {
                ::_exit(1);
            }
        }
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process failed on its own at kill " << i;
        while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {}
        ASSERT_EQ(std::vector<std::string> { "UserMap.png" }, Entries(m_dir.Path())) << "after kill " << i;
        const std::vector<std::uint8_t> now = test::ReadBytes(Path());
        ASSERT_TRUE(now == earlier || now == complete) << "a torn map after kill " << i;
        (now == earlier ? keptEarlier : completed) += 1;
    }
    std::printf("%d kills: %d left the earlier map, %d the new one, none anything else\n", kills, keptEarlier,
                completed);
    RecordProperty("kept_earlier", keptEarlier);
    RecordProperty("completed", completed);
}

TEST_F(FailureInjectionTest, GridThatIsADanglingLinkLoadsNothingSilently)
{
    ASSERT_EQ(0, ::symlink("nowhere.dat", m_dir.File("JapanMap.dat").c_str()));
    m_map->MapData.Set(1, 1, 5);
    m_map->LoadMapData();
    EXPECT_EQ(5, m_map->MapData.At(1, 1));
    EXPECT_TRUE(m_reporter.messages.empty());
}

} // namespace
} // namespace orvane
