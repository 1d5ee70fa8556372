/*
 * Builds a reporter that splits a text at its line breaks and prints each piece to stderr behind
 * the prefix; kind and caption are ignored.
 */
#include "AudioReporter.h"

#include <cstdio>

AudioReporter MakeStderrAudioReporter(std::string prefix)
{
    return [prefix = std::move(prefix)](AudioReportKind, const std::string&, const std::string& text) {
        // Message-box texts break lines after a blank; on a terminal that blank is noise.
        std::size_t start = 0;
        // With <=, an empty text still prints one line, the bare prefix.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::size_t last = end;
            while (last > start && (text[last - 1] == ' ' || text[last - 1] == '\t'))
                --last;
            std::fprintf(stderr, "%s%.*s\n", prefix.c_str(), static_cast<int>(last - start), text.data() + start);
            start = end + 1;
        }
    };
}
