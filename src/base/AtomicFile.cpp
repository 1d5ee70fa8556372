#include "AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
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

} // namespace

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
    const wxScopedCharBuffer pathBytes = path.utf8_str();
    std::string target;
    if (!FollowLinks(std::string(pathBytes.data(), pathBytes.length()), target))
        return Fail(reason);
    const std::string folder = FolderOf(target);

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // A file the user may not write stays as it is, as it would for a plain open for
    // writing: the rename alone would replace a write-protected file.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return Fail(reason);
    const mode_t mode = exists ? (existing.st_mode & 07777) : (0666 & ~CurrentUmask());

    // Hidden and short, whatever the target's name: a crash leaves nothing that lists as
    // a preset, and a name near the length limit still has room for its temporary file.
    std::string temp = folder + "/.hushwell-XXXXXX";
    const int fd = calls.createTemp(temp.data());
    if (fd < 0)
        return Fail(reason);
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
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
    bool ok = (::fchmod(fd, mode) == 0 || failed()) &&
              (bytes.empty() || calls.write(bytes.data(), 1, bytes.size(), file) == bytes.size() || failed()) &&
              (calls.flush(file) == 0 || failed()) && (calls.fsync(fd) == 0 || failed());
    if (std::fclose(file) != 0 && ok)
        ok = failed();
    if (ok && calls.rename(temp.c_str(), target.c_str()) != 0)
        ok = failed();
    if (!ok) {
        ::unlink(temp.c_str());
        errno = error;
        return Fail(reason);
    }
    // The rename is durable only once the folder entry itself reaches the disk.
    if (!SyncFolder(folder, calls))
        return Fail(reason);
    return true;
}
