#include "SeedClips.h"

#include "DpxFixture.h"
#include "WidenedForms.h"

#include <algorithm>
#include <cstring>
#include <fmt/core.h>

namespace fuzzhost {
namespace {

using fixture::PictureRecipe;

using fixture::FileKind;
using fixture::kFileKinds;

PictureRecipe Small(const FileKind& k) {
    PictureRecipe s = fixture::OfKind(k);
    s.width = 16;
    s.height = 3;
    return s;
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A settings record as the host stores it: version, then the fields.
std::vector<uint8_t> Record(int32_t version, uint16_t black, uint16_t white, float gamma, uint8_t log,
                            uint32_t maxCode, std::size_t size = 32) {
    std::vector<uint8_t> r(std::max<std::size_t>(size, 32), 0);
    const float one = 1.0f;
    const uint16_t rolloff = 20;
    const uint32_t units = 255;
    std::memcpy(&r[0], &version, 4);
    std::memcpy(&r[4], &black, 2);
    std::memcpy(&r[6], &white, 2);
    std::memcpy(&r[12], &one, 4);
    std::memcpy(&r[16], &gamma, 4);
    std::memcpy(&r[20], &rolloff, 2);
    r[22] = log;
    std::memcpy(&r[24], &units, 4);
    std::memcpy(&r[28], &maxCode, 4);
    r.resize(size);
    return r;
}

std::vector<std::vector<uint8_t>> Records() {
    return {Record(3, 0, 1023, 1.0f, 0, 1023),  Record(3, 95, 685, 1.7f, 1, 1023), Record(3, 0, 65535, 1.0f, 0, 65535),
            Record(3, 0, 1023, 1.0f, 0, 0),     Record(2, 95, 685, 1.7f, 1, 0, 28), Record(1, 0, 1023, 1.0f, 0, 0, 24),
            Record(3, 0, 0, 0.0f, 1, 1023),     Record(3, 2000, 10, -1.0f, 1, 7),  Record(3, 0, 1023, 1.0f, 0, 1023, 40),
            Record(3, 0, 1023, 1.0f, 0, 1023, 4), std::vector<uint8_t>{}};
}

std::vector<SeedFile> ClipSeeds() {
    std::vector<SeedFile> out;
    for (const FileKind& k : kFileKinds) {
        out.push_back({std::string(k.name) + ".bin", Small(k).Build()});
        out.push_back({std::string(k.name) + "-padded.bin",
                       fixture::With(Small(k), [](PictureRecipe& s) { s.endOfLinePadding = 4; }).Build()});
        out.push_back({std::string(k.name) + "-cut.bin",
                       fixture::With(Small(k), [](PictureRecipe& s) { s.fileSize = 2048 + 40; }).Build()});
    }
    const FileKind& dpx = kFileKinds[0];
    const std::pair<const char*, float> rates[] = {{"24", 24.0f}, {"25", 25.0f}, {"2997", 29.97f}, {"50", 50.0f},
                                                   {"5994", 59.94f}};
    for (const auto& r : rates) {
        const float rate = r.second;
        out.push_back({fmt::format("dpx-timecode-{}.bin", r.first), fixture::With(Small(dpx), [rate](PictureRecipe& s) {
                                                                         s.timeCode = 0x01234567;
                                                                         s.frameRate = rate;
                                                                     }).Build()});
    }
    out.push_back({"dpx-aspect.bin", fixture::With(Small(dpx), [](PictureRecipe& s) {
                                         s.pixelAspectHorizontal = 4;
                                         s.pixelAspectVertical = 3;
                                     }).Build()});
    out.push_back({"dpx-1x1.bin", fixture::With(Small(dpx), [](PictureRecipe& s) {
                                      s.width = 1;
                                      s.height = 1;
                                  }).Build()});
    out.push_back({"dpx-offset.bin", fixture::With(Small(dpx), [](PictureRecipe& s) { s.imageOffset = 8192; }).Build()});
    return out;
}

} // namespace

std::vector<std::vector<uint8_t>> SmallClips() {
    std::vector<std::vector<uint8_t>> out;
    for (const FileKind& k : {kFileKinds[0], kFileKinds[4], kFileKinds[6], kFileKinds[7]}) out.push_back(Small(k).Build());
    return out;
}

std::vector<SeedFile> SeedFiles(const std::string& target) {
    std::vector<SeedFile> out;
    if (target == "clip") return ClipSeeds();
    if (target == "settings") {
        const auto records = Records();
        for (uint8_t clip = 0; clip < 4; ++clip) {
            for (std::size_t i = 0; i < records.size(); ++i) {
                std::vector<uint8_t> input{clip, static_cast<uint8_t>(records[i].size())};
                input.insert(input.end(), records[i].begin(), records[i].end());
                out.push_back({fmt::format("clip{}-record{}.bin", clip, i), input});
            }
        }
    } else if (target == "sidecar") {
        const auto records = Records();
        for (std::size_t i = 0; i < records.size(); ++i) out.push_back({fmt::format("record{}.bin", i), records[i]});
        out.push_back({"largest.bin", std::vector<uint8_t>(4096, 0)});
        out.push_back({"too-large.bin", std::vector<uint8_t>(4097, 0)});
    } else if (target == "layout") {
        out.push_back({"small.ysel", Bytes("layout L\r\n{\r\n\tview orv_dialog(name: \"$$$/A/b=B\", spacing: 10)\r\n\t{\r\n"
                                           "\t\torv_groupbox(name: \"G\", identifier: 'g')\r\n\t\t{\r\n"
                                           "\t\t\torv_number_edit(label: \"N\", minValue: -1.5, maxValue: 5);\r\n"
                                           "\t\t\torv_checkbox(name: \"C\");\r\n\t\t}\r\n\t\torv_ok_cancel_row();\r\n"
                                           "\t}\r\n}\r\n")});
        out.push_back({"radio.ysel", Bytes("layout R { view orv_dialog() { orv_radio_button_group(identifier: 'r') "
                                           "{ orv_radio_button(name: \"a\"); orv_radio_button(name: \"b\"); } "
                                           "orv_popup(label: \"p\"); orv_button(name: \"x\"); orv_static_text(name: "
                                           "\"t\"); } }")});
    } else if (target == "order") {
        // Each record through 37, 27, 47 and 38 in turn.
        const auto records = Records();
        for (uint8_t clip = 0; clip < 4; ++clip) {
            std::vector<uint8_t> input{clip};
            for (const auto& record : records)
                for (uint8_t op : {0, 1, 3, 2, 5, 7}) {
                    input.push_back(op);
                    input.push_back(static_cast<uint8_t>(record.size()));
                    input.insert(input.end(), record.begin(), record.end());
                }
            out.push_back({fmt::format("clip{}.bin", clip), input});
        }
    } else if (target == "farm") {
        const char* manifest =
            R"({"job":"7","summaryJob":"8","shot":"/nonexistent/s/shot.######.dpx","output":"/nonexistent/o/o.######.exr",)"
            R"("script":"/l/job-7.sh","step":2,"alreadyThere":1,"tasks":[[[1,9]],[[11,11],[15,21]]],)"
            R"("records":[{"path":"/nonexistent/s/shot.000001.dpx.dpxsettings","sha256":""}]})";
        const char* log = "importhost farm: task 0: frames 1-9:2\n"
                          "importhost: /nonexistent/s/shot.000003.dpx: cannot decode (code 35)\n"
                          "importhost: /nonexistent/s/shot.000005.dpx to shot.000009.dpx: missing (3 frames)\n"
                          "slurmstepd: error: *** JOB 7 ON n1 CANCELLED AT 2024-01-01T00:00:00 ***\n"
                          "importhost farm: task 0 ended with exit status 1\n";
        out.push_back({"job.txt", Bytes(std::string(manifest) + "\n--log--\n" + log)});
        out.push_back({"refused.txt", Bytes(std::string(manifest) + "\n--log--\nimporthost farm: task 0 refused: "
                                                                   "/x changed since the job was submitted\n")});
    } else if (target == "forms") {
        const auto seeds = WidenedFormSeeds();
        for (std::size_t i = 0; i < seeds.size(); ++i) out.push_back({fmt::format("form{:03}.bin", i), seeds[i]});
    } else if (target == "shot") {
        const char* texts[] = {
            "shot.######.dpx\n1-10\nshot.000001.dpx\nshot.000007.dpx",
            "shot.%06d.dpx\n0-20:5\nshot.000000.dpx\nshot.000015.dpx\nshot.1000000.dpx",
            "plate.#.cin\n\nplate.1.cin\nplate.007.cin\nplate.12.cin",
            "a%d.dpx\n3\na3.dpx\na03.dpx",
            "dir/shot.####.dpx\n5-5\ndir/shot.0005.dpx",
            "x.%4d\n1-2:1\nx.0001\nx.12345",
            "far.######.dpx\n\nfar.000001.dpx\nfar.999999999999.dpx",
            "far.#.dpx\n0-999999999999999999:7\nfar.0.dpx\nfar.700.dpx\nfar.999999999999999994.dpx",
        };
        for (std::size_t i = 0; i < std::size(texts); ++i) out.push_back({fmt::format("shot{}.txt", i), Bytes(texts[i])});
    }
    return out;
}

} // namespace fuzzhost
