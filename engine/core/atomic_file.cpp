#include "core/atomic_file.h"

#include "core/error.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orvane {
namespace {

// A failure while writing, carrying errno to the one place that turns it into the user's text.
struct WriteFailure {
    int errnum;
};

constexpr int kMaxLinks = 40; // as many as the kernel follows in one path

// The file a path names once every symbolic link in its last component is followed. A dangling
// link names the file it points at, which the write then creates.
std::string FollowLinks(std::string path)
{
    for (int link = 0; link < kMaxLinks; ++link) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::array<char, 4096> target {};
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (length < 0)
            throw WriteFailure { errno };
        const std::string next(target.data(), static_cast<std::size_t>(length));
        path = next.starts_with('/') ? next : FolderOf(path) + "/" + next;
    }
    throw WriteFailure { ELOOP };
}

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 12;
constexpr std::string_view kTemporaryPrefix = ".orvane-";
// The record of a set being named (SetRecord).
constexpr std::string_view kRecordPrefix = ".orvane-set-";
constexpr std::string_view kRecordHeader = "orvane set 1";

std::string RandomLetters()
{
    thread_local std::mt19937_64 generator { std::random_device {}() };
    std::uniform_int_distribution<std::size_t> letter(0, kLetters.size() - 1);
    std::string letters;
    for (std::size_t i = 0; i < kRandomLetters; ++i)
        letters += kLetters[letter(generator)];
    return letters;
}

// A short name no one can guess, so no one can take it first: ".orvane-" and 12 random letters,
// whatever the length of the target's name.
std::string RandomName() { return std::string(kTemporaryPrefix) + RandomLetters(); }

// Whether `name` is `prefix` and random letters, as this file names what it makes: only such
// names are ever removed as left behind.
bool IsRandomName(std::string_view name, std::string_view prefix)
{
    return name.size() == prefix.size() + kRandomLetters && name.starts_with(prefix)
        && name.substr(prefix.size()).find_first_not_of(kLetters) == std::string_view::npos;
}

// A new file is locked for as long as its writer lives, so that a later write can tell what a
// killed writer left from what one still running has not named yet. Where the file system has
// no locks the file goes unlocked, and nothing of it is ever taken for left behind.
void LockForLife(int fd) { (void)::flock(fd, LOCK_EX | LOCK_NB); }

// Every signal that can be held is held for the length of a scope: a child started then (the
// naming of new files) cannot be stopped half-way by a Ctrl+C or a kill of the process group, and
// the signals that arrive meanwhile are delivered once the scope ends.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t all;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &m_before);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t m_before {};
};

std::atomic<int> g_stopAfterRenames { -1 };

void WriteAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw WriteFailure { written < 0 ? errno : ENOSPC };
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

// Flushes data to the disk, where a full disk may only then show; devices and pipes have
// nothing to flush.
void Sync(int fd)
{
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        throw WriteFailure { errno };
}

// An open file, closed when it goes; Close() closes it sooner and reports a failure to close.
class OpenFile {
public:
    explicit OpenFile(int fd)
        : m_fd(fd)
    {
        if (m_fd < 0)
            throw WriteFailure { errno };
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    [[nodiscard]] int Descriptor() const { return m_fd; }
    void Close()
    {
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            throw WriteFailure { errno };
    }

private:
    int m_fd;
};

// Opens an unnamed file in `folder`, or -1 with errno EOPNOTSUPP where the file system has none.
int OpenUnnamed(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && (errno == EISDIR || errno == EINVAL))
        errno = EOPNOTSUPP; // kernels and file systems without O_TMPFILE say so in these ways
    return fd;
}

// Gives an unnamed file a name; fails with EEXIST when anything has it. Only system calls, so
// that a vfork child may run it.
int LinkUnnamed(int fd, const char* self, const char* path)
{
    if (::linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT)
        return -1;
    // Without /proc only the privileged way is left.
    return ::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH);
}

std::string SelfPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// What a child that reports an errno as its exit status reports, once it has ended; the errno of
// the fork or the wait where those failed (`child` below 0 is a failed fork).
int ExitStatusOf(pid_t child)
{
    if (child < 0)
        return errno;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return errno;
    return WIFEXITED(status) ? WEXITSTATUS(status) : EIO;
}

