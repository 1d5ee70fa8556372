// hushwell-mix: plays or renders a Hushwell mix from the command line, through the
// same engine the application uses. Exit status: 0 done, 1 nothing could be played or
// written, 2 a bad command line (an output that is one of the inputs included).

#include "AudioEngine.h"
#include "Catalogs.h"
#include "MixOptions.h"
#include "OutputFile.h"

#include <sndfile.h>

#include <chrono>
#include <clocale>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* programName = "hushwell-mix: ";

int Fail(const std::string& message, int status = 1)
{
    std::fprintf(stderr, "%s%s\n", programName, message.c_str());
    return status;
}

// The unfinished output, removed when an interrupt or termination ends the render
// (a kill that cannot be caught leaves it hidden beside an untouched target).
char unfinishedOutput[PATH_MAX];

void RemoveUnfinishedOutput(int signal)
{
    if (unfinishedOutput[0])
        unlink(unfinishedOutput);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void RemoveOnSignals(const std::string& path)
{
    if (path.size() >= sizeof unfinishedOutput)
        return;
    std::memcpy(unfinishedOutput, path.c_str(), path.size() + 1);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(s, RemoveUnfinishedOutput);
}

// The input that is the same file as `out` (by device and inode), naming playlists'
// entries too; empty when there is none or `out` does not exist yet.
std::string InputThatIs(CAudioEngine& engine, const MixOptions& options, const std::string& out)
{
    struct stat target {};
    if (stat(out.c_str(), &target) != 0)
        return {};
    const auto same = [&](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino;
    };
    for (const auto& files : options.files) {
        for (const std::string& file : files) {
            if (same(file))
                return file;
            for (const std::string& entry : engine.PlaylistEntryPaths(file)) {
                if (same(entry))
                    // TRANSLATORS: a playlist's entry and the playlist, inside the quotes of
                    // "the output '%s' is the input '%s'; it would be destroyed".
                    return Printf(Tr("%s' in '%s"), entry.c_str(), file.c_str());
            }
        }
    }
    return {};
}

// Renders `frames` frames of the mix into `output`, as fast as the engine can.
bool RenderInto(CAudioEngine& engine, COutputFile& output, long long frames, std::string& error)
{
    constexpr long block = 4096;
    std::vector<float> buffer(static_cast<std::size_t>(block) * 2);
    long long left = frames;
    while (left > 0) {
        const long count = left < block ? static_cast<long>(left) : block;
        if (!engine.Render(buffer.data(), count)) {
            error = Tr("the mix could not be rendered");
            return false;
        }
        if (!output.Write(buffer.data(), count, error))
            return false;
        left -= count;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Messages in the user's language; numbers as ever.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    BindCatalogs(CatalogFolder(ExecutableFolder()));

    std::string error;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::optional<MixOptions> parsed = ParseMixOptions(args, error);
    if (!parsed) {
        std::fprintf(stderr, "%s%s\n\n%s", programName, error.c_str(), MixUsage().c_str());
        return 2;
    }
    const MixOptions& options = *parsed;
    if (options.help) {
        std::fputs(MixUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        const unsigned layer = CAudioEngine::LayerVersion();
        std::printf("hushwell-mix %s (%s %x.%02x.%02x, %s)\n", HUSHWELL_VERSION, CAudioEngine::LayerName(),
                    layer >> 16, (layer >> 8) & 0xFF, layer & 0xFF, sf_version_string());
        return 0;
    }
    bool anyInput = false;
    for (const auto& files : options.files)
        anyInput = anyInput || !files.empty();
    if (!anyInput)
        return Fail(Tr("no sound file or playlist was given (see --help)"));

    CAudioEngine engine(options.play ? AudioOutput::Device : AudioOutput::Offline);
    engine.SetReporter(MakeStderrAudioReporter(programName));
    if (!engine.Initialize())
        return Fail(Tr("the sound layer could not be started"));
    // It plays once a server answers; until then the silence is explained.
    if (options.play && engine.OutputGone())
        std::fprintf(stderr, "%s%s\n", programName, Tr("No sound output: waiting for the sound server"));

    // Open the output first: a bad --out path should not cost a long render.
    COutputFile output;
    const long long frames = static_cast<long long>(options.seconds * engine.MixRate() + 0.5);
    if (!options.play) {
        const std::string input = InputThatIs(engine, options, options.outPath);
        if (!input.empty())
            return Fail(Printf(Tr("the output '%s' is the input '%s'; it would be destroyed"), options.outPath.c_str(),
                               input.c_str()),
                        2);
        if (!output.Open(options.outPath, engine.MixRate(), frames, error))
            return Fail(error);
        RemoveOnSignals(output.TemporaryPath());
    }

    if (options.paused)
        engine.SetPaused(true);
    std::vector<std::unique_ptr<CAudioTrack>> tracks;
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        for (const std::string& file : options.files[static_cast<std::size_t>(cluster)]) {
            // The engine has said why; name the file, and let the others play.
            if (auto track = engine.PlayTrack(file, cluster, options.paused))
                tracks.push_back(std::move(track));
            else
                std::fprintf(stderr, "%s%s\n", programName, Printf(Tr("'%s' is left out of the mix"), file.c_str()).c_str());
        }
    }
    if (tracks.empty())
        return Fail(Tr("none of the inputs could be played"));
    engine.SetMasterVolume(options.masterVolume);
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster)
        engine.SetClusterVolume(cluster, options.clusterVolumes[static_cast<std::size_t>(cluster)]);

    const auto started = std::chrono::steady_clock::now();
    bool done = true;
    if (options.play) {
        std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
    } else {
        done = RenderInto(engine, output, frames, error);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    for (auto& track : tracks)
        engine.StopTrack(std::move(track));
    if (options.stats) {
        std::fprintf(stderr, "%stracks %zu, %.3f s of audio in %.3f s\n", programName, tracks.size(),
                     options.seconds, elapsed);
        std::fprintf(stderr, "%sunderruns %llu\n", programName,
                     static_cast<unsigned long long>(engine.UnderrunCount()));
    }
    if (!done)
        return Fail(error);
    if (!options.play && !output.Commit(error))
        return Fail(error);
    return 0;
}
