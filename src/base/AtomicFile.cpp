#include "AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace {

int CreateTemp(char* pattern)
{
    return ::mkostemp(pattern, O_CLOEXEC);
}

int Fsync(int fd)
{
    return ::fsync(fd);
}

int Rename(const char* from, const char* to)
{
    return std::rename(from, to);
}

const AtomicFileCalls systemCalls = {CreateTemp, std::fwrite, std::fflush, Fsync, Rename};

// The process's file-creation mask, read without changing it: umask() can only be read
// by setting it, which would race with other threads creating files.
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The file a path finally names: symbolic links followed (relative ones from their own
// folder), the last one possibly dangling. False with errno set when the chain loops or
// cannot be read.
bool FollowLinks(std::string path, std::string& target)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            target = path;
            return true;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0)
            return false;
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// Some file systems cannot sync a folder at all; that says nothing about the file.
bool SyncFolder(const std::string& folder, const AtomicFileCalls& calls)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = calls.fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

bool Fail(wxString* reason)
{
    const int error = errno;
    if (reason)
        *reason = wxSysErrorMsgStr(error);
    return false;
}

// What a refused target is, in the reason.
wxString KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return _("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return _("a device");
    if (S_ISSOCK(mode))
        return _("a socket");
    return _("something other than a file");
}

bool IsOurTemporaryName(const char* name)
{
    constexpr std::string_view prefix = ".hushwell-";
    const std::string_view text(name);
    if (text.rfind(prefix, 0) != 0)
        return false;
    const std::string_view rest = text.substr(prefix.size());
    if (rest.rfind("link-", 0) == 0)
        return true;
    return rest.size() == 6
           && std::all_of(rest.begin(), rest.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

} // namespace

CReplacementFile::~CReplacementFile()
{
    if (fd >= 0)
        ::close(fd);
    if (!temporary.empty())
        ::unlink(temporary.c_str());
}

bool CReplacementFile::Open(const wxString& path, wxString* reason, const AtomicFileCalls& systemCalls)
{
    calls = &systemCalls;
    const wxScopedCharBuffer pathBytes = path.utf8_str();
    if (!FollowLinks(std::string(pathBytes.data(), pathBytes.length()), target))
        return Fail(reason);
    const std::string folder = FolderOf(target);

    struct stat existing {};
    const bool exists = ::lstat(target.c_str(), &existing) == 0;
    // Only a file is replaced: a rename over a device, a FIFO or a socket would take its
    // place (a folder would refuse, with a less telling reason).
    if (exists && !S_ISREG(existing.st_mode)) {
        const wxString what = wxString::FromUTF8(target.c_str());
        if (reason)
            *reason = S_ISDIR(existing.st_mode)
                          ? what + wxS(": ") + wxSysErrorMsgStr(EISDIR)
                          : wxString::Format(_("%s is %s, not a file; it is left as it is"), what,
                                             KindOf(existing.st_mode));
        return false;
    }
    // A file the user may not write stays as it is, as it would for a plain open for
    // writing: the rename alone would replace a write-protected file.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return Fail(reason);
    const mode_t mode = exists ? (existing.st_mode & 07777) : (0666 & ~CurrentUmask());

    // Hidden and short, whatever the target's name: a crash leaves nothing that lists as
    // a preset, and a name near the length limit still has room for its temporary file.
    std::string pattern = folder + "/.hushwell-XXXXXX";
    fd = calls->createTemp(pattern.data());
    if (fd < 0)
        return Fail(reason);
    temporary = pattern;
    if (::fchmod(fd, mode) != 0)
        return Fail(reason);
    return true;
}

bool CReplacementFile::Commit(wxString* reason)
{
    if (fd < 0 || temporary.empty()) {
        errno = EBADF;
        return Fail(reason);
    }
    if (calls->fsync(fd) != 0)
        return Fail(reason);
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0)
        return Fail(reason);
    if (calls->rename(temporary.c_str(), target.c_str()) != 0)
        return Fail(reason);
    temporary.clear();
    // The rename is durable only once the folder entry itself reaches the disk.
    if (!SyncFolder(FolderOf(target), *calls))
        return Fail(reason);
    return true;
}

int RemoveStaleTemporaryFiles(const wxString& folder, int minimumAgeSeconds)
{
    const wxScopedCharBuffer folderBytes = folder.utf8_str();
    DIR* listing = ::opendir(folderBytes);
    if (!listing)
        return 0;
    const int dirFd = ::dirfd(listing);
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (!IsOurTemporaryName(entry->d_name))
            continue;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool isLink = std::string_view(entry->d_name).rfind(".hushwell-link-", 0) == 0;
        if (isLink ? !S_ISLNK(info.st_mode) : !S_ISREG(info.st_mode))
            continue;
        // Young ones may still be on their way to their rename in another process.
        if (now - info.st_mtime < minimumAgeSeconds)
            continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

const AtomicFileCalls& SystemAtomicFileCalls()
{
    return systemCalls;
}

bool WriteFileAtomically(const wxString& path, const std::string& bytes, wxString* reason)
{
    return WriteFileAtomically(path, bytes, reason, systemCalls);
}

bool WriteFileAtomically(const wxString& path, const std::string& bytes, wxString* reason,
                         const AtomicFileCalls& calls)
{
    CReplacementFile replacement;
    if (!replacement.Open(path, reason, calls))
        return false;
    const int copy = ::dup(replacement.Descriptor());
    std::FILE* file = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
    if (!file) {
        const int error = errno;
        if (copy >= 0)
            ::close(copy);
        errno = error;
        return Fail(reason);
    }

    // The first failing step's errno is what the caller hears.
    int error = 0;
    const auto failed = [&error]() {
        error = errno != 0 ? errno : EIO;
        return false;
    };
    errno = 0;
    bool ok = (bytes.empty() || calls.write(bytes.data(), 1, bytes.size(), file) == bytes.size() || failed())
              && (calls.flush(file) == 0 || failed());
    if (std::fclose(file) != 0 && ok)
        ok = failed();
    if (!ok) {
        errno = error;
        return Fail(reason);
    }
    return replacement.Commit(reason);
}
