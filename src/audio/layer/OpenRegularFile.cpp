#include "OpenRegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hwsound::detail {

int OpenRegularFile(const std::string& path, Result* result, std::string* why)
{
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        *result = error == ENOENT || error == ENOTDIR ? ERR_FILE_NOTFOUND : ERR_FILE_BAD;
        if (why)
            *why = std::strerror(error);
        return -1;
    }
    struct stat st {};
    const char* refusal = nullptr;
    if (fstat(fd, &st) != 0)
        refusal = std::strerror(errno);
    else if (S_ISFIFO(st.st_mode))
        refusal = "it is a named pipe, not a regular file";
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        refusal = "it is a device, not a regular file";
    else if (S_ISDIR(st.st_mode))
        refusal = "it is a folder, not a regular file";
    else if (!S_ISREG(st.st_mode))
        refusal = "it is not a regular file";
    else if (st.st_size == 0)
        refusal = "the file is empty";
    // Reads of a regular file never wait on a writer; plain blocking reads from here.
    if (!refusal && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        refusal = std::strerror(errno);
    if (refusal) {
        ::close(fd);
        *result = ERR_FILE_BAD;
        if (why)
            *why = refusal;
        return -1;
    }
    return fd;
}

} // namespace hwsound::detail
