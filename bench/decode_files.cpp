// The baseline of the mixing benchmarks: decode files with libsndfile alone, no
// mixing, resampling or output. Each file is read for the given number of seconds,
// restarting at its beginning when it ends, as a looping track would.
//
//   decode_files SECONDS FILE...

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: decode_files SECONDS FILE...\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    double checksum = 0.0;
    for (int i = 2; i < argc; ++i) {
        SF_INFO info{};
        std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(argv[i], SFM_READ, &info));
        if (!file) {
            std::fprintf(stderr, "%s: %s\n", argv[i], sf_strerror(nullptr));
            return 1;
        }
        constexpr sf_count_t block = 1024;
        std::vector<float> buffer(static_cast<std::size_t>(block * info.channels));
        sf_count_t left = static_cast<sf_count_t>(seconds * info.samplerate);
        bool restarted = false;
        while (left > 0) {
            const sf_count_t got = sf_readf_float(file.get(), buffer.data(), left < block ? left : block);
            if (got <= 0) {
                // Two empty reads in a row: the file has no frames at all.
                if (restarted || sf_seek(file.get(), 0, SEEK_SET) < 0)
                    break;
                restarted = true;
                continue;
            }
            restarted = false;
            left -= got;
            checksum += buffer[0];
        }
    }
    // Printed so the reads cannot be optimised away.
    std::fprintf(stderr, "checksum %g\n", checksum);
    return 0;
}
