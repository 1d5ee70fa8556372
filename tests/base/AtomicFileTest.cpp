/*
 * Saves, cleans up and reads real files in scratch folders, then checks contents, modes, links and
 * leftover names on disk. To break a save at a chosen point, a test sets two shared variables and
 * passes WriteFileAtomically a table of calls that forwards to the system's table except at that
 * step. The variables must be reset before the table is used for a save that should succeed. The
 * permission test forks, because it has to give up root, and gets its result back as an exit
 * status.
 */
#include "AtomicFile.h"
#include "RegularFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <utime.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/log.h>

namespace {

// ---- A table of system calls in which one chosen step fails.

enum class Step { None, Create, Write, Flush, Fsync, Rename };
// The five functions below are plain functions with no state of their own, so the chosen step
// lives here. While it is None they pass every call on unchanged.
Step failing = Step::None;
int failure = 0; // the errno the failing step reports

// Fails before the real call is made, so no temporary file comes into being.
int CreateTemp(char* pattern)
{
    if (failing == Step::Create) {
        errno = failure;
        return -1;
    }
    return SystemAtomicFileCalls().createTemp(pattern);
}

// A short count is how fwrite-style calls report failure. With size 1 and count 3, one byte goes
// out and 1 is returned, so a caller that ignored the count would go on with a truncated file.
std::size_t Write(const void* data, std::size_t size, std::size_t count, std::FILE* file)
{
    if (failing == Step::Write) {
        // Half of it reaches the file before the disk is full.
        const std::size_t written = SystemAtomicFileCalls().write(data, size, count / 2, file);
        // Set after the real write, which may change errno itself.
        errno = failure;
        return written;
    }
    return SystemAtomicFileCalls().write(data, size, count, file);
}

// The real flush is skipped, so bytes may still sit in the stream's buffer when the caller hears
// EOF.
int Flush(std::FILE* file)
{
    if (failing == Step::Flush) {
        errno = failure;
        return EOF;
    }
    return SystemAtomicFileCalls().flush(file);
}

int Fsync(int fd)
{
    if (failing == Step::Fsync) {
        errno = failure;
        return -1;
    }
    return SystemAtomicFileCalls().fsync(fd);
}

// The temporary file still has its own name when this fails, so the caller has to remove it for
// the folder check to pass.
int Rename(const char* from, const char* to)
{
    if (failing == Step::Rename) {
        errno = failure;
        return -1;
    }
    return SystemAtomicFileCalls().rename(from, to);
}

// Filled by position: the order here must match the order of the members in AtomicFileCalls.
const AtomicFileCalls faultyCalls = {CreateTemp, Write, Flush, Fsync, Rename};

// Lists one level, subfolders included, in whatever order the system returns. The result is
// unsorted, so an exact comparison is only dependable for a folder with a single entry.
std::vector<wxString> FolderNames(const wxString& folder)
{
    std::vector<wxString> names;
    wxDir dir(folder);
    wxString name;
    // Temporary names start with a dot, so without wxDIR_HIDDEN a leftover would go unnoticed.
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN | wxDIR_DIRS); more;
         more = dir.GetNext(&name))
        names.push_back(name);
    return names;
}

// Follows links and drops the file type bits. A failed stat gives 0, which differs from the modes
// the tests expect, so a missing file shows up as a mismatch.
mode_t ModeOf(const wxString& path)
{
    struct stat info {};
    return ::stat(path.utf8_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class ScopedUmask {
public:
    // umask returns the mask it replaces, so setting and remembering are one call. The mask
    // belongs to the whole process, and the destructor puts it back even when an ASSERT leaves the
    // test early.
    explicit ScopedUmask(mode_t mask) : previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous); }

private:
    mode_t previous;
};

