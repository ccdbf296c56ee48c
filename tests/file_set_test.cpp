// Sets of files written together (a map, its side files and its shade layer): two names of one
// file, files that are not regular files, and the naming of a set cut short by signals, the
// naming child stopped at a chosen rename so that each case is decided, not raced.
#include "core/atomic_file.h"
#include "core/error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> kOld { 'o', 'l', 'd' };

std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

std::function<void(const ByteSink&)> Bytes(const std::string& text)
{
    return [text](const ByteSink& sink) {
        sink(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
}

std::string Text(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = test::ReadBytes(path);
    return { bytes.begin(), bytes.end() };
}

// The error's text, or "" when the set was written.
std::string WriteSet(const std::vector<FileContent>& files)
{
    try {
        WriteFilesAtomically(files);
    } catch (const Error& error) {
        return error.what();
    }
    return "";
}

TEST(FileSet, TwoNamesOfOneFileAreRefusedBeforeAnythingIsWritten)
{
    test::TempDir dir;
    const std::string map = dir.File("o.png");
    test::WriteBytes(map, kOld);
    fs::create_symlink(map, dir / "link.png");
    fs::create_hard_link(map, dir / "hard.png");
    fs::create_directory(dir / "sub");
    fs::create_directory_symlink(dir.Path(), dir / "sub" / "up");
    struct Case {
        std::string other;
    };
    const Case cases[] = {
        { map }, // the same name twice
        { dir.File(".") + "/o.png" },
        { dir.File("sub") + "/../o.png" },
        { dir.File("sub/up/o.png") }, // through a linked folder
        { dir.File("link.png") },     // a link to it
        { dir.File("hard.png") },     // another name of the same file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        const std::vector<std::string> before = Entries(dir.Path());
        const std::string error = WriteSet({ { c.other, Bytes("layer") }, { map, Bytes("map") } });
        EXPECT_EQ("\"" + c.other + "\" と \"" + map
                      + "\" は同じファイルです。一つのファイルに二つを書くことはできません。",
                  error);
        EXPECT_EQ("old", Text(map));
        EXPECT_EQ(before, Entries(dir.Path()));
    }
    // A name not yet there, twice in other spellings, is one file too.
    EXPECT_NE("", WriteSet({ { dir.File("new.png"), Bytes("a") }, { dir.File("sub/../new.png"), Bytes("b") } }));
    EXPECT_FALSE(fs::exists(dir / "new.png"));
}

TEST(FileSet, WhatIsNotARegularFileIsSaidToBeNone)
{
    test::TempDir dir;
    const std::string pipe = dir.File("layer.png");
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    fs::create_symlink("/dev/zero", dir / "zero.png");
    for (const std::string& path : { pipe, std::string("/dev/null"), std::string("/dev/full"), dir.File("zero.png") }) {
        SCOPED_TRACE(path);
        EXPECT_EQ("ファイル \"" + path + "\" を作成できません。通常のファイルではありません",
                  WriteSet({ { path, Bytes("layer") }, { dir.File("m.png"), Bytes("map") } }));
        EXPECT_FALSE(fs::exists(dir / "m.png"));
    }
}

// A writer of a set in a process of its own, its naming child stopped by the test seam once it has
// renamed `renames` of the set's three files; the test then signals them as it pleases.
class HeldSetWriter {
public:
    HeldSetWriter(const test::TempDir& dir, int renames)
    {
        m_writer = ::fork();
        if (m_writer == 0) {
            ::setpgid(0, 0); // a group of its own, as a terminal gives a command
            StopSetNamingAfterRenames(renames);
            const std::string error = WriteSet({ { dir.File("m.pgw"), Bytes("new world") },
                                                 { dir.File("m.png.aux.xml"), Bytes("new aux") },
                                                 { dir.File("m.png"), Bytes("new map") } });
            ::_exit(error.empty() ? 0 : 1);
        }
        ::setpgid(m_writer, m_writer);
        m_naming = StoppedChildOf(m_writer);
    }
    ~HeldSetWriter()
    {
        if (m_writer > 0) {
            ::kill(-m_writer, SIGKILL);
            ::kill(m_naming, SIGKILL);
            (void)Status();
        }
    }
    HeldSetWriter(const HeldSetWriter&) = delete;
    HeldSetWriter& operator=(const HeldSetWriter&) = delete;

    [[nodiscard]] bool Held() const { return m_naming > 0; }
    [[nodiscard]] pid_t Naming() const { return m_naming; }
    [[nodiscard]] pid_t Group() const { return m_writer; }
    // The writer's exit status once it ends, or -signal where a signal ended it.
    int Status()
    {
        int status = 0;
        while (::waitpid(m_writer, &status, 0) < 0 && errno == EINTR) {}
        m_writer = -1;
        // The naming child, orphaned, comes to this process (a subreaper) to be waited for.
        while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {}
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

private:
    // The writer's child once it has stopped itself, or 0 where none does within the patience.
    static pid_t StoppedChildOf(pid_t writer)
    {
        const std::string children =
            "/proc/" + std::to_string(writer) + "/task/" + std::to_string(writer) + "/children";
        for (int wait = 0; wait < 60'000; ++wait) {
            pid_t child = 0;
            if (std::ifstream(children) >> child) {
                std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
                std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
                const std::size_t state = text.rfind(')');
                if (state != std::string::npos && state + 2 < text.size() && text[state + 2] == 'T')
                    return child;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }

    pid_t m_writer { -1 };
    pid_t m_naming { 0 };
};

class FileSetKilled : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1));
        test::WriteBytes(m_dir.File("m.pgw"), kOld);
        test::WriteBytes(m_dir.File("m.png.aux.xml"), kOld);
        test::WriteBytes(m_dir.File("m.png"), kOld);
    }
    void TearDown() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

    // The three files' contents, and nothing else in the folder.
    void ExpectWhole(const std::string& kind)
    {
        EXPECT_EQ((std::vector<std::string> { "m.pgw", "m.png", "m.png.aux.xml" }), Entries(m_dir.Path()));
        EXPECT_EQ(kind == "new" ? "new world" : "old", Text(m_dir.File("m.pgw")));
        EXPECT_EQ(kind == "new" ? "new aux" : "old", Text(m_dir.File("m.png.aux.xml")));
        EXPECT_EQ(kind == "new" ? "new map" : "old", Text(m_dir.File("m.png")));
    }

    test::TempDir m_dir;
};

// A Ctrl+C or a service manager's SIGTERM goes to every process of the group, the naming child
// included: it holds them until the set has its names, and the writer ends after.
TEST_F(FileSetKilled, AGroupsInterruptWaitsUntilTheSetIsNamed)
{
    for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT }) {
        SCOPED_TRACE(signal);
        SetUp();
        HeldSetWriter writer(m_dir, 1);
        ASSERT_TRUE(writer.Held());
        ASSERT_EQ(0, ::kill(-writer.Group(), signal));
        ASSERT_EQ(0, ::kill(writer.Naming(), SIGCONT));
        EXPECT_EQ(-signal, writer.Status());
        ExpectWhole("new");
    }
}

