/*
 * Reads a whole file into memory under a byte limit, refusing anything but a regular file. Type
 * and size are checked on the open descriptor, not the path, so the file examined is the one read
 * even if the name is replaced meanwhile. Failures share one helper that empties the output and
 * words the reason, so a caller never sees partial contents.
 */
#include "RegularFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/intl.h>

namespace {

// Picks the largest unit that divides the count exactly, so nothing is rounded: 65536 gives "64
// KB", while 1536 stays "1536 bytes".
wxString SizeText(std::size_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return wxString::Format(_("%zu MB"), bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return wxString::Format(_("%zu KB"), bytes >> 10);
    return wxString::Format(_("%zu bytes"), bytes);
}

} // namespace

FileReadResult ReadRegularFile(const wxString& path, std::size_t maxBytes, std::string& bytes, wxString* why)
{
    bytes.clear();
    auto fail = [&](FileReadResult result, const wxString& reason) {
        bytes.clear();
        if (why)
            *why = path + wxS(": ") + reason;
        return result;
    };

    // Without blocking, so that a FIFO or a device behind the name cannot hang the open.
    const int fd = ::open(path.utf8_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        return fail(error == ENOENT ? FileReadResult::Missing : FileReadResult::Failed,
                    wxString::FromUTF8(std::strerror(error)));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        return fail(FileReadResult::Failed, wxString::FromUTF8(std::strerror(error)));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(FileReadResult::NotRegular, _("not a regular file"));
    }
    // A file of exactly maxBytes passes.
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        ::close(fd);
        return fail(FileReadResult::TooLarge, wxString::Format(_("larger than %s"), SizeText(maxBytes)));
    }

    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[16384];
    // Reads until end of file, since st_size is only a hint: files under /proc can report 0 and
    // still have contents.
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return fail(FileReadResult::Failed, wxString::FromUTF8(std::strerror(error)));
        }
        if (got == 0)
            break;
        // A file that grows while it is read is held to the same limit.
        if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
            ::close(fd);
            return fail(FileReadResult::TooLarge, wxString::Format(_("larger than %s"), SizeText(maxBytes)));
        }
        // Reached only after the limit check, so bytes never exceeds maxBytes: with a limit of
        // 65536 and 65000 held, a read of 1000 is refused.
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return FileReadResult::Read;
}
