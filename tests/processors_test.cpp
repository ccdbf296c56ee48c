// The threads a process works with: as many as the processors it may use, by its affinity mask and
// its cgroup's CPU quota, or as ORVANE_THREADS says.
#include "core/processors.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// The count in a child of its own, pinned to the first `processors` processors this one may use.
int CountedWhenPinned(int processors)
{
    const pid_t child = ::fork();
    if (child == 0) {
        cpu_set_t mine, pinned;
        CPU_ZERO(&pinned);
        if (::sched_getaffinity(0, sizeof mine, &mine) != 0)
            ::_exit(255);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu)
            if (CPU_ISSET(cpu, &mine)) {
                CPU_SET(cpu, &pinned);
                ++taken;
            }
        if (::sched_setaffinity(0, sizeof pinned, &pinned) != 0)
            ::_exit(255);
        ::_exit(static_cast<int>(CountUsableProcessors(std::nullopt, "/nonexistent", "")));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Available()
{
    cpu_set_t mine;
    return ::sched_getaffinity(0, sizeof mine, &mine) == 0 ? CPU_COUNT(&mine) : 1;
}

TEST(UsableProcessors, AreThoseOfTheAffinityMask)
{
    EXPECT_EQ(1, CountedWhenPinned(1));
    if (Available() >= 2) {
        EXPECT_EQ(2, CountedWhenPinned(2));
    }
    EXPECT_EQ(Available(), static_cast<int>(CountUsableProcessors(std::nullopt, "/nonexistent", "")));
}

// A helper started beside its caller may run anywhere but on the caller's processor, and on it
// too where the caller has no other.
TEST(StartBesideCaller, KeepsTheHelperOffTheCallersProcessor)
{
    std::atomic<bool> release { false };
    std::thread helper([&] {
        while (!release)
            std::this_thread::yield();
    });
    const int here = ::sched_getcpu();
    StartBesideCaller(helper);
    cpu_set_t mask;
    CPU_ZERO(&mask);
    ASSERT_EQ(0, ::pthread_getaffinity_np(helper.native_handle(), sizeof mask, &mask));
    release = true;
    helper.join();
    if (Available() >= 2) {
        EXPECT_FALSE(CPU_ISSET(here, &mask));
        EXPECT_EQ(Available() - 1, CPU_COUNT(&mask));
    } else {
        EXPECT_EQ(1, CPU_COUNT(&mask));
    }
}

TEST(UsableProcessors, TheVariableSetsThemWhenItIsAWholeNumber)
{
    const auto counted = [](const char* value) {
        return static_cast<int>(CountUsableProcessors(std::string(value), "/nonexistent", ""));
    };
    EXPECT_EQ(3, counted("3"));
    EXPECT_EQ(1, counted("1"));
    EXPECT_EQ(1024, counted("1024"));
    for (const char* ignored : { "", "0", "-2", "1025", "2x", " 2", "0x10" }) {
        SCOPED_TRACE(ignored);
        EXPECT_EQ(Available(), counted(ignored));
    }
}

// cgroup v2: each level's cpu.max holds "max PERIOD" or "QUOTA PERIOD"; the least of the group's and
// its ancestors' holds, in processors rounded up.
TEST(UsableProcessors, TheCgroupsQuotaRoundedUpCapsThem)
{
    test::TempDir root;
    fs::create_directories(root / "user.slice" / "job");
    const auto write = [&](const fs::path& folder, const char* text) { std::ofstream(folder / "cpu.max") << text; };
    write(root.Path(), "max 100000\n");
    write(root / "user.slice", "150000 100000\n");
    write(root / "user.slice" / "job", "max 100000\n");
    EXPECT_EQ(std::optional(2u), CgroupProcessors(root.Path().string(), "0::/user.slice/job\n"));
    write(root / "user.slice" / "job", "50000 100000\n");
    EXPECT_EQ(std::optional(1u), CgroupProcessors(root.Path().string(), "12:cpu:/old\n0::/user.slice/job\n"));
    EXPECT_EQ(1u, CountUsableProcessors(std::nullopt, root.Path().string(), "0::/user.slice/job\n"));
    for (const char* self : { "", "0::", "1:cpu:/user.slice", "0::/user.slice/../..", "0::relative" }) {
        SCOPED_TRACE(self);
        EXPECT_EQ(std::nullopt, CgroupProcessors(root.Path().string(), self));
    }
    write(root / "user.slice", "garbled\n");
    write(root / "user.slice" / "job", "max\n");
    EXPECT_EQ(std::nullopt, CgroupProcessors(root.Path().string(), "0::/user.slice/job\n"));
}

} // namespace
} // namespace orvane