// The naming child killed half-way, its writer alive: the writer completes the set and says it is
// written.
TEST_F(FileSetKilled, ANamingChildKilledHalfWayIsCompletedByItsWriter)
{
    for (const int renames : { 0, 1, 2 }) {
        SCOPED_TRACE(renames);
        SetUp();
        HeldSetWriter writer(m_dir, renames);
        ASSERT_TRUE(writer.Held());
        ASSERT_EQ(0, ::kill(writer.Naming(), SIGKILL));
        // Before any rename the set is undone, and the write reported as failed.
        EXPECT_EQ(renames == 0 ? 1 : 0, writer.Status());
        ExpectWhole(renames == 0 ? "old" : "new");
    }
}

// Every process of the write killed with SIGKILL half-way: the next write into the folder finds
// the set's record and completes the set, or undoes it before its first rename, and removes
// what the killed write left.
TEST_F(FileSetKilled, ASetWhoseWritersAllDiedIsMadeWholeByTheNextWrite)
{
    for (const int renames : { 0, 1, 2 }) {
        SCOPED_TRACE(renames);
        SetUp();
        {
            HeldSetWriter writer(m_dir, renames);
            ASSERT_TRUE(writer.Held());
            ASSERT_EQ(0, ::kill(-writer.Group(), SIGKILL));
            ASSERT_EQ(0, ::kill(writer.Naming(), SIGKILL));
            EXPECT_EQ(-SIGKILL, writer.Status());
        }
        EXPECT_GT(Entries(m_dir.Path()).size(), 3u); // the record, and temporaries
        WriteFileAtomically(m_dir.File("other.png"), Bytes("other"));
        std::filesystem::remove(m_dir.File("other.png"));
        ExpectWhole(renames == 0 ? "old" : "new");
    }
}

} // namespace
} // namespace orvane
