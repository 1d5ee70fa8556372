/*
 * Turns the command-line arguments of hushwell-mix into a MixOptions record, or into a one-line
 * reason why they cannot be used, and holds the usage text. One pass over the arguments sets flags
 * directly and hands each option's value to a small parser that writes its target only on success.
 * The first bad argument ends the pass, and the choice between a file and live playback is checked
 * once everything is read. Whether there is any input to mix is left to the caller.
 */
#include "MixOptions.h"

#include "Catalogs.h"

#include "OutputFile.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// The whole text must be a decimal integer from 0 to 10: "7" passes, while "7x" stops short of the
// end, "+7" and " 7" do not start as from_chars requires, and "11" is out of range. On failure
// `volume` keeps its old value.
bool ParseVolume(const std::string& text, int& volume)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty() || value < 0 || value > 10)
        return false;
    volume = value;
    return true;
}

bool ParseSeconds(const std::string& text, double& seconds)
{
    if (text.empty())
        return false;
    // strtod reads the decimal point of the current LC_NUMERIC locale, so "2.5" depends on that
    // staying "C". Overflow such as "1e999" gives infinity, and "nan" parses too; the finite test
    // below refuses both.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // A day is far more than anyone renders; the bound keeps frame counts sane.
    if (end != text.c_str() + text.size() || !std::isfinite(value) || value <= 0.0 || value > 86400.0)
        return false;
    seconds = value;
    return true;
}

} // namespace

std::optional<MixOptions> ParseMixOptions(const std::vector<std::string>& args, std::string& error)
{
    MixOptions options;
    bool haveOut = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help and version return at once, so later arguments are not looked at and neither an
        // output nor --play is required. A bad argument before them still fails first.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        }
        if (arg == "--version") {
            options.version = true;
            return options;
        }
        if (arg == "--play") {
            options.play = true;
            continue;
        }
        if (arg == "--paused") {
            options.paused = true;
            continue;
        }
        if (arg == "--stats") {
            options.stats = true;
            continue;
        }

        // The position in this table is the case number in the switch below, so the order, the
        // loop bound and the cases must change together.
        static const char* const valued[] = {"--voices", "--music", "--effects", "--voices-volume", "--music-volume",
                                             "--effects-volume", "--master", "--seconds", "--out"};
        int which = -1;
        for (int k = 0; k < 9; ++k) {
            if (arg == valued[k])
                which = k;
        }
        if (which < 0) {
            error = Printf(Tr("unknown option '%s'"), arg.c_str());
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            error = Printf(Tr("option '%s' needs a value"), arg.c_str());
            return std::nullopt;
        }
        // Takes the next argument as the value even if it looks like an option, and moves `i` past
        // it.
        const std::string& value = args[++i];
        switch (which) {
        case 0: case 1: case 2:
            if (value.empty()) {
                error = Printf(Tr("option '%s' needs a file name"), arg.c_str());
                return std::nullopt;
            }
            // File options add up when repeated; for the other valued options the last one wins.
            options.files[static_cast<std::size_t>(which)].push_back(value);
            break;
        case 3: case 4: case 5:
            // Cases 3 to 5 map to clusters 0 to 2: --effects-volume is 5, so it sets entry 2.
            if (!ParseVolume(value, options.clusterVolumes[static_cast<std::size_t>(which - 3)])) {
                error = Printf(Tr("volume '%s' of %s is not a whole number from 0 to 10"), value.c_str(), arg.c_str());
                return std::nullopt;
            }
            break;
        case 6:
            if (!ParseVolume(value, options.masterVolume)) {
                error = Printf(Tr("volume '%s' of --master is not a whole number from 0 to 10"), value.c_str());
                return std::nullopt;
            }
            break;
        case 7:
            if (!ParseSeconds(value, options.seconds)) {
                error = Printf(Tr("seconds '%s' is not a number above 0 and at most 86400"), value.c_str());
                return std::nullopt;
            }
            break;
        case 8:
            if (value.empty()) {
                error = Tr("option '--out' needs a file name");
                return std::nullopt;
            }
            // Only the extension matters here, so 0 frames will do; the real length is known once
            // the engine gives its mix rate. On refusal the call has already set `error`.
            if (!OutputFormatFor(value, 0, error))
                return std::nullopt;
            options.outPath = value;
            haveOut = true;
            break;
        }
    }
    // Equal means both or neither were given, and exactly one is needed.
    if (haveOut == options.play) {
        error = haveOut ? Tr("give either --out or --play, not both") : Tr("give --out OUT.wav or --play");
        return std::nullopt;
    }
    return options;
}

std::string MixUsage()
{
    // The defaults are written out here by hand and must follow the initial values in MixOptions.
    return Tr("Usage: hushwell-mix [OPTION]... --out OUT.wav\n"
           "  or:  hushwell-mix [OPTION]... --play\n"
           "\n"
           "Mixes looping sound files (.ogg .mp3 .wav .flac .opus) and playlists\n"
           "(.m3u .m3u8 .pls .asx .wax .wvx) in the three clusters of Hushwell.\n"
           "\n"
           "Options:\n"
           "  --voices, --music, --effects FILE   add a file or playlist to that cluster\n"
           "  --voices-volume, --music-volume, --effects-volume V\n"
           "                                      cluster volume, 0 to 10 (default 10)\n"
           "  --master V                          master volume, 0 to 10 (default 5)\n"
           "  --seconds S                         length of the mix (default 10)\n"
           "  --out OUT                           render offline, as fast as possible; the\n"
           "                                      extension picks the format: .wav (32-bit\n"
           "                                      float), .flac (24-bit) or .ogg (Vorbis)\n"
           "  --play                              play in real time on the default device\n"
           "  --paused                            start paused (with --play: measure idle cost)\n"
           "  --stats                             print render time and underruns at the end\n"
           "  --version                           show the version\n"
           "  --help                              show this text\n"
           "\n"
           "Exit status: 0 when the mix was played or written, 1 when no input could be\n"
           "played or the output could not be written, 2 for a bad command line.\n");
}
