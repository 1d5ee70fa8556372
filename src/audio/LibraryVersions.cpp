/*
 * Asks each loaded library for its version and returns it as text, with a fallback where a library
 * hands back a null pointer.
 */
#include "LibraryVersions.h"

#include <SDL.h>
#include <pulse/version.h>
#include <samplerate.h>
#include <sndfile.h>

std::string SndfileVersion()
{
    const char* text = sf_version_string();
    return text ? text : "libsndfile";
}

std::string SdlVersion()
{
    SDL_version linked{};
    // Filled in by the loaded library; the SDL_VERSION macro would give the headers' version
    // instead.
    SDL_GetVersion(&linked);
    return std::to_string(linked.major) + "." + std::to_string(linked.minor) + "." + std::to_string(linked.patch);
}

std::string PulseVersion()
{
    const char* text = pa_get_library_version();
    return text ? text : "";
}

std::string SamplerateVersion()
{
    // "libsamplerate-0.2.2 (c) 2002-2008 Erik de Castro Lopo": the number alone.
    std::string text = src_get_version() ? src_get_version() : "";
    const std::string::size_type dash = text.find('-');
    // Searched from the dash on: in the example the dash is at 13 and the blank at 19, so 19 - 13
    // - 1 = 5 characters remain, "0.2.2".
    const std::string::size_type space = text.find(' ', dash == std::string::npos ? 0 : dash);
    if (dash != std::string::npos)
        text = text.substr(dash + 1, space == std::string::npos ? std::string::npos : space - dash - 1);
    return text;
}
