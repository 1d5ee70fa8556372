#include "AudioReporter.h"

#include <cstdio>

AudioReporter MakeStderrAudioReporter(std::string prefix)
{
    return [prefix = std::move(prefix)](AudioReportKind, const std::string&, const std::string& text) {
        std::fprintf(stderr, "%s%s\n", prefix.c_str(), text.c_str());
    };
}