// Gives the unnamed file the name `temporary` and moves that name over `target`; returns 0 or
// the errno of the step that failed. The two steps cannot be one system call, and a process
// killed between them would leave the temporary name behind (here the link alone takes tens of
// microseconds). So they run in a child that shares this process's memory (vfork), holds every
// signal but SIGKILL and does nothing but these calls: once started, it finishes both, whatever
// becomes of its parent. A temporary that SIGKILL leaves is locked to no one, and the next write
// into the folder removes it.
int LinkAndRename(int fd, const std::string& temporary, const std::string& target)
{
    const std::string self = SelfPath(fd);
    const SignalsHeld held;
    const pid_t child = ::vfork();
    if (child == 0) {
        if (LinkUnnamed(fd, self.c_str(), temporary.c_str()) != 0)
            ::_exit(errno);
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            const int failure = errno;
            ::unlink(temporary.c_str());
            ::_exit(failure);
        }
        ::_exit(0);
    }
    return ExitStatusOf(child);
}

// The new content of a file, written where no one sees it until it is complete: an unnamed file
// in the target's folder, which a killed process leaves nowhere, or where the file system has no
// unnamed files, a file of a random hidden name that is removed again unless it becomes the
// target. It is named only at the very end.
class NewFile {
public:
    explicit NewFile(const std::string& folder)
        : m_folder(folder)
        , m_file(OpenNamedOrUnnamed(folder, m_name))
    {
        LockForLife(m_file.Descriptor());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile()
    {
        if (!m_name.empty())
            ::unlink(PathOf(m_name).c_str());
    }

    [[nodiscard]] int Descriptor() const { return m_file.Descriptor(); }

    // The path of the new file while it has a name of its own, or "" while it is unnamed.
    [[nodiscard]] std::string NamedPath() const { return m_name.empty() ? std::string() : PathOf(m_name); }
    // A random path beside the target for an unnamed file to take on its way there.
    [[nodiscard]] std::string TemporaryPath() const { return PathOf(RandomName()); }
    // The new file now has the target's name (or is gone): nothing is left to remove.
    void Committed() { m_name.clear(); }

    // The replaced file's mode, and its owner and group where this process may give them.
    void TakeOwnershipOf(const struct stat& old) const
    {
        if (::fchown(Descriptor(), old.st_uid, old.st_gid) != 0)
            (void)::fchown(Descriptor(), static_cast<uid_t>(-1), old.st_gid); // dropped: not our group either
        if (::fchmod(Descriptor(), old.st_mode & 07777) != 0)
            throw WriteFailure { errno };
    }

    // Names the complete file `target`: a rename over an earlier file, or where nothing may be
    // replaced, a link or rename that fails if anything has the name.
    void CommitAs(const std::string& target, ExistingFile existing)
    {
        Sync(Descriptor());
        if (!m_name.empty()) {
            m_file.Close();
            if (Rename(PathOf(m_name), target, existing) != 0)
                throw WriteFailure { errno };
            m_name.clear();
            return;
        }
        if (existing == ExistingFile::kKeep) {
            if (LinkUnnamed(Descriptor(), SelfPath(Descriptor()).c_str(), target.c_str()) != 0)
                throw WriteFailure { errno };
        } else {
            ReplaceWithUnnamed(target);
        }
        m_file.Close();
    }

private:
    static int OpenNamedOrUnnamed(const std::string& folder, std::string& name)
    {
        if (const int fd = OpenUnnamed(folder); fd >= 0 || errno != EOPNOTSUPP)
            return fd;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = RandomName();
            const int fd = ::open((folder + "/" + candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0 || errno != EEXIST) {
                if (fd >= 0)
                    name = std::move(candidate);
                return fd;
            }
        }
        errno = EEXIST;
        return -1;
    }

    void ReplaceWithUnnamed(const std::string& target) const
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int failure = LinkAndRename(Descriptor(), PathOf(RandomName()), target);
            if (failure == 0)
                return;
            if (failure != EEXIST)
                throw WriteFailure { failure };
        }
        throw WriteFailure { EEXIST };
    }

    static int Rename(const std::string& from, const std::string& target, ExistingFile existing)
    {
        if (existing != ExistingFile::kKeep)
            return ::rename(from.c_str(), target.c_str());
        const int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (result == 0 || (errno != EINVAL && errno != ENOSYS))
            return result;
        // The file system cannot rename without replacing: check, then rename.
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0) {
            errno = EEXIST;
            return -1;
        }
        return ::rename(from.c_str(), target.c_str());
    }

    [[nodiscard]] std::string PathOf(const std::string& name) const { return m_folder + "/" + name; }

    std::string m_folder;
    std::string m_name; // the new file's name while it has one of its own
    OpenFile m_file;
};