// Each step of the replacement failing in turn: the old file stays whole, nothing else is
// left in the folder, and the caller hears the system's reason.
TEST(AtomicFileTest, AFailureAtAnyStepKeepsTheOldFileAndSaysWhy)
{
    // Each row has a different errno, so a reason taken from another step or a fixed text would
    // not match.
    const struct {
        const char* label;
        Step step;
        int error;
    } cases[] = {
        {"create", Step::Create, EACCES},  {"write", Step::Write, ENOSPC},  {"flush", Step::Flush, EDQUOT},
        {"fsync", Step::Fsync, EIO},       {"rename", Step::Rename, EXDEV},
    };
    const std::string old = "the old preset, longer than the new one";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchFolder dir;
        const wxString path = dir / "Rain.hwp";
        ASSERT_TRUE(WriteTextFile(path, old));
        failing = c.step;
        failure = c.error;
        wxString reason;
        EXPECT_FALSE(WriteFileAtomically(path, "new", &reason, faultyCalls));
        // Reset before the next use of the table; the successful save after the loop depends on
        // it.
        failing = Step::None;
        // The code is passed explicitly, so it does not matter what has happened to errno since
        // the save.
        EXPECT_EQ(reason, wxSysErrorMsgStr(c.error));
        EXPECT_EQ(ReadTextFile(path).value_or(""), old);
        // A temporary file left behind would be a second entry and break the equality.
        EXPECT_EQ(FolderNames(dir.Path()), std::vector<wxString>{wxS("Rain.hwp")});
    }
    // The same table with nothing failing does replace the file.
    ScratchFolder dir;
    ASSERT_TRUE(WriteTextFile(dir / "Rain.hwp", old));
    EXPECT_TRUE(WriteFileAtomically(dir / "Rain.hwp", "new", nullptr, faultyCalls));
    EXPECT_EQ(ReadTextFile(dir / "Rain.hwp").value_or(""), "new");
}

TEST(AtomicFileTest, AMissingFolderIsReportedWithItsReason)
{
    ScratchFolder dir;
    wxString reason;
    EXPECT_FALSE(WriteFileAtomically(dir / "missing/file.txt", "x", &reason));
    EXPECT_EQ(reason, wxSysErrorMsgStr(ENOENT));
}

// A new file gets the mode any newly created file would get; an existing one keeps its own.
TEST(AtomicFileTest, NewFilesFollowTheUmaskAndExistingFilesKeepTheirMode)
{
    // A new file should get 0666 with the umask's bits cleared: 022 gives 0644 and 077 gives 0600.
    // An existing 0664 file stays 0664 even under 077, where a new one would get 0600.
    const struct {
        mode_t umask;
        std::optional<mode_t> existing;
        mode_t expected;
    } cases[] = {
        {022, std::nullopt, 0644}, {077, std::nullopt, 0600}, {002, std::nullopt, 0664},
        {000, std::nullopt, 0666}, {022, 0640, 0640},         {077, 0664, 0664},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "umask " << c.umask << " existing "
                                        << c.existing.value_or(0));
        ScratchFolder dir;
        const wxString path = dir / "file.txt";
        if (c.existing) {
            ASSERT_TRUE(WriteTextFile(path, "old"));
            ASSERT_EQ(::chmod(path.utf8_str(), *c.existing), 0);
        }
        // Declared after the scratch folder, so the old mask is back before the folder object is
        // destroyed.
        ScopedUmask mask(c.umask);
        ASSERT_TRUE(WriteFileAtomically(path, "new"));
        EXPECT_EQ(ModeOf(path), c.expected);
    }
}

