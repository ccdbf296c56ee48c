// Replacing a file only once the new content is complete: what the folder shows meanwhile, what the
// new file inherits, and what becomes of links, devices, pipes and long names.
#include "core/atomic_file.h"
#include "core/error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> kOldBytes = { 'o', 'l', 'd' };
const std::vector<std::uint8_t> kNewBytes(100000, 'n');

std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// Every entry below `folder`, as paths relative to it.
std::vector<std::string> AllEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    std::ranges::sort(names);
    return names;
}

// Writes kNewBytes to `path`; the error's text, or "" when it succeeded.
std::string WriteNew(const std::string& path, ExistingFile existing = ExistingFile::kReplaceWritable)
{
    try {
        WriteFileAtomically(
            path, [](const ByteSink& sink) { sink(kNewBytes); }, existing);
    } catch (const Error& error) {
        return error.what();
    }
    return "";
}

std::string CreateError(const std::string& path, const char* reason)
{
    return "ファイル \"" + path + "\" を作成できません。" + reason;
}

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(0, ::stat(path.c_str(), &info)) << path;
    return info.st_mode & 07777;
}

TEST(WriteFileAtomically, ShowsNoNewNameUntilTheFileIsComplete)
{
    test::TempDir dir;
    const std::string path = dir.File("UserMap.png");
    test::WriteBytes(path, kOldBytes);
    std::vector<std::string> seenWhileWriting;
    WriteFileAtomically(path, [&](const ByteSink& sink) {
        sink(std::span(kNewBytes).first(1000));
        seenWhileWriting = Entries(dir.Path());
        sink(std::span(kNewBytes).subspan(1000));
    });
    EXPECT_EQ(std::vector<std::string> { "UserMap.png" }, seenWhileWriting);
    EXPECT_EQ(std::vector<std::string> { "UserMap.png" }, Entries(dir.Path()));
    EXPECT_EQ(kNewBytes, test::ReadBytes(path));
}

TEST(WriteFileAtomically, FailureInTheMiddleKeepsTheOldFileAndLeavesNothing)
{
    test::TempDir dir;
    const std::string path = dir.File("UserMap.png");
    test::WriteBytes(path, kOldBytes);
    EXPECT_THROW(WriteFileAtomically(path,
                                     [](const ByteSink& sink) {
                                         sink(kNewBytes);
                                         throw Error("stopped");
                                     }),
                 Error);
    EXPECT_EQ(kOldBytes, test::ReadBytes(path));
    EXPECT_EQ(std::vector<std::string> { "UserMap.png" }, Entries(dir.Path()));
}

TEST(WriteFileAtomically, NewFileKeepsTheReplacedFilesModeOrFollowsTheUmask)
{
    struct Case {
        mode_t old; // 0 for no earlier file
        mode_t umask;
        mode_t expected;
    };
    constexpr Case kCases[] = {
        { 0600, 022, 0600 }, { 0640, 022, 0640 }, { 0604, 077, 0604 }, { 0755, 022, 0755 },
        { 0, 022, 0644 },    { 0, 077, 0600 },    { 0, 002, 0664 },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.old) + " " + std::to_string(c.umask));
        test::TempDir dir;
        const std::string path = dir.File("UserMap.png");
        if (c.old != 0) {
            test::WriteBytes(path, kOldBytes);
            ASSERT_EQ(0, ::chmod(path.c_str(), c.old));
        }
        const mode_t before = ::umask(c.umask);
        EXPECT_EQ("", WriteNew(path));
        ::umask(before);
        EXPECT_EQ(c.expected, ModeOf(path));
    }
}

TEST(WriteFileAtomically, NewFileKeepsTheReplacedFilesOwnerWherePermitted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    test::TempDir dir;
    const std::string path = dir.File("UserMap.png");
    test::WriteBytes(path, kOldBytes);
    ASSERT_EQ(0, ::chown(path.c_str(), 4321, 8765));
    ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
    EXPECT_EQ("", WriteNew(path));
    struct stat info {};
    ASSERT_EQ(0, ::stat(path.c_str(), &info));
    EXPECT_EQ(4321u, info.st_uid);
    EXPECT_EQ(8765u, info.st_gid);
    EXPECT_EQ(0600u, info.st_mode & 07777);
}

