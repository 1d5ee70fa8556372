#include "OutputFile.h"

#include "Catalogs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool EndsWithNoCase(const std::string& text, const char* suffix)
{
    const std::size_t n = std::strlen(suffix);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

// A WAV header counts its data in 32 bits; leave room for the header's own chunks.
constexpr long long wavDataLimit = 0xFFFFFFFFLL - (1 << 16);

} // namespace

int OutputFormatFor(const std::string& path, long long frames, std::string& error)
{
    if (EndsWithNoCase(path, ".wav")) {
        const long long bytes = frames * 2 * static_cast<long long>(sizeof(float));
        return (bytes > wavDataLimit ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_FLOAT;
    }
    if (EndsWithNoCase(path, ".flac"))
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    if (EndsWithNoCase(path, ".ogg"))
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    error = Printf(Tr("the output '%s' must end in .wav, .flac or .ogg"), path.c_str());
    return 0;
}

COutputFile::~COutputFile()
{
    if (!temporary.empty()) {
        file.reset();
        unlink(temporary.c_str());
    }
}

bool COutputFile::Open(const std::string& path, int sampleRate, long long frames, std::string& error)
{
    format = OutputFormatFor(path, frames, error);
    if (!format)
        return false;
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Hidden, in the target's folder: the rename that completes it stays on one file system.
    std::string pattern = folder + "." + name + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = Printf(Tr("cannot write '%s': %s"), path.c_str(), std::strerror(errno));
        return false;
    }
    temporary = pattern;
    // mkstemp makes it private; the result gets the mode the target has, or a new
    // file's usual mode.
    struct stat existing {};
    mode_t mode = 0;
    if (stat(path.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = format;
    file.reset(sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE));
    if (!file) {
        error = Printf(Tr("cannot write '%s': %s"), path.c_str(), sf_strerror(nullptr));
        return false;
    }
    // No PEAK chunk: it carries the time of writing, so the same mix would never give
    // the same file twice, and keeping it costs a pass over every sample.
    sf_command(file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    target = path;
    return true;
}

bool COutputFile::Write(const float* samples, long frames, std::string& error)
{
    if (!file) {
        error = Tr("no output file is open");
        return false;
    }
    if (sf_writef_float(file.get(), samples, frames) != frames) {
        error = Printf(Tr("cannot write '%s': %s"), target.c_str(), sf_strerror(file.get()));
        return false;
    }
    return true;
}

bool COutputFile::Commit(std::string& error)
{
    if (!file) {
        error = Tr("no output file is open");
        return false;
    }
    // sf_close writes the final sizes into the header; a full disk shows up here.
    sf_write_sync(file.get());
    const int result = sf_close(file.release());
    if (result != 0) {
        error = Printf(Tr("cannot finish '%s': %s"), target.c_str(), sf_error_number(result));
        return false;
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        error = Printf(Tr("cannot put the mix in place of '%s': %s"), target.c_str(), std::strerror(errno));
        return false;
    }
    temporary.clear();
    return true;
}
