#pragma once
// The file hushwell-mix renders into: the format follows the extension (.wav, .flac,
// .ogg), and the sound goes into a temporary file beside the target that replaces it
// only when the render is complete and synced, so a failed or killed render leaves the
// old file as it was; the target is found and refused as every file Hushwell replaces
// is (CReplacementFile). GUI-free.

#include "AtomicFile.h"

#include <sndfile.h>

#include <memory>
#include <string>

// The libsndfile format for writing `frames` stereo frames to `path`, chosen by the
// extension (letter case ignored): .wav is 32-bit float WAV, RF64 when the data would
// pass the 4 GiB a WAV header can count; .flac is 24-bit FLAC; .ogg is Vorbis. 0 with
// `error` set for any other extension.
int OutputFormatFor(const std::string& path, long long frames, std::string& error);

class COutputFile {
public:
    COutputFile() = default;
    ~COutputFile() = default; // an unfinished file is removed; the target is left alone
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Starts a temporary file beside `path` for `frames` frames at `sampleRate`. False
    // with `error` set when the extension is not one of the three or it cannot be made.
    bool Open(const std::string& path, int sampleRate, long long frames, std::string& error);
    // Appends `frames` interleaved stereo frames. False with `error` set on a short write.
    bool Write(const float* samples, long frames, std::string& error);
    // Finishes the file and puts it in place of the target. False with `error` set.
    bool Commit(std::string& error);

    // The libsndfile format the file is written in.
    int Format() const { return format; }
    // Where the sound goes until Commit; empty when there is no unfinished file.
    const std::string& TemporaryPath() const { return replacement.TemporaryPath(); }

private:
    struct Closer {
        void operator()(SNDFILE* f) const { sf_close(f); }
    };
    // Declared first so that it goes last: the sound file closes before the temporary
    // file it writes is removed.
    CReplacementFile replacement;
    std::unique_ptr<SNDFILE, Closer> file;
    std::string target;
    int format = 0;
};