// One file of a set on its way to its name, laid out for CommitSet's child, which may only make
// system calls.
struct SetMember {
    std::string self;      // /proc/self/fd/N of an unnamed file, or "" for a named one
    std::string temporary; // the name it has, or will have on the way
    std::string target;
    int fd { -1 };
};

// Names every file of a set, the last one last, in a child that shares this process's memory
// (vfork) and, once started, finishes whatever becomes of its parent, as LinkAndRename does for
// one file: the unnamed files first take their temporary names, then each is renamed over its
// target. Returns 0, or the errno of the step that failed and in `failed` the index of its file;
// `renamed` is how many of them have their target's name.
int CommitSet(std::vector<SetMember>& members, std::span<const char* const> records, std::size_t& failed,
              std::size_t& renamed, bool& killed)
{
    volatile std::size_t failedAt = 0;
    volatile std::size_t renamedCount = 0;
    const int stopAfter = g_stopAfterRenames;
    const SignalsHeld held;
    const pid_t child = ::vfork();
    if (child == 0) {
        std::size_t linked = 0;
        for (; linked < members.size(); ++linked) {
            const SetMember& member = members[linked];
            if (!member.self.empty() && LinkUnnamed(member.fd, member.self.c_str(), member.temporary.c_str()) != 0)
                break;
        }
        std::size_t done = 0;
        if (linked == members.size())
            for (; done < members.size(); ++done) {
                if (static_cast<int>(done) == stopAfter)
                    ::kill(::getpid(), SIGSTOP);
                if (::rename(members[done].temporary.c_str(), members[done].target.c_str()) != 0)
                    break;
                renamedCount = done + 1;
            }
        const int failure = linked < members.size() || done < members.size() ? errno : 0;
        for (std::size_t i = done; i < std::min(linked, members.size()); ++i)
            if (!members[i].self.empty())
                ::unlink(members[i].temporary.c_str());
        for (const char* record : records)
            ::unlink(record);
        failedAt = linked < members.size() ? linked : done;
        ::_exit(failure);
    }
    int status = 0;
    killed = false;
    if (child < 0)
        return errno;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return errno;
    failed = failedAt;
    renamed = renamedCount;
    killed = !WIFEXITED(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : EINTR;
}

// Small writes are gathered so the file sees few system calls.
class BufferedSink {
public:
    explicit BufferedSink(int fd)
        : m_fd(fd)
    {
    }
    void Write(std::span<const std::uint8_t> bytes)
    {
        if (m_used + bytes.size() > m_buffer.size())
            Flush();
        if (bytes.size() >= m_buffer.size()) {
            WriteAll(m_fd, bytes);
            return;
        }
        std::copy(bytes.begin(), bytes.end(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_used));
        m_used += bytes.size();
    }
    void Flush()
    {
        WriteAll(m_fd, std::span(m_buffer).first(m_used));
        m_used = 0;
    }

private:
    int m_fd;
    std::array<std::uint8_t, 1 << 16> m_buffer {};
    std::size_t m_used { 0 };
};

void Produce(int fd, const std::function<void(const ByteSink&)>& produce)
{
    auto buffered = std::make_unique<BufferedSink>(fd);
    produce([&](std::span<const std::uint8_t> bytes) { buffered->Write(bytes); });
    buffered->Flush();
}

// What is at the path now, following links.
struct Existing {
    bool present { false };
    struct stat info {};
};

Existing Inspect(const std::string& path)
{
    Existing existing;
    existing.present = ::stat(path.c_str(), &existing.info) == 0;
    if (!existing.present && errno != ENOENT)
        throw WriteFailure { errno };
    return existing;
}

// Whether what is at the path may be replaced. A folder never may; anything at all may not when
// it is to be kept; a read-only file only when asked to be replaced whatever its mode, even
// where the file system would let the user do it.
void CheckReplaceable(const std::string& path, const Existing& old, ExistingFile existing)
{
    if (!old.present)
        return;
    if (S_ISDIR(old.info.st_mode))
        throw WriteFailure { EISDIR };
    if (existing == ExistingFile::kKeep)
        throw WriteFailure { EEXIST };
    if (existing == ExistingFile::kReplace || !S_ISREG(old.info.st_mode))
        return;
    if ((old.info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw WriteFailure { EACCES };
    if (::access(path.c_str(), W_OK) != 0)
        throw WriteFailure { errno };
}

// Writes into what is already there: a device or a pipe, which is never replaced, or as the last
// resort a regular file emptied first.
void WriteInPlace(const std::string& path, bool empty, const std::function<void(const ByteSink&)>& produce)
{
    OpenFile file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | (empty ? O_TRUNC : 0)));
    Produce(file.Descriptor(), produce);
    Sync(file.Descriptor());
    file.Close();
}

// The files a write left behind where every process of it was killed with SIGKILL (any other
// signal is held while names change): the record of a set's naming, which is completed or undone
// (SetRecord), and new files that never got their name. Anything of a write still running is
// locked and left alone.
class Recovery {
public:
    static void Folder(const std::string& folder)
    {
        std::vector<std::string> records, temporaries;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string_view name = entry->d_name;
                if (IsRandomName(name, kRecordPrefix))
                    records.emplace_back(name);
                else if (IsRandomName(name, kTemporaryPrefix))
                    temporaries.emplace_back(name);
            }
            ::closedir(dir);
        }
        // The records first: completing a set takes some of the temporaries to their names.
        for (const std::string& name : records)
            if (const int fd = OpenUnlocked(folder + "/" + name, O_RDWR); fd >= 0) {
                (void)Replay(folder + "/" + name, fd);
                ::close(fd);
            }
        for (const std::string& name : temporaries)
            if (const int fd = OpenUnlocked(folder + "/" + name, O_RDONLY); fd >= 0) {
                ::unlink((folder + "/" + name).c_str());
                ::close(fd);
            }
    }

    // Completes the set a record names, or undoes it where none of its files has its name yet,
    // then removes the record. True when the set was completed. The set's child links every new
    // file to its temporary name before it renames any, and renames them in order: while the
    // first file still has its temporary name, no target has been replaced.
    static bool Replay(const std::string& recordPath, int fd)
    {
        const std::vector<std::pair<std::string, std::string>> members = Read(fd);
        const bool begun = !members.empty() && !Present(members.front().first);
        for (const auto& [temporary, target] : members) {
            if (!Present(temporary))
                continue;
            if (begun)
                (void)::rename(temporary.c_str(), target.c_str());
            else
                (void)::unlink(temporary.c_str());
        }
        ::unlink(recordPath.c_str());
        return begun;
    }

