#pragma once
// Writes a 32-bit float stereo WAV file, block by block. GUI-free.

#include <sndfile.h>

#include <memory>
#include <string>

class CWavWriter {
public:
    // Creates (or replaces) `path`. False with `error` set when it cannot.
    bool Open(const std::string& path, int sampleRate, std::string& error);
    // Appends `frames` interleaved stereo frames. False with `error` set on a short write.
    bool Write(const float* samples, long frames, std::string& error);
    // Finishes the header and closes the file. False with `error` set on failure.
    bool Close(std::string& error);

private:
    struct Closer {
        void operator()(SNDFILE* f) const { sf_close(f); }
    };
    std::unique_ptr<SNDFILE, Closer> file;
    std::string path;
};
