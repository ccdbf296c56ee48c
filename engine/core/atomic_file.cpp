#include "core/atomic_file.h"

#include "core/error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <random>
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

// A short name no one can guess, so no one can take it first: ".orvane-" and 12 random letters,
// whatever the length of the target's name.
std::string RandomName()
{
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator { std::random_device {}() };
    std::uniform_int_distribution<std::size_t> letter(0, kLetters.size() - 1);
    std::string name = ".orvane-";
    for (int i = 0; i < 12; ++i)
        name += kLetters[letter(generator)];
    return name;
}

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
// microseconds). So they run in a child that shares this process's memory (vfork) and does
// nothing but these calls: once started, it finishes both, whatever becomes of its parent.
int LinkAndRename(int fd, const std::string& temporary, const std::string& target)
{
    const std::string self = SelfPath(fd);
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
        , m_file(OpenFirst(folder, m_name))
    {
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
    static OpenFile OpenFirst(const std::string& folder, std::string& name)
    {
        if (const int fd = OpenUnnamed(folder); fd >= 0 || errno != EOPNOTSUPP)
            return OpenFile(fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = RandomName();
            const int fd = ::open((folder + "/" + candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0 || errno != EEXIST) {
                if (fd >= 0)
                    name = std::move(candidate);
                return OpenFile(fd);
            }
        }
        throw WriteFailure { EEXIST };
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
int CommitSet(std::vector<SetMember>& members, std::size_t& failed, std::size_t& renamed)
{
    volatile std::size_t failedAt = 0;
    volatile std::size_t renamedCount = 0;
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
            for (; done < members.size(); ++done)
                if (::rename(members[done].temporary.c_str(), members[done].target.c_str()) != 0)
                    break;
        const int failure = linked < members.size() || done < members.size() ? errno : 0;
        for (std::size_t i = done; i < std::min(linked, members.size()); ++i)
            if (!members[i].self.empty())
                ::unlink(members[i].temporary.c_str());
        failedAt = linked < members.size() ? linked : done;
        renamedCount = done;
        ::_exit(failure);
    }
    const int status = ExitStatusOf(child);
    failed = failedAt;
    renamed = renamedCount;
    return status;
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
    std::unique_ptr<NewFile> file;
    try {
        file = std::make_unique<NewFile>(FolderOf(target));
    } catch (const WriteFailure& failure) {
        // A folder the user may not create files in, holding a file the user may write: the file
        // is written where it is, not atomically, as it always was.
        const bool denied = failure.errnum == EACCES || failure.errnum == EPERM;
        if (denied && old.present && existing != ExistingFile::kKeep) {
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

void WriteSet(std::span<const FileContent> files)
{
    std::vector<std::unique_ptr<NewFile>> news;
    std::vector<SetMember> members;
    // Every target is checked before anything is written, so that a folder or a read-only file
    // in the way of the last one fails the set before its first file is written.
    std::vector<std::pair<std::string, Existing>> targets;
    for (std::size_t i = 0; i < files.size(); ++i) {
        try {
            const Existing reached = Inspect(files[i].path);
            CheckReplaceable(files[i].path, reached, ExistingFile::kReplaceWritable);
            if (reached.present && !S_ISREG(reached.info.st_mode))
                throw WriteFailure { EINVAL }; // a set is of files; devices are refused by the caller
            std::string target = FollowLinks(files[i].path);
            const Existing old = Inspect(target);
            CheckReplaceable(target, old, ExistingFile::kReplaceWritable);
            targets.emplace_back(std::move(target), old);
        } catch (const WriteFailure& failure) {
            throw SetFailure { i, failure.errnum };
        }
    }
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
    std::size_t failed = 0, renamed = 0;
    const int failure = CommitSet(members, failed, renamed);
    for (std::size_t i = 0; i < renamed; ++i)
        news[i]->Committed();
    if (failure != 0)
        throw SetFailure { failed, failure };
}

} // namespace

void WriteFilesAtomically(std::span<const FileContent> files)
{
    try {
        WriteSet(files);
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

} // namespace orvane