private:
    // A regular file at `path`, opened, that no living writer has locked; -1 otherwise.
    static int OpenUnlocked(const std::string& path, int flags)
    {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return -1;
        const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    static bool Present(const std::string& path)
    {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0;
    }

    // The record's pairs of a temporary path and its target, both absolute; none where the
    // record is not one this program wrote in full.
    static std::vector<std::pair<std::string, std::string>> Read(int fd)
    {
        std::string text;
        std::array<char, 4096> buffer {};
        if (::lseek(fd, 0, SEEK_SET) != 0)
            return {};
        for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
            text.append(buffer.data(), static_cast<std::size_t>(got));
        std::vector<std::string> fields;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\0', at);
            if (end == std::string::npos)
                return {};
            fields.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        if (fields.size() < 2 || fields.front() != kRecordHeader || fields.back() != "end" || fields.size() % 2 != 0)
            return {};
        std::vector<std::pair<std::string, std::string>> members;
        for (std::size_t i = 1; i + 1 < fields.size(); i += 2) {
            if (!fields[i].starts_with('/') || !fields[i + 1].starts_with('/'))
                return {};
            members.emplace_back(fields[i], fields[i + 1]);
        }
        return members;
    }
};

// The record of a set being named, in each folder the set writes into: each file's temporary and
// target path, so that a naming cut short by SIGKILL can be completed (or, before it has begun,
// undone) by this process, or where it died too, by the next write into any of those folders
// (replaying a record a second time changes nothing). It is locked while the set's writer lives,
// written in full and flushed before any name changes, and removed by the naming child once
// every file has its name.
class SetRecord {
public:
    SetRecord(const std::string& folder, const std::vector<SetMember>& members)
    {
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_path = folder + "/" + std::string(kRecordPrefix) + RandomLetters();
            m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (m_fd < 0 && errno != EEXIST)
                throw WriteFailure { errno };
        }
        if (m_fd < 0)
            throw WriteFailure { EEXIST };
        LockForLife(m_fd);
        std::string text(kRecordHeader);
        text += '\0';
        for (const SetMember& member : members)
            text += member.temporary + '\0' + member.target + '\0';
        text += "end";
        text += '\0';
        try {
            WriteAll(m_fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            Sync(m_fd);
        } catch (...) {
            Remove();
            throw;
        }
    }
    ~SetRecord()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SetRecord(const SetRecord&) = delete;
    SetRecord& operator=(const SetRecord&) = delete;

