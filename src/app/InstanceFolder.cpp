#include "InstanceFolder.h"

#include "AppFolders.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/snglinst.h>
#include <wx/utils.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const lockName = "Hushwell";
const char* const socketName = "Hushwell.socket";

// A Unix-domain address holds 108 bytes with its terminator on Linux and less on other
// systems; 100 leaves room everywhere.
constexpr std::size_t maxSocketPathBytes = 99;

wxString SystemReason(int error)
{
    return wxString::FromUTF8(std::strerror(error));
}

// Holds an exclusive lock on the folder itself while the lock file is checked, taken
// over or created, so that two starts at the same moment cannot both decide that a
// lock is stale and each take it.
class FolderGuard {
public:
    explicit FolderGuard(const wxString& folder)
        : fd(open(folder.utf8_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd >= 0)
            while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderGuard()
    {
        if (fd >= 0)
            close(fd);  // releases the lock
    }
    FolderGuard(const FolderGuard&) = delete;
    FolderGuard& operator=(const FolderGuard&) = delete;

private:
    int fd;
};

// A lock file whose lock nobody holds was left by a process that died without
// releasing it. The toolkit would judge it by the process id written in it, which a
// new, unrelated process may have been given since (after a reboot, say), and would
// then refuse to start forever; the lock itself cannot lie. (Record locks are per
// process: the process must not hold a checker of its own on this file.)
void RemoveStaleLock(const wxString& lockPath)
{
    const int fd = open(lockPath.utf8_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // Either kind of lock may be the one the toolkit takes; a live owner holds it.
    const bool recordLockFree = fcntl(fd, F_SETLK, &probe) == 0;
    const bool fileLockFree = recordLockFree && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (recordLockFree && fileLockFree)
        unlink(lockPath.utf8_str());
    close(fd);
}

} // namespace

wxString CInstanceFolder::Locate()
{
    wxString runtime;
    // The base-directory convention ignores relative values.
    if (wxGetEnv(wxS("XDG_RUNTIME_DIR"), &runtime) && wxIsAbsolutePath(runtime)) {
        if (!runtime.EndsWith(wxS("/")))
            runtime += wxS("/");
        return runtime + wxS("Hushwell");
    }
    return UserDataFolder() + wxS("/run");
}

CInstanceFolder::CInstanceFolder(const wxString& path) : path(path) {}

bool CInstanceFolder::Exists() const
{
    struct stat info {};
    return lstat(path.utf8_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

wxString CInstanceFolder::SocketPath() const
{
    return path + wxS("/") + socketName;
}

bool CInstanceFolder::SocketPathFits() const
{
    return std::strlen(SocketPath().utf8_str()) <= maxSocketPathBytes;
}

bool CInstanceFolder::Prepare(wxString* why)
{
    auto fail = [why](const wxString& reason) {
        if (why)
            *why = reason;
        return false;
    };

    const wxScopedCharBuffer folder = path.utf8_str();
    struct stat info {};
    // Our own name in the user's folder: a link or a file of this user there is debris
    // (nothing of ours makes one), and it would make every start run alone.
    if (lstat(folder, &info) == 0 && !S_ISDIR(info.st_mode)
        && (S_ISLNK(info.st_mode) || info.st_uid == geteuid()) && unlink(folder) != 0)
        return fail(path + wxS(": ") + SystemReason(errno));
    if (lstat(folder, &info) != 0) {
        if (errno != ENOENT)
            return fail(path + wxS(": ") + SystemReason(errno));
        wxLogNull quiet;
        if (!wxFileName::Mkdir(path, 0700, wxPATH_MKDIR_FULL) && !wxDirExists(path))
            return fail(path + wxS(": the folder cannot be created"));
        if (lstat(folder, &info) != 0)
            return fail(path + wxS(": ") + SystemReason(errno));
    }
    if (!S_ISDIR(info.st_mode))
        return fail(path + wxS(": not a folder"));
    if (info.st_uid != geteuid())
        return fail(path + wxS(": the folder belongs to another user"));
    if ((info.st_mode & 077) != 0 && chmod(folder, 0700) != 0)
        return fail(path + wxS(": the folder cannot be made private: ") + SystemReason(errno));
    return true;
}

std::unique_ptr<wxSingleInstanceChecker> CInstanceFolder::CreateChecker(wxString* why) const
{
    FolderGuard guard(path);
    const wxString lockPath = path + wxS("/") + lockName;
    // Anything but a lock file at the lock's name is debris in our private folder: a
    // link or another kind of file goes, an empty folder too.
    struct stat info {};
    if (lstat(lockPath.utf8_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode) ? rmdir(lockPath.utf8_str()) != 0 : unlink(lockPath.utf8_str()) != 0) {
            if (why)
                *why = lockPath + wxS(": ") + _("something that is not a lock file is in the way: ")
                       + SystemReason(errno);
            return nullptr;
        }
    }
    RemoveStaleLock(lockPath);

    auto checker = std::make_unique<wxSingleInstanceChecker>();
    {
        // The toolkit speaks to the user about lock files it takes over or cannot
        // read; this check must stay silent.
        wxLogNull quiet;
        if (!checker->Create(wxString::FromUTF8(lockName), path + wxS("/"))) {
            if (why)
                *why = lockPath + wxS(": the single-instance lock cannot be taken");
            return nullptr;
        }
    }
    return checker;
}