TEST(WriteFileAtomically, AcceptsEveryLegalNameLength)
{
    test::TempDir dir;
    for (const std::size_t length : { 1, 200, 243, 244, 250, 254, 255 }) {
        SCOPED_TRACE(length);
        const std::string path = dir.File(std::string(length, 'm'));
        EXPECT_EQ("", WriteNew(path));
        EXPECT_EQ("", WriteNew(path)); // and replaces it
        EXPECT_EQ(kNewBytes, test::ReadBytes(path));
    }
}

TEST(WriteFileAtomically, ReplacesTheTargetOfASymbolicLinkAndKeepsTheLink)
{
    struct Case {
        const char* name;
        const char* linkTarget; // relative to the link's folder
        const char* file;       // the file that receives the bytes
        bool targetExists;
    };
    constexpr Case kCases[] = {
        { "beside", "real.png", "real.png", true },
        { "in another folder", "elsewhere/real.png", "elsewhere/real.png", true },
        { "chain", "chain.png", "elsewhere/real.png", true },
        { "dangling", "elsewhere/new.png", "elsewhere/new.png", false },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        fs::create_directory(dir / "elsewhere");
        ASSERT_EQ(0, ::symlink("elsewhere/real.png", dir.File("chain.png").c_str()));
        if (c.targetExists)
            test::WriteBytes(dir.File(c.file), kOldBytes);
        const std::string link = dir.File("UserMap.png");
        ASSERT_EQ(0, ::symlink(c.linkTarget, link.c_str()));

        EXPECT_EQ("", WriteNew(link));
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(c.linkTarget, fs::read_symlink(link).string());
        EXPECT_EQ(kNewBytes, test::ReadBytes(dir.File(c.file)));
        // Nothing else was left anywhere.
        std::vector<std::string> expected = { "UserMap.png", "chain.png", "elsewhere", c.file };
        std::ranges::sort(expected);
        EXPECT_EQ(expected, AllEntries(dir.Path()));
    }
}

TEST(WriteFileAtomically, LinkToAReadOnlyFileIsRefusedLikeTheFileItself)
{
    test::TempDir dir;
    const std::string real = dir.File("real.png");
    test::WriteBytes(real, kOldBytes);
    ASSERT_EQ(0, ::chmod(real.c_str(), 0444));
    const std::string link = dir.File("UserMap.png");
    ASSERT_EQ(0, ::symlink("real.png", link.c_str()));
    EXPECT_EQ(CreateError(link, "アクセスが拒否されました"), WriteNew(link));
    EXPECT_EQ(CreateError(real, "アクセスが拒否されました"), WriteNew(real));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(kOldBytes, test::ReadBytes(real));
}

TEST(WriteFileAtomically, WritesIntoDevicesAndPipesWithoutReplacingThem)
{
    test::TempDir dir;
    const std::string pipe = dir.File("pipe");
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0644));
    std::vector<std::uint8_t> received;
    std::thread reader([&] { received = test::ReadBytes(pipe); });
    EXPECT_EQ("", WriteNew(pipe));
    reader.join();
    EXPECT_EQ(kNewBytes, received);
    EXPECT_TRUE(fs::is_fifo(pipe));

    // A pipe reached through the kernel's link to an open descriptor, as /dev/stdout is.
    int ends[2];
    ASSERT_EQ(0, ::pipe(ends));
    std::thread drain([&] { received = test::ReadBytes("/proc/self/fd/" + std::to_string(ends[0])); });
    EXPECT_EQ("", WriteNew("/proc/self/fd/" + std::to_string(ends[1])));
    ::close(ends[1]);
    drain.join();
    ::close(ends[0]);
    EXPECT_EQ(kNewBytes, received);

    // A device node of our own, never the system's: a writer that replaced it would replace the
    // machine's /dev/null.
    const std::string device = dir.File("null");
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (needs root): devices not tested";
    if (const int probe = ::open(device.c_str(), O_WRONLY); probe >= 0)
        ::close(probe);
    else
        GTEST_SKIP() << "device nodes do not work in this folder (mounted nodev): devices not tested";
    EXPECT_EQ("", WriteNew(device));
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ((std::vector<std::string> { "null", "pipe" }), Entries(dir.Path()));
}