    [[nodiscard]] const std::string& Path() const { return m_path; }
    // After a naming child killed half-way: true when the set is now complete.
    bool Replay() { return Recovery::Replay(m_path, m_fd); }
    void Remove() { ::unlink(m_path.c_str()); }

private:
    std::string m_path;
    int m_fd { -1 };
};

// The folder of `path` as an absolute path without links, and the file's name in it: the one
// name of a file that may not exist yet, whichever way it was named.
std::string AbsolutePath(const std::string& path)
{
    std::array<char, PATH_MAX> folder {};
    if (!::realpath(FolderOf(path).c_str(), folder.data()))
        throw WriteFailure { errno };
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string base(folder.data());
    return base == "/" ? "/" + name : base + "/" + name;
}

void Write(const std::string& path, const std::function<void(const ByteSink&)>& produce, ExistingFile existing)
{
    // A device or pipe is written through the path as given: links such as /dev/stdout lead to
    // it only through the kernel's own kind of link, which names no file to follow.
    const Existing reached = Inspect(path);
    CheckReplaceable(path, reached, existing);
    if (reached.present && !S_ISREG(reached.info.st_mode)) {
        WriteInPlace(path, false, produce);
        return;
    }
    const std::string target = FollowLinks(path);
    const Existing old = Inspect(target);
    CheckReplaceable(target, old, existing);
    RecoverInterruptedWrites(FolderOf(target));
    std::unique_ptr<NewFile> file;
    try {
        file = std::make_unique<NewFile>(FolderOf(target));
    } catch (const WriteFailure& failure) {
        // A folder the user may not create files in, holding a file the user may write: where
        // asked to, the file is written where it is, not atomically, as the designed save did.
        const bool denied = failure.errnum == EACCES || failure.errnum == EPERM;
        if (denied && old.present && existing == ExistingFile::kReplaceWritableOrRewrite) {
            WriteInPlace(target, true, produce);
            return;
        }
        throw;
    }
    if (old.present)
        file->TakeOwnershipOf(old.info);
    Produce(file->Descriptor(), produce);
    file->CommitAs(target, existing);
}

// A failure of one file of a set.
struct SetFailure {
    std::size_t index;
    int errnum;
};

struct SameFiles {
    std::size_t first, second;
};

// Where each file of a set goes, checked before anything is written, so that a folder or a
// read-only file in the way of the last one fails the set before its first file is written, and
// two names of one file fail it too.
struct SetTarget {
    std::string path; // absolute, links followed
    Existing old;
};

std::vector<SetTarget> CheckSetTargets(std::span<const FileContent> files)
{
    std::vector<SetTarget> targets;
    for (std::size_t i = 0; i < files.size(); ++i) {
        try {
            const Existing reached = Inspect(files[i].path);
            CheckReplaceable(files[i].path, reached, ExistingFile::kReplaceWritable);
            if (reached.present && !S_ISREG(reached.info.st_mode))
                throw WriteFailure { kNotRegularFileError }; // a set is of files, replaced whole
            std::string target = AbsolutePath(FollowLinks(files[i].path));
            const Existing old = Inspect(target);
            CheckReplaceable(target, old, ExistingFile::kReplaceWritable);
            for (std::size_t j = 0; j < targets.size(); ++j) {
                const bool sameFile = targets[j].old.present && old.present
                    && targets[j].old.info.st_dev == old.info.st_dev && targets[j].old.info.st_ino == old.info.st_ino;
                if (targets[j].path == target || sameFile)
                    throw SameFiles { j, i };
            }
            targets.push_back({ std::move(target), old });
        } catch (const WriteFailure& failure) {
            throw SetFailure { i, failure.errnum };
        }
    }
    return targets;
}

