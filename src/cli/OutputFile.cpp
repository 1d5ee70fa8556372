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

bool COutputFile::Open(const std::string& path, int sampleRate, long long frames, std::string& error)
{
    format = OutputFormatFor(path, frames, error);
    if (!format)
        return false;
    wxString reason;
    if (!replacement.Open(wxString::FromUTF8(path.c_str()), &reason)) {
        error = Printf(Tr("cannot write '%s': %s"), path.c_str(), reason.utf8_str().data());
        return false;
    }

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = format;
    // The descriptor stays the replacement's: it syncs and closes it at Commit.
    file.reset(sf_open_fd(replacement.Descriptor(), SFM_WRITE, &info, SF_FALSE));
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
    // The samples reach the disk before sf_close writes the final sizes into the header,
    // so a header never counts what is not there; a full disk shows up here.
    sf_write_sync(file.get());
    const int result = sf_close(file.release());
    if (result != 0) {
        error = Printf(Tr("cannot finish '%s': %s"), target.c_str(), sf_error_number(result));
        return false;
    }
    wxString reason;
    if (!replacement.Commit(&reason)) {
        error = Printf(Tr("cannot put the mix in place of '%s': %s"), target.c_str(), reason.utf8_str().data());
        return false;
    }
    return true;
}
