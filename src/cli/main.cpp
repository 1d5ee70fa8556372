// hushwell-mix: plays or renders a Hushwell mix from the command line, through the
// same engine the application uses.

#include "AudioEngine.h"
#include "MixOptions.h"
#include "WavWriter.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* programName = "hushwell-mix: ";

int Fail(const std::string& message)
{
    std::fprintf(stderr, "%s%s\n", programName, message.c_str());
    return 1;
}

// Renders `seconds` of the mix into `writer`, as fast as the engine can.
bool RenderInto(CAudioEngine& engine, CWavWriter& writer, double seconds, std::string& error)
{
    constexpr long block = 4096;
    std::vector<float> buffer(static_cast<std::size_t>(block) * 2);
    long left = static_cast<long>(seconds * engine.MixRate() + 0.5);
    while (left > 0) {
        const long frames = left < block ? left : block;
        if (!engine.Render(buffer.data(), frames)) {
            error = "the mix could not be rendered";
            return false;
        }
        if (!writer.Write(buffer.data(), frames, error))
            return false;
        left -= frames;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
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

    CAudioEngine engine(options.play ? AudioOutput::Device : AudioOutput::Offline);
    engine.SetReporter(MakeStderrAudioReporter(programName));
    if (!engine.Initialize())
        return Fail("the sound layer could not be started");

    // Open the output first: a bad --out path should not cost a long render.
    CWavWriter writer;
    if (!options.play && !writer.Open(options.outPath, engine.MixRate(), error))
        return Fail(error);

    if (options.paused)
        engine.SetPaused(true);
    std::vector<std::unique_ptr<CAudioTrack>> tracks;
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        for (const std::string& file : options.files[static_cast<std::size_t>(cluster)]) {
            // The engine has said why; name the file, and let the others play.
            if (auto track = engine.PlayTrack(file, cluster, options.paused))
                tracks.push_back(std::move(track));
            else
                std::fprintf(stderr, "%s'%s' is left out of the mix\n", programName, file.c_str());
        }
    }
    engine.SetMasterVolume(options.masterVolume);
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster)
        engine.SetClusterVolume(cluster, options.clusterVolumes[static_cast<std::size_t>(cluster)]);

    const auto started = std::chrono::steady_clock::now();
    bool done = true;
    if (options.play) {
        std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
    } else {
        done = RenderInto(engine, writer, options.seconds, error);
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
    if (!options.play && !writer.Close(error))
        return Fail(error);
    return 0;
}
