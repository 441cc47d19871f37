// Writes the generated seed corpora: make_fuzz_seeds OUTPUT_FOLDER
// (one folder per target kind under it).
#include "SeedClips.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    try {
        for (const char* target : {"clip", "settings", "sidecar", "layout", "shot", "order", "farm", "forms"}) {
            const std::filesystem::path dir = std::filesystem::path(argv[1]) / target;
            std::filesystem::create_directories(dir);
            for (const auto& seed : fuzzhost::SeedFiles(target)) {
                std::ofstream out(dir / seed.name, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
                if (!out) throw std::runtime_error("cannot write " + (dir / seed.name).string());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