void WriteSet(std::span<const FileContent> files)
{
    const std::vector<SetTarget> targets = CheckSetTargets(files);
    for (const SetTarget& target : targets)
        RecoverInterruptedWrites(FolderOf(target.path));
    std::vector<std::unique_ptr<NewFile>> news;
    std::vector<SetMember> members;
    for (std::size_t i = 0; i < files.size(); ++i) {
        try {
            const auto& [target, old] = targets[i];
            auto file = std::make_unique<NewFile>(FolderOf(target));
            if (old.present)
                file->TakeOwnershipOf(old.info);
            Produce(file->Descriptor(), files[i].produce);
            Sync(file->Descriptor());
            const std::string named = file->NamedPath();
            members.push_back({ named.empty() ? SelfPath(file->Descriptor()) : std::string(),
                                named.empty() ? file->TemporaryPath() : named, target, file->Descriptor() });
            news.push_back(std::move(file));
        } catch (const WriteFailure& failure) {
            throw SetFailure { i, failure.errnum };
        }
    }
    std::vector<std::unique_ptr<SetRecord>> records;
    std::vector<const char*> recordPaths;
    for (std::size_t i = files.size(); i-- > 0;) {
        const std::string folder = FolderOf(targets[i].path);
        if (std::ranges::any_of(records, [&](const auto& record) { return FolderOf(record->Path()) == folder; }))
            continue;
        try {
            records.push_back(std::make_unique<SetRecord>(folder, members));
        } catch (const WriteFailure& failure) {
            for (const auto& record : records)
                record->Remove();
            throw SetFailure { i, failure.errnum };
        }
        recordPaths.push_back(records.back()->Path().c_str());
    }
    std::size_t failed = 0, renamed = 0;
    bool killed = false;
    const int failure = CommitSet(members, recordPaths, failed, renamed, killed);
    // A child killed half-way leaves the records: the set is completed from one here.
    if (killed) {
        renamed = records.front()->Replay() ? files.size() : 0;
        for (const auto& record : records)
            record->Remove();
    } else if (failure != 0) {
        for (const auto& record : records)
            record->Remove(); // the child could not name every file, and has said which
    }
    for (std::size_t i = 0; i < renamed; ++i)
        news[i]->Committed();
    if (killed && renamed == files.size())
        return;
    if (failure != 0)
        throw SetFailure { killed ? files.size() - 1 : failed, failure };
}

} // namespace

void WriteFilesAtomically(std::span<const FileContent> files)
{
    try {
        WriteSet(files);
    } catch (const SameFiles& same) {
        throw SameFileError(files[same.first].path, files[same.second].path);
    } catch (const SetFailure& failure) {
        throw FileCreateError(files[failure.index].path, failure.errnum);
    } catch (const std::bad_alloc&) {
        throw FileCreateError(files.back().path, ENOMEM);
    }
}

void WriteToDescriptor(int fd, const std::string& name, const std::function<void(const ByteSink&)>& produce)
{
    try {
        Produce(fd, produce);
    } catch (const WriteFailure& failure) {
        throw FileCreateError(name, failure.errnum);
    }
}

void WriteFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                         ExistingFile existing)
{
    try {
        Write(path, produce, existing);
    } catch (const WriteFailure& failure) {
        throw FileCreateError(path, failure.errnum);
    } catch (const std::bad_alloc&) {
        throw FileCreateError(path, ENOMEM);
    }
}

void RecoverInterruptedWrites(const std::string& folder) { Recovery::Folder(folder); }

void StopSetNamingAfterRenames(int renames) { g_stopAfterRenames = renames; }

void RequireRegularFileOrNothing(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        throw FileCreateError(path, kNotRegularFileError);
}

} // namespace orvane
