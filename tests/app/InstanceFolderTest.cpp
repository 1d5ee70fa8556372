// The folder of the single-instance lock and the toggle socket: where it is, how it is
// kept private, and the lock taken, refused while held, and taken over from a process
// that died.

#include "InstanceFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/snglinst.h>

#include <functional>
#include <optional>
#include <string>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Uses lstat so that a link is reported as itself, not as its target. The mask drops the file type
// and keeps the permission, setuid, setgid and sticky bits. A path that cannot be examined gives
// 0, which matches neither mode the tests expect.
mode_t ModeOf(const wxString& path)
{
    struct stat info {};
    return lstat(path.utf8_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(InstanceFolderTest, LocatedInTheRuntimeFolderElseUnderTheUserDataFolder)
{
    struct Case {
        std::optional<const char*> runtime;
        const char* expected;
    };
    const Case cases[] = {
        {"/run/user/1000", "/run/user/1000/Hushwell"},
        {"/run/user/1000/", "/run/user/1000/Hushwell"},
        {std::nullopt, "/data/Hushwell/run"},
        {"relative/run", "/data/Hushwell/run"},  // not absolute: ignored
    };
    // Fixed for every row, so the fallback path does not depend on the environment the tests are
    // started in.
    ScopedEnv data(wxS("XDG_DATA_HOME"), wxString("/data"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtime.value_or("(unset)"));
        std::optional<wxString> runtime;
        if (c.runtime)
            runtime = wxString::FromUTF8(*c.runtime);
        ScopedEnv env(wxS("XDG_RUNTIME_DIR"), runtime);
        EXPECT_EQ(CInstanceFolder::Locate(), wxString::FromUTF8(c.expected));
    }
}

TEST(InstanceFolderTest, SocketPathMustFitAUnixAddress)
{
    // The socket is "<folder>/Hushwell.socket": 16 bytes after the folder.
    EXPECT_TRUE(CInstanceFolder("/" + wxString('a', 82)).SocketPathFits());   // 99 bytes
    // One byte over the limit: the slash, 83 letters and the 16 bytes of the socket name make 100.
    // The next check has only 59 characters, but its 42 letters take 84 bytes in UTF-8, for 101 in
    // all.
    EXPECT_FALSE(CInstanceFolder("/" + wxString('a', 83)).SocketPathFits());  // 100 bytes
    // Bytes, not characters: two-byte letters count twice.
    EXPECT_FALSE(CInstanceFolder("/" + wxString(wxUniChar(0xE9), 42)).SocketPathFits());
}

TEST(InstanceFolderTest, PrepareMakesTheFolderPrivateAndRealWhateverStoodThere)
{
    struct Case {
        const char* what;
        std::function<void(const wxString& scratch, const wxString& folder)> arrange;
    };
    const Case cases[] = {
        {"missing, with a missing parent", [](const wxString&, const wxString&) {}},
        {"open to others", [](const wxString&, const wxString& folder) {
             // The umask may cut the mode given to Mkdir, so chmod then sets exactly 0755, which
             // Prepare has to tighten to 0700.
             wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
             chmod(folder.utf8_str(), 0755);
         }},
        {"a link to a private folder", [](const wxString& scratch, const wxString& folder) {
             wxFileName::Mkdir(folder.BeforeLast('/'), 0700, wxPATH_MKDIR_FULL);
             symlink((scratch + wxS("/elsewhere")).utf8_str(), folder.utf8_str());
         }},
        {"a dangling link", [](const wxString& scratch, const wxString& folder) {
             wxFileName::Mkdir(folder.BeforeLast('/'), 0700, wxPATH_MKDIR_FULL);
             // The target is never created. mkdir fails on a name that a link occupies, even a
             // dangling one, so the link itself has to go before a folder can stand there.
             symlink((scratch + wxS("/nowhere")).utf8_str(), folder.utf8_str());
         }},
        {"a file", [](const wxString&, const wxString& folder) {
             wxFileName::Mkdir(folder.BeforeLast('/'), 0700, wxPATH_MKDIR_FULL);
             WriteTextFile(folder, "not a folder");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        // Its mode differs from the 0700 that Prepare sets, so a chmod that followed the link
        // would show in the check of this folder below.
        ASSERT_TRUE(wxMkdir(scratch / wxS("elsewhere"), 0755));
        const wxString path = scratch / wxS("parent/Hushwell");
        c.arrange(scratch.Path(), path);
        CInstanceFolder folder(path);
        wxString why;
        EXPECT_TRUE(folder.Prepare(&why)) << why;
        EXPECT_TRUE(folder.Exists()) << "a real folder, not a link";
        EXPECT_EQ(ModeOf(path), 0700u);
        EXPECT_EQ(ModeOf(scratch / wxS("elsewhere")), 0755u) << "what a link named is left alone";
        // And the lock works in it.
        auto checker = folder.CreateChecker(&why);
        // Fatal because the checker is dereferenced next; a null one signals failure, with the
        // reason in `why`.
        ASSERT_TRUE(checker) << why;
        EXPECT_FALSE(checker->IsAnotherRunning());
    }
}

// The debris is put in place after Prepare has succeeded, so clearing it falls to CreateChecker.
// The lock's name is "Hushwell" inside the folder.
TEST(InstanceFolderTest, DebrisAtTheLockNameIsClearedAndTheLockTaken)
{
    struct Case {
        const char* what;
        std::function<void(const wxString& lock, const wxString& elsewhere)> arrange;
    };
    const Case cases[] = {
        {"a link to a file elsewhere", [](const wxString& lock, const wxString& elsewhere) {
             symlink(elsewhere.utf8_str(), lock.utf8_str());
         }},
        {"a dangling link", [](const wxString& lock, const wxString& elsewhere) {
             // Creating a file through a dangling link would normally make it at the link's
             // target, leaving the lock outside the private folder.
             symlink((elsewhere + wxS(".gone")).utf8_str(), lock.utf8_str());
         }},
        {"an empty folder", [](const wxString& lock, const wxString&) { wxMkdir(lock, 0700); }},
        {"a FIFO", [](const wxString& lock, const wxString&) { mkfifo(lock.utf8_str(), 0600); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const wxString elsewhere = scratch / wxS("precious");
        WriteTextFile(elsewhere, "keep me");
        CInstanceFolder folder(scratch / wxS("run"));
        wxString why;
        ASSERT_TRUE(folder.Prepare(&why)) << why;
        c.arrange(folder.Path() + wxS("/Hushwell"), elsewhere);
        auto checker = folder.CreateChecker(&why);
        ASSERT_TRUE(checker) << why;
        EXPECT_FALSE(checker->IsAnotherRunning());
        // A lock written through the link would have replaced this text with its own.
        EXPECT_EQ(ReadTextFile(elsewhere), "keep me");
    }
}

TEST(InstanceFolderTest, AnotherUsersFolderIsRefused)
{
    // Only root can give a folder to another user. Since permission bits do not stop root either,
    // the refusal has to come from the owner; the mode is already the wanted 0700.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder away";
    ScratchFolder scratch;
    const wxString path = scratch / wxS("Hushwell");
    ASSERT_TRUE(wxMkdir(path, 0700));
    ASSERT_EQ(chown(path.utf8_str(), 65534, 65534), 0);
    wxString why;
    EXPECT_FALSE(CInstanceFolder(path).Prepare(&why));
    EXPECT_TRUE(why.Contains(wxS("another user"))) << why;
}

// A child process that takes the lock and keeps it until it is killed.
class LockHolder {
public:
    // Returns only after the child has tried for the lock and reported over the pipe, so `holds`
    // is settled and callers need no sleep. If the pipe cannot be made, no child is started and
    // `holds` stays false.
    explicit LockHolder(const wxString& path)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            auto checker = CInstanceFolder(path).CreateChecker(nullptr);
            // A null checker and a lock held elsewhere both report 'n'.
            const char held = checker && !checker->IsAnotherRunning() ? 'y' : 'n';
            (void)!write(ready[1], &held, 1);
            // The checker is still in scope here, so the lock stays held while the child waits.
            // _exit keeps the child from ever returning into the test run it was forked from.
            pause();
            _exit(0);
        }
        // With the parent's copy of the write end closed, a child that dies before answering makes
        // read return 0 rather than block for good, and `holds` becomes false.
        close(ready[1]);
        char answer = 0;
        holds = read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~LockHolder() { Kill(); }
    void Kill()
    {
        // The guard matters beyond tidiness: kill with -1, the value when no child was started,
        // would signal every process this user may signal.
        if (pid > 0) {
            kill(pid, SIGKILL);  // no chance to release anything
            // Waits until the child is really gone, so its lock is released before the next holder
            // tries.
            waitpid(pid, nullptr, 0);
            // Lets the destructor run harmlessly after an explicit Kill, without signalling a
            // process id that may have been reused.
            pid = -1;
        }
    }
    // What the child reported at the start; Kill does not reset it.
    bool holds = false;

private:
    pid_t pid = -1;
};

TEST(InstanceFolderTest, TheLockIsHeldByOneProcessAndTakenOverAfterACrash)
{
    ScratchFolder scratch;
    CInstanceFolder folder(scratch / wxS("Hushwell"));
    ASSERT_TRUE(folder.Prepare(nullptr));

    LockHolder first(folder.Path());
    ASSERT_TRUE(first.holds);
    {
        // Scoped so that this losing checker is destroyed before the file is looked for below: its
        // end must not remove the lock file of the process that holds it.
        auto second = folder.CreateChecker(nullptr);
        ASSERT_TRUE(second);
        EXPECT_TRUE(second->IsAnotherRunning());
    }
    EXPECT_TRUE(wxFileExists(folder.Path() + wxS("/Hushwell")));  // the live lock is kept

    first.Kill();
    // The killed child had no chance to clean up, so this one has to win in spite of whatever it
    // left in the folder.
    LockHolder next(folder.Path());
    EXPECT_TRUE(next.holds);
}

TEST(InstanceFolderTest, ALockFileNamingAnotherLiveProcessIsStaleWhenNobodyHoldsIt)
{
    // After a reboot the process id in a left-over lock file may belong to anyone.
    ScratchFolder scratch;
    CInstanceFolder folder(scratch / wxS("Hushwell"));
    ASSERT_TRUE(folder.Prepare(nullptr));
    const wxString lockPath = folder.Path() + wxS("/Hushwell");
    // The parent process is certain to be alive and does not hold the lock, so a check that
    // trusted the recorded id alone would wrongly report another Hushwell.
    ASSERT_TRUE(WriteTextFile(lockPath, std::to_string(getppid())));
    chmod(lockPath.utf8_str(), 0600);

    LockHolder holder(folder.Path());
    EXPECT_TRUE(holder.holds);
}

} // namespace

int main(int argc, char** argv)
{
    // Runs first because it takes the --gtest options out of argv before wx sees the arguments.
    // The wx initializer then lives until the tests have finished.
    testing::InitGoogleTest(&argc, argv);
    wxInitializer wx(argc, argv);
    return RUN_ALL_TESTS();
}