// A preset kept elsewhere and linked into the folder stays where it is: the link stays a
// link and the file it leads to gets the new contents.
TEST(AtomicFileTest, ALinkStaysALinkAndItsTargetIsReplaced)
{
    const struct {
        const char* label;
        const char* linkText; // relative to the link's folder unless absolute
        bool absolute;
        bool targetExists;
    } cases[] = {
        {"relative link", "../elsewhere/Rain.hwp", false, true},
        {"absolute link", "elsewhere/Rain.hwp", true, true},
        {"dangling link", "../elsewhere/Rain.hwp", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchFolder dir;
        ASSERT_TRUE(wxMkdir(dir / "presets") && wxMkdir(dir / "elsewhere"));
        const wxString target = dir / "elsewhere/Rain.hwp";
        if (c.targetExists) {
            ASSERT_TRUE(WriteTextFile(target, "old"));
            // Under a common umask of 022 a new file would get 0644, so finding 0640 afterwards
            // shows that the mode was carried over from the old target.
            ASSERT_EQ(::chmod(target.utf8_str(), 0640), 0);
        }
        const wxString link = dir / "presets/Rain.hwp";
        const wxString linkText = c.absolute ? dir / c.linkText : wxString(c.linkText);
        ASSERT_EQ(::symlink(linkText.utf8_str(), link.utf8_str()), 0);

        ASSERT_TRUE(WriteFileAtomically(link, "new"));
        // lstat describes the link itself; stat would follow it and could not show that it is
        // still a link.
        struct stat info {};
        ASSERT_EQ(::lstat(link.utf8_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(ReadTextFile(target).value_or(""), "new");
        if (c.targetExists) {
            EXPECT_EQ(ModeOf(target), 0640u);
        }
        // Both folders are checked, since a leftover could be beside the link or beside its
        // target.
        EXPECT_EQ(FolderNames(dir / "presets"), std::vector<wxString>{wxS("Rain.hwp")});
        EXPECT_EQ(FolderNames(dir / "elsewhere"), std::vector<wxString>{wxS("Rain.hwp")});
    }
}

// A write-protected file stays as it is, as a plain open for writing would leave it,
// while a writable one in the same folder is replaced. Root may write anything, so the
// writes run in a child process as an ordinary user.
TEST(AtomicFileTest, AFileTheUserMayNotWriteIsLeftAlone)
{
    ScratchFolder dir;
    // The child's user needs write access to the folder to create and rename files there. Without
    // it the writable file would be refused too.
    ASSERT_EQ(::chmod(dir.Path().utf8_str(), 0777), 0);
    const wxString locked = dir / "Locked.hwp";
    const wxString writable = dir / "Writable.hwp";
    ASSERT_TRUE(WriteTextFile(locked, "old") && WriteTextFile(writable, "old"));
    // Renaming over a file needs permission on the folder, not on the file, so this mode alone
    // would not stop a replacement. The refusal has to come from looking at the file itself.
    ASSERT_EQ(::chmod(locked.utf8_str(), 0444), 0);
    ASSERT_EQ(::chmod(writable.utf8_str(), 0666), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on each path, so it neither destroys its copy of the scratch
    // folder object nor returns into the test runner. A failed check there would be lost with the
    // process, hence the exit codes.
    if (child == 0) {
        // Only a root run has to change user, and doing so in the child leaves the parent's rights
        // intact. Code 9 means the change failed and nothing was tested.
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            ::_exit(9);
        wxString reason;
        if (WriteFileAtomically(locked, "new", &reason))
            ::_exit(1);
        if (reason != wxSysErrorMsgStr(EACCES))
            ::_exit(2);
        ::_exit(WriteFileAtomically(writable, "new") ? 0 : 3);
    }
    int status = 0;
    // Waits until both writes are finished before the files are read below.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the protected file was replaced, 2: another reason, 3: the writable file was refused";
    EXPECT_EQ(ReadTextFile(locked).value_or(""), "old");
    EXPECT_EQ(ReadTextFile(writable).value_or(""), "new");
}

TEST(AtomicFileTest, ALinkLoopIsRefused)
{
    ScratchFolder dir;
    // A link's text is not checked when it is made, so this one may name b before b exists.
    // Following either link then leads round to the other without end.
    ASSERT_EQ(::symlink("b", (dir / "a").utf8_str()), 0);
    ASSERT_EQ(::symlink("a", (dir / "b").utf8_str()), 0);
    wxString reason;
    EXPECT_FALSE(WriteFileAtomically(dir / "a", "x", &reason));
    EXPECT_EQ(reason, wxSysErrorMsgStr(ELOOP));
}

// What stands at the end of a save's path, made in the test folder. A device node needs
// the right to make one (root in the test run); without it that row is skipped.
struct TargetKind {
    const char* label;
    std::function<bool(const wxString& path)> make;  // false: cannot be made here
    bool replaced;                                    // a save goes through
};

const std::vector<TargetKind>& TargetKinds()
{
    // The second row makes nothing and reports success, so the save finds an empty path and has to
    // create the file.
    static const std::vector<TargetKind> kinds = {
        {"a regular file", [](const wxString& p) { return WriteTextFile(p, "old"); }, true},
        {"nothing", [](const wxString&) { return true; }, true},
        {"a FIFO", [](const wxString& p) { return ::mkfifo(p.utf8_str(), 0600) == 0; }, false},
        {"a device node", [](const wxString& p) { return ::mknod(p.utf8_str(), S_IFCHR | 0600, makedev(1, 5)) == 0; },
         false},
        {"a folder", [](const wxString& p) { return wxMkdir(p, 0700); }, false},
    };
    return kinds;
}

// The kind and identity of what is at a path, to see that a refused save left it alone.
std::string Identity(const wxString& path)
{
    struct stat info {};
    if (::lstat(path.utf8_str(), &info) != 0)
        return "nothing";
    // The inode number changes when another file is renamed over the path, even one of the same
    // type and mode. The last number tells device nodes apart.
    return std::to_string(info.st_mode) + "/" + std::to_string(info.st_ino) + "/" + std::to_string(info.st_rdev);
}

TEST(AtomicFileTest, OnlyAFileOrNothingIsReplacedDirectlyOrThroughALink)
{
    for (const TargetKind& kind : TargetKinds()) {
        for (const bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(kind.label) + (throughLink ? " behind a link" : ""));
            ScratchFolder dir;
            const wxString thing = dir / "thing";
            if (!kind.make(thing)) {
                GTEST_LOG_(INFO) << kind.label << " cannot be made here; row skipped";
                continue;
            }
            // Through a link the save is given Rain.hwp, while the checks look at the thing it
            // leads to.
            const wxString saved = throughLink ? dir / "Rain.hwp" : thing;
            if (throughLink) {
                ASSERT_EQ(::symlink("thing", saved.utf8_str()), 0);
            }
            const std::string before = Identity(thing);
            wxString reason;
            EXPECT_EQ(WriteFileAtomically(saved, "new", &reason), kind.replaced) << reason;
            if (kind.replaced) {
                EXPECT_EQ(ReadTextFile(thing).value_or(""), "new");
            } else {
                EXPECT_EQ(Identity(thing), before) << "left as it was";
                // Behind a link this is the resolved path, not the one the save was given.
                EXPECT_TRUE(reason.Contains(thing)) << "the reason names it: " << reason;
            }
            if (throughLink) {
                struct stat info {};
                EXPECT_TRUE(::lstat(saved.utf8_str(), &info) == 0 && S_ISLNK(info.st_mode)) << "the link stays";
            }
            // No temporary file is left, whatever happened.
            for (const wxString& name : FolderNames(dir.Path()))
                EXPECT_FALSE(name.StartsWith(wxS(".hushwell-"))) << name;
        }
    }
}

TEST(AtomicFileTest, OnlyStaleTemporaryFilesOfOursAreRemoved)
{
    ScratchFolder dir;
    const auto age = [&dir](const char* name, int seconds) {
        const time_t then = ::time(nullptr) - seconds;
        const struct timespec times[2] = {{then, 0}, {then, 0}};
        // Without AT_SYMLINK_NOFOLLOW the call would try to age the link's target, and /nowhere is
        // not expected to exist.
        return ::utimensat(AT_FDCWD, (dir / name).utf8_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
    };
    struct Case {
        const char* name;
        bool link;
        int ageSeconds;
        bool removed;
    };
    // Name, kind and age must all fit before an entry is removed. The ages place the limit
    // somewhere between 5 and 3600 seconds without fixing it.
    const Case cases[] = {
        {".hushwell-a1B2c3", false, 3600, true},        // an interrupted save
        {".hushwell-link-77-0", true, 3600, true},      // an interrupted shortcut
        {".hushwell-Z9y8X7", false, 5, false},          // a save under way
        {".hushwell-toolong1", false, 3600, false},     // not a name we make
        {".hushwell-link-77-1", false, 3600, false},    // a file where a link would be ours
        {".hushwell-q1w2e3", true, 3600, false},        // a link where a file would be ours
        {"Rain.hwp", false, 3600, false},
    };
    for (const Case& c : cases) {
        if (c.link) {
            ASSERT_EQ(::symlink("/nowhere", (dir / c.name).utf8_str()), 0);
        } else {
            ASSERT_TRUE(WriteTextFile(dir / c.name, "x"));
        }
        // Done after creation, which stamps the entry with the current time.
        ASSERT_TRUE(age(c.name, c.ageSeconds)) << c.name;
    }
    // Matches the rows marked as removed, so it changes with the table.
    EXPECT_EQ(RemoveStaleTemporaryFiles(dir.Path()), 2);
    for (const Case& c : cases) {
        struct stat info {};
        // stat would also fail for a surviving link to /nowhere and make it look removed.
        EXPECT_EQ(::lstat((dir / c.name).utf8_str(), &info) != 0, c.removed) << c.name;
    }
}

TEST(RegularFileTest, OnlyARegularFileOfASaneSizeIsRead)
{
    // The limit is inclusive: 1024 bytes are read, 1025 are too large. Being constexpr, it can be
    // used in the lambdas below without a capture.
    constexpr std::size_t limit = 1024;
    struct Case {
        const char* label;
        std::function<bool(const wxString& path)> make;
        FileReadResult expected;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"a small file", [](const wxString& p) { return WriteTextFile(p, "hello"); }, FileReadResult::Read, 5},
        {"an empty file", [](const wxString& p) { return WriteTextFile(p, ""); }, FileReadResult::Read, 0},
        {"exactly the limit", [](const wxString& p) { return WriteTextFile(p, std::string(limit, 'x')); },
         FileReadResult::Read, limit},
        {"one byte over", [](const wxString& p) { return WriteTextFile(p, std::string(limit + 1, 'x')); },
         FileReadResult::TooLarge, 0},
        {"4 GiB, sparse", [](const wxString& p) {
             // Extends the empty file with a hole, so hardly any disk space is used. The size is 2
             // to the power 32, which cut to 32 bits would be 0 and pass as an empty file; the LL
             // keeps the shift itself from overflowing an int.
             return WriteTextFile(p, "") && ::truncate(p.utf8_str(), 4LL << 30) == 0;
         }, FileReadResult::TooLarge, 0},
        {"nothing", [](const wxString&) { return true; }, FileReadResult::Missing, 0},
        {"a folder", [](const wxString& p) { return wxMkdir(p, 0700); }, FileReadResult::NotRegular, 0},
        {"a FIFO nobody writes", [](const wxString& p) { return ::mkfifo(p.utf8_str(), 0600) == 0; },
         FileReadResult::NotRegular, 0},
        {"a link to /dev/zero", [](const wxString& p) { return ::symlink("/dev/zero", p.utf8_str()) == 0; },
         FileReadResult::NotRegular, 0},
        {"a link to a small file", [](const wxString& p) {
             // A link is judged by what it leads to: this one reaches the 6 bytes of a regular
             // file, while the one above reaches a device and is refused.
             return WriteTextFile(p + wxS(".real"), "linked") && ::symlink((p + wxS(".real")).utf8_str(), p.utf8_str()) == 0;
         }, FileReadResult::Read, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchFolder dir;
        const wxString path = dir / "Hushwell.conf";
        ASSERT_TRUE(c.make(path));
        // Rows that expect 0 bytes would show size 5 if the buffer were not emptied.
        std::string bytes = "stale";
        wxString why;
        EXPECT_EQ(ReadRegularFile(path, limit, bytes, &why), c.expected) << why;
        EXPECT_EQ(bytes.size(), c.bytes);
        if (c.expected != FileReadResult::Read) {
            // The reason starts with the path that was asked for, even when that path is a link.
            EXPECT_TRUE(why.StartsWith(path)) << why;
        }
    }
}

} // namespace