TEST(WriteFileAtomically, RefusesFoldersAndKeepsWhatMustBeKept)
{
    test::TempDir dir;
    const std::string file = dir.File("JapanMap.dat");
    test::WriteBytes(file, kOldBytes);
    const std::string pipe = dir.File("pipe");
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0644));
    struct Case {
        std::string path;
        ExistingFile existing;
        std::string error;
    };
    const Case kCases[] = {
        { dir.Path().string(), ExistingFile::kReplace,
          CreateError(dir.Path().string(), "指定されたパスはフォルダーです") },
        { file, ExistingFile::kKeep, CreateError(file, "既に存在するファイルを作成することはできません") },
        { pipe, ExistingFile::kKeep, CreateError(pipe, "既に存在するファイルを作成することはできません") },
        { dir.File("missing/x.dat"), ExistingFile::kKeep,
          CreateError(dir.File("missing/x.dat"), "指定されたパスが見つかりません") },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.error, WriteNew(c.path, c.existing));
    }
    EXPECT_EQ(kOldBytes, test::ReadBytes(file));
    EXPECT_EQ("", WriteNew(dir.File("fresh.dat"), ExistingFile::kKeep));
    EXPECT_EQ(kNewBytes, test::ReadBytes(dir.File("fresh.dat")));
    EXPECT_EQ((std::vector<std::string> { "JapanMap.dat", "fresh.dat", "pipe" }), Entries(dir.Path()));
}

TEST(WriteFileAtomically, ReplacesReadOnlyFilesOnlyWhenAskedTo)
{
    test::TempDir dir;
    const std::string path = dir.File("JapanMap.dat");
    test::WriteBytes(path, kOldBytes);
    ASSERT_EQ(0, ::chmod(path.c_str(), 0444));
    EXPECT_EQ(CreateError(path, "アクセスが拒否されました"), WriteNew(path, ExistingFile::kReplaceWritable));
    EXPECT_EQ(kOldBytes, test::ReadBytes(path));
    EXPECT_EQ("", WriteNew(path, ExistingFile::kReplace));
    EXPECT_EQ(kNewBytes, test::ReadBytes(path));
    EXPECT_EQ(0444u, ModeOf(path));
}

// As a user who may write the file but not create files in its folder (as root, the test drops to
// the user nobody in a child of its own): the file is replaced only whole, so it is refused and
// kept, unless the caller asks for the window's designed save, which rewrites it where it is.
TEST(WriteFileAtomically, RewritesInPlaceOnlyWhereAskedTo)
{
    test::TempDir dir;
    const std::string folder = dir.File("shut");
    const std::string path = folder + "/p.pdf";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    test::WriteBytes(path, kOldBytes);
    const bool root = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    if (root) {
        ASSERT_EQ(0, ::chmod(dir.Path().c_str(), 0755));
        ASSERT_EQ(0, ::chown(path.c_str(), kNobody, kNobody));
    } else {
        ASSERT_EQ(0, ::chmod(folder.c_str(), 0555));
    }
    // 0: refused and kept; 1: rewritten; anything else a failure of the check itself.
    const auto outcome = [&](ExistingFile existing) {
        const auto attempt = [&] {
            const std::string error = WriteNew(path, existing);
            if (error == CreateError(path, "アクセスが拒否されました") && test::ReadBytes(path) == kOldBytes)
                return 0;
            return error.empty() && test::ReadBytes(path) == kNewBytes ? 1 : 2;
        };
        if (!root)
            return attempt();
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(3);
            ::_exit(attempt());
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
    };
    EXPECT_EQ(0, outcome(ExistingFile::kReplaceWritable));
    EXPECT_EQ(0, outcome(ExistingFile::kReplace));
    EXPECT_EQ(1, outcome(ExistingFile::kReplaceWritableOrRewrite));
    ::chmod(folder.c_str(), 0755);
}

} // namespace
} // namespace orvane
