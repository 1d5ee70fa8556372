#include "WavWriter.h"

bool CWavWriter::Open(const std::string& outPath, int sampleRate, std::string& error)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    file.reset(sf_open(outPath.c_str(), SFM_WRITE, &info));
    if (!file) {
        error = "cannot write '" + outPath + "': " + sf_strerror(nullptr);
        return false;
    }
    // No PEAK chunk: it carries the time of writing, so the same mix would never give
    // the same file twice, and keeping it costs a pass over every sample.
    sf_command(file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    path = outPath;
    return true;
}

bool CWavWriter::Write(const float* samples, long frames, std::string& error)
{
    if (!file) {
        error = "no output file is open";
        return false;
    }
    if (sf_writef_float(file.get(), samples, frames) != frames) {
        error = "cannot write '" + path + "': " + sf_strerror(file.get());
        return false;
    }
    return true;
}

bool CWavWriter::Close(std::string& error)
{
    if (!file)
        return true;
    // sf_close writes the final sizes into the header; a full disk shows up here.
    sf_write_sync(file.get());
    const int result = sf_close(file.release());
    if (result != 0) {
        error = "cannot finish '" + path + "': " + sf_error_number(result);
        return false;
    }
    return true;
}
