#pragma once
// An engine on the offline output with its reports captured, a scratch folder for
// sound files, and helpers to render and measure the mix.

#include "AudioEngine.h"
#include "SoundFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct CapturedReport {
    AudioReportKind kind;
    std::string caption;
    std::string text;
};

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.SetReporter([this](AudioReportKind kind, const std::string& caption, const std::string& text) {
            reports.push_back({kind, caption, text});
        });
        ASSERT_TRUE(engine.Initialize());
        rate = engine.MixRate();
        ASSERT_GT(rate, 0);
        latency = static_cast<std::size_t>(engine.LayerStats().latencyFrames);
        ASSERT_GT(latency, 0u);
    }

    // Renders `frames` stereo frames of the mix, interleaved.
    std::vector<float> Render(long frames)
    {
        std::vector<float> out(static_cast<std::size_t>(frames) * 2, 1234.0f);
        EXPECT_TRUE(engine.Render(out.data(), frames));
        return out;
    }
    std::vector<float> RenderSeconds(double seconds) { return Render(static_cast<long>(seconds * rate)); }

    // Mean of one channel over frames [from, to).
    static double Mean(const std::vector<float>& mix, int channel, std::size_t from, std::size_t to)
    {
        double sum = 0.0;
        for (std::size_t f = from; f < to; ++f)
            sum += mix[f * 2 + static_cast<std::size_t>(channel)];
        return to > from ? sum / static_cast<double>(to - from) : 0.0;
    }
    static double Peak(const std::vector<float>& mix)
    {
        double peak = 0.0;
        for (float s : mix)
            peak = std::max(peak, static_cast<double>(std::abs(s)));
        return peak;
    }
    // The first frame where either channel is louder than `threshold`, or frames().
    static std::size_t FirstSound(const std::vector<float>& mix, float threshold = 1e-4f)
    {
        for (std::size_t i = 0; i < mix.size(); ++i) {
            if (std::abs(mix[i]) > threshold)
                return i / 2;
        }
        return mix.size() / 2;
    }

    std::string ReportTexts() const
    {
        std::string all;
        for (const CapturedReport& r : reports)
            all += "[" + r.caption + "] " + r.text + "\n";
        return all;
    }

    TempFolder folder;
    std::vector<CapturedReport> reports;
    CAudioEngine engine{AudioOutput::Offline};
    int rate = 0;
    // The mix's delay in frames (the master limiter's look-ahead): a track started
    // before a render is heard this many frames into it.
    std::size_t latency = 0;
};
