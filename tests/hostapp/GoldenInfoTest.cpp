// info --json of every sample and of the files other tools wrote, held key by
// key to tests/data/golden/<folder>/<file>.json (the keys naming paths left
// out), so a changed, missing or extra key fails here by its name and shows in
// review. Remake them after a change meant to show:
//   IMPORTER_REMAKE_GOLDEN=1 build/default/bin/test_hostapp --gtest_filter='GoldenInfo.*'
#include "RunImporthost.h"
#include "RunSeparately.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Folder {
    const char* name;
    fs::path path;
};

std::vector<Folder> Folders() {
    const fs::path data = IMPORTER_TEST_DATA_DIR;
    return {{"samples", fs::path(IMPORTER_SOURCE_DIR) / "samples"},
            {"peers", data / "peers"},
            {"kinds", data / "kinds"},
            {"alpha", data / "alpha"},
            {"ffmpeg", data / "ffmpeg"}};
}

std::vector<fs::path> ClipsIn(const fs::path& folder) {
    std::vector<fs::path> clips;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".dpx" || e.path().extension() == ".cin") clips.push_back(e.path());
    std::sort(clips.begin(), clips.end());
    return clips;
}

const fs::path kGolden = fs::path(IMPORTER_TEST_DATA_DIR) / "golden";

// Where the clip was read from is the test's, not the clip's.
void DropPaths(json& j) {
    if (j.is_object()) {
        for (const char* key : {"file", "settingsFile", "sequence", "fileBytes", "settingsFileBytes", "sequenceBytes"})
            j.erase(key);
        for (auto& [key, value] : j.items()) DropPaths(value);
    } else if (j.is_array()) {
        for (auto& value : j) DropPaths(value);
    }
}

// Every value that holds no other by where it is (/elements/0/bitDepth).
void Flatten(const json& j, const std::string& at, std::map<std::string, json>& out) {
    if (j.is_object() && !j.empty()) {
        for (const auto& [key, value] : j.items()) Flatten(value, at + "/" + key, out);
    } else if (j.is_array() && !j.empty()) {
        for (std::size_t i = 0; i < j.size(); ++i) Flatten(j[i], at + "/" + std::to_string(i), out);
    } else {
        out[at] = j;
    }
}

// What info --json says of the clip, copied alone into a folder of its own
// so no settings file of the source tree is read.
json Describe(const fs::path& clip) {
    TempDir dir;
    const fs::path copy = dir.path() / clip.filename();
    fs::copy_file(clip, copy);
    const SplitResult r = RunSeparately("info --json " + Quote(copy.string()));
    json all = json::parse(r.out, nullptr, false);
    if (!all.is_array() || all.size() != 1) return json();
    json one = all[0];
    DropPaths(one);
    return one;
}

void ExpectSame(const json& want, const json& got) {
    std::map<std::string, json> w, g;
    Flatten(want, "", w);
    Flatten(got, "", g);
    for (const auto& [key, value] : w) {
        const auto it = g.find(key);
        if (it == g.end()) ADD_FAILURE() << "missing " << key << " (golden " << value.dump() << ")";
        else if (it->second != value)
            ADD_FAILURE() << "changed " << key << ": " << value.dump() << " -> " << it->second.dump();
    }
    for (const auto& [key, value] : g)
        if (!w.count(key)) ADD_FAILURE() << "extra " << key << ": " << value.dump();
}

TEST(GoldenInfo, EveryClipAsItsGoldenFile) {
    const bool remake = std::getenv("IMPORTER_REMAKE_GOLDEN") != nullptr;
    for (const Folder& folder : Folders()) {
        for (const fs::path& clip : ClipsIn(folder.path)) {
            const fs::path golden = kGolden / folder.name / (clip.filename().string() + ".json");
            SCOPED_TRACE(golden.string());
            const json got = Describe(clip);
            ASSERT_TRUE(got.is_object()) << "info --json gave no one clip";
            if (remake) {
                fs::create_directories(golden.parent_path());
                std::ofstream(golden) << got.dump(2) << "\n";
                continue;
            }
            std::ifstream in(golden);
            ASSERT_TRUE(in) << "no golden file: remake them (see the top of this test)";
            ExpectSame(json::parse(in), got);
        }
    }
}

// A golden file whose clip is gone would hold nothing to account.
TEST(GoldenInfo, EveryGoldenFileHasItsClip) {
    for (const Folder& folder : Folders()) {
        const fs::path dir = kGolden / folder.name;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name.ends_with(".json") && fs::exists(folder.path / e.path().stem())) << e.path();
        }
    }
}

} // namespace
