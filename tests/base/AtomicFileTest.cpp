#include "AtomicFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/log.h>

namespace {

// ---- A table of system calls in which one chosen step fails.

enum class Step { None, Create, Write, Flush, Fsync, Rename };
Step failing = Step::None;
int failure = 0; // the errno the failing step reports

int CreateTemp(char* pattern)
{
    if (failing == Step::Create) {
        errno = failure;
        return -1;
    }
    return SystemAtomicFileCalls().createTemp(pattern);
}

std::size_t Write(const void* data, std::size_t size, std::size_t count, std::FILE* file)
{
    if (failing == Step::Write) {
        // Half of it reaches the file before the disk is full.
        const std::size_t written = SystemAtomicFileCalls().write(data, size, count / 2, file);
        errno = failure;
        return written;
    }
    return SystemAtomicFileCalls().write(data, size, count, file);
}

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

int Rename(const char* from, const char* to)
{
    if (failing == Step::Rename) {
        errno = failure;
        return -1;
    }
    return SystemAtomicFileCalls().rename(from, to);
}

const AtomicFileCalls faultyCalls = {CreateTemp, Write, Flush, Fsync, Rename};

std::vector<wxString> FolderNames(const wxString& folder)
{
    std::vector<wxString> names;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN | wxDIR_DIRS); more;
         more = dir.GetNext(&name))
        names.push_back(name);
    return names;
}

mode_t ModeOf(const wxString& path)
{
    struct stat info {};
    return ::stat(path.utf8_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous); }

private:
    mode_t previous;
};

// Each step of the replacement failing in turn: the old file stays whole, nothing else is
// left in the folder, and the caller hears the system's reason.
TEST(AtomicFileTest, AFailureAtAnyStepKeepsTheOldFileAndSaysWhy)
{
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
        failing = Step::None;
        EXPECT_EQ(reason, wxSysErrorMsgStr(c.error));
        EXPECT_EQ(ReadTextFile(path).value_or(""), old);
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
            ASSERT_EQ(::chmod(target.utf8_str(), 0640), 0);
        }
        const wxString link = dir / "presets/Rain.hwp";
        const wxString linkText = c.absolute ? dir / c.linkText : wxString(c.linkText);
        ASSERT_EQ(::symlink(linkText.utf8_str(), link.utf8_str()), 0);

        ASSERT_TRUE(WriteFileAtomically(link, "new"));
        struct stat info {};
        ASSERT_EQ(::lstat(link.utf8_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(ReadTextFile(target).value_or(""), "new");
        if (c.targetExists) {
            EXPECT_EQ(ModeOf(target), 0640u);
        }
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
    ASSERT_EQ(::chmod(dir.Path().utf8_str(), 0777), 0);
    const wxString locked = dir / "Locked.hwp";
    const wxString writable = dir / "Writable.hwp";
    ASSERT_TRUE(WriteTextFile(locked, "old") && WriteTextFile(writable, "old"));
    ASSERT_EQ(::chmod(locked.utf8_str(), 0444), 0);
    ASSERT_EQ(::chmod(writable.utf8_str(), 0666), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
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
    ASSERT_EQ(::symlink("b", (dir / "a").utf8_str()), 0);
    ASSERT_EQ(::symlink("a", (dir / "b").utf8_str()), 0);
    wxString reason;
    EXPECT_FALSE(WriteFileAtomically(dir / "a", "x", &reason));
    EXPECT_EQ(reason, wxSysErrorMsgStr(ELOOP));
}

} // namespace
