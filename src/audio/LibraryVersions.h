#pragma once
// The versions of the libraries the sound layer runs on, as the loaded libraries
// report them at run time (not the headers it was built with). GUI-free; any thread.

#include <string>

// "libsndfile-1.2.0" (the library's own text)
std::string SndfileVersion();
// "2.26.5"
std::string SdlVersion();
// "0.2.2"
std::string SamplerateVersion();
// "16.1.0"
std::string PulseVersion();
