#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The include graph between units: each library under Platform/, each
// folder under Src/ (a file at the top of Src/ would be a unit of its own),
// and HostApp's: each of hostlib's libraries (a folder under HostApp/lib),
// clipreport, importhost and the Python module. Edges come from the
// #include "..." lines, resolved the way the compiler would against the
// including file's folder, every include/ folder, Src/ itself (each plug-in
// library's root names its folder), importhost's and clipreport's folders;
// includes that resolve to nothing of ours are left out.
struct Edge {
    std::string from;
    std::string to;
    std::string example;  // file:line of one include that makes the edge
};

const char* const kTopOfSrc = "Src/ (its top)";

// The unit a file (relative to the tree's root) belongs to; none outside
// Platform/, Src/ and HostApp/.
std::optional<std::string> UnitOf(const fs::path& relative) {
    auto part = relative.begin();
    if (part == relative.end()) return std::nullopt;
    const std::string top = part->string();
    if (top != "Platform" && top != "Src" && top != "HostApp") return std::nullopt;
    if (++part == relative.end()) return std::nullopt;
    const fs::path second = *part;
    if (std::next(part) == relative.end()) return top == "Src" ? std::optional<std::string>(kTopOfSrc) : std::nullopt;
    if (top == "HostApp") {
        if (second == "lib") return "HostApp/hostlib/" + std::next(part)->string();
        if (second == "importhost") return "HostApp/importhost";
        if (second == "clipreport") return "HostApp/clipreport";
        if (second == "python") return "HostApp/python";
        return std::nullopt;
    }
    return top + "/" + second.string();
}

bool IsSource(const fs::path& file) {
    static const std::set<std::string> kExtensions = {".h", ".hpp", ".inl", ".ipp", ".cpp", ".cc"};
    return kExtensions.contains(file.extension().string());
}

// The name in a line `#include "name"`, blanks allowed around the '#'.
std::optional<std::string> QuotedInclude(std::string_view line) {
    const auto skipBlanks = [&] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    };
    const auto take = [&](std::string_view word) {
        skipBlanks();
        if (!line.starts_with(word)) return false;
        line.remove_prefix(word.size());
        return true;
    };
    if (!take("#") || !take("include") || !take("\"")) return std::nullopt;
    const std::size_t end = line.find('"');
    if (end == std::string_view::npos || end == 0) return std::nullopt;
    return std::string(line.substr(0, end));
}

// One include of ours: the including file and the file it resolves to,
// both relative to the tree's root, and where the line is.
struct Include {
    fs::path from;
    fs::path to;
    std::string where;  // file:line includes "name"
};

std::vector<Include> Includes(const fs::path& root) {
    std::vector<fs::path> sources;
    std::vector<fs::path> includeRoots = {root / "Src", root / "HostApp/importhost", root / "HostApp/clipreport"};
    for (const char* top : {"Platform", "Src", "HostApp"}) {
        if (!fs::is_directory(root / top)) continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / top)) {
            if (entry.is_directory() && entry.path().filename() == "include") includeRoots.push_back(entry.path());
            if (entry.is_regular_file() && IsSource(entry.path())) sources.push_back(entry.path());
        }
    }
    std::sort(sources.begin(), sources.end());
    std::sort(includeRoots.begin() + 3, includeRoots.end());

    std::vector<Include> out;
    for (const fs::path& source : sources) {
        std::ifstream in(source);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::optional<std::string> name = QuotedInclude(line);
            if (!name) continue;
            std::vector<fs::path> candidates = {source.parent_path() / *name};
            for (const fs::path& includeRoot : includeRoots) candidates.push_back(includeRoot / *name);
            for (const fs::path& candidate : candidates) {
                if (!fs::is_regular_file(candidate)) continue;
                const fs::path from = source.lexically_relative(root);
                out.push_back({from, candidate.lexically_normal().lexically_relative(root),
                               from.string() + ":" + std::to_string(number) + " includes \"" + *name + "\""});
                break;
            }
        }
    }
    return out;
}

std::vector<Edge> IncludeEdges(const fs::path& root) {
    std::map<std::pair<std::string, std::string>, std::string> edges;
    for (const Include& include : Includes(root)) {
        const std::optional<std::string> from = UnitOf(include.from), to = UnitOf(include.to);
        if (from && to && *to != *from) edges.try_emplace({*from, *to}, include.where);
    }
    std::vector<Edge> out;
    for (const auto& [ends, example] : edges) out.push_back({ends.first, ends.second, example});
    return out;
}

// The units that lie on a cycle together (the strongly connected components
// of more than one unit), each with the includes that join them.
std::vector<std::vector<std::string>> Cycles(const std::vector<Edge>& edges) {
    std::map<std::string, std::vector<std::string>> next;
    for (const Edge& e : edges) {
        next[e.from].push_back(e.to);
        next[e.to];
    }
    auto reaches = [&](const std::string& from, const std::string& to) {
        std::set<std::string> seen;
        std::vector<std::string> stack = {from};
        while (!stack.empty()) {
            const std::string unit = stack.back();
            stack.pop_back();
            if (unit == to) return true;
            if (!seen.insert(unit).second) continue;
            for (const std::string& n : next[unit]) stack.push_back(n);
        }
        return false;
    };
    std::vector<std::vector<std::string>> components;
    std::set<std::string> placed;
    for (const auto& [unit, unused] : next) {
        if (placed.contains(unit)) continue;
        std::vector<std::string> component = {unit};
        for (const auto& [other, unused2] : next)
            if (other != unit && !placed.contains(other) && reaches(unit, other) && reaches(other, unit))
                component.push_back(other);
        if (component.size() < 2) continue;
        placed.insert(component.begin(), component.end());
        std::vector<std::string> report = component;
        for (const Edge& e : edges) {
            const auto in = [&](const std::string& u) {
                return std::find(component.begin(), component.end(), u) != component.end();
            };
            if (in(e.from) && in(e.to)) report.push_back("  " + e.from + " -> " + e.to + ": " + e.example);
        }
        components.push_back(report);
    }
    return components;
}

// The cycles that touch a unit whose name starts with prefix, one message.
std::string CyclesTouching(const std::vector<Edge>& edges, const std::string& prefix) {
    std::string message;
    for (const std::vector<std::string>& cycle : Cycles(edges)) {
        const bool touches = std::any_of(cycle.begin(), cycle.end(), [&](const std::string& unit) {
            return unit.starts_with(prefix);
        });
        if (!touches) continue;
        message += "cycle between";
        for (const std::string& line : cycle) message += (line.starts_with("  ") ? "\n" : " ") + line;
        message += "\n";
    }
    return message;
}

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A small tree with one cycle (a and b, through a source file and an
// include/ folder), a unit that only depends on it, and includes the check
// must not follow (system headers, files of no unit).
TEST(IncludeGraph, ReportsEachCycleWithTheIncludesThatMakeIt) {
    const TempDir tree;
    const fs::path& root = tree.path();
    Write(root / "Platform/a/include/a/A.h", "#pragma once\n#include \"b/B.h\"\n#include <vector>\n");
    Write(root / "Platform/b/include/b/B.h", "#pragma once\n");
    Write(root / "Platform/b/src/B.cpp", "#include \"b/B.h\"\n  #  include \"a/A.h\"\n");
    Write(root / "Platform/c/src/C.cpp", "#include \"a/A.h\"\n#include \"Local.h\"\n#include \"third/party.h\"\n");
    Write(root / "Platform/c/src/Local.h", "#pragma once\n");
    Write(root / "Src/host/Entry.cpp", "#include \"Dialog.h\"\n#include \"a/A.h\"\n");
    Write(root / "Src/Dialog.h", "#pragma once\n#include \"host/Entry.h\"\n");
    Write(root / "Src/host/Entry.h", "#pragma once\n");

    const std::vector<std::vector<std::string>> cycles = Cycles(IncludeEdges(root));
    ASSERT_EQ(cycles.size(), 2u);
    const std::string platform = CyclesTouching(IncludeEdges(root), "Platform/");
    EXPECT_EQ(platform,
              "cycle between Platform/a Platform/b\n"
              "  Platform/a -> Platform/b: Platform/a/include/a/A.h:2 includes \"b/B.h\"\n"
              "  Platform/b -> Platform/a: Platform/b/src/B.cpp:2 includes \"a/A.h\"\n");
    const std::string src = CyclesTouching(IncludeEdges(root), "Src/");
    EXPECT_NE(src.find("Src/ (its top) -> Src/host: Src/Dialog.h:2"), std::string::npos) << src;
    EXPECT_NE(src.find("Src/host -> Src/ (its top): Src/host/Entry.cpp:1"), std::string::npos) << src;
}

TEST(IncludeGraph, PlatformHasNoCycles) {
    const std::vector<Edge> edges = IncludeEdges(IMPORTER_SOURCE_DIR);
    // The graph was read at all: a dependency every build has.
    EXPECT_TRUE(std::any_of(edges.begin(), edges.end(), [](const Edge& e) {
        return e.from == "Platform/orvcore" && e.to == "Platform/ZRTFoundation";
    }));
    const std::string cycles = CyclesTouching(edges, "Platform/");
    EXPECT_TRUE(cycles.empty()) << cycles;
}

TEST(IncludeGraph, SrcHasNoCycles) {
    const std::vector<Edge> edges = IncludeEdges(IMPORTER_SOURCE_DIR);
    EXPECT_TRUE(std::any_of(edges.begin(), edges.end(), [](const Edge& e) {
        return e.from == "Src/host" && e.to == "Src/formats";
    }));
    const std::string cycles = CyclesTouching(edges, "Src/");
    EXPECT_TRUE(cycles.empty()) << cycles;
}

// The units one includes, of those whose names start with prefix.
std::set<std::string> IncludedFrom(const std::vector<Edge>& edges, const std::string& from, const std::string& prefix) {
    std::set<std::string> to;
    for (const Edge& e : edges)
        if (e.from.starts_with(from) && e.to.starts_with(prefix)) to.insert(e.to + " (" + e.example + ")");
    return to;
}

// The one header of the plug-in the host may share beside its protocol:
// the descriptor table, which includes nothing of the plug-in itself.
const fs::path kPixelForms = "Src/formats/PixelForms.h";

// The host knows the plug-in only through its protocol headers and the
// descriptor table, the host library never reaches up into the program, and
// neither the plug-in nor the platform reaches into the host.
TEST(IncludeGraph, HostAppReachesThePlugInOnlyThroughItsProtocol) {
    const std::vector<Edge> edges = IncludeEdges(IMPORTER_SOURCE_DIR);
    EXPECT_TRUE(std::any_of(edges.begin(), edges.end(), [](const Edge& e) {
        return e.from == "HostApp/importhost" && e.to == "HostApp/hostlib/core";
    }));
    for (const Include& include : Includes(IMPORTER_SOURCE_DIR)) {
        if (*include.from.begin() == "HostApp" && *include.to.begin() == "Src") {
            EXPECT_TRUE(UnitOf(include.to) == "Src/protocol" || include.to == kPixelForms) << include.where;
        }
        EXPECT_NE(include.from, kPixelForms) << include.where;
    }
    EXPECT_EQ(IncludedFrom(edges, "HostApp/hostlib", "HostApp/importhost"), std::set<std::string>{});
    EXPECT_EQ(IncludedFrom(edges, "HostApp/hostlib", "HostApp/clipreport"), std::set<std::string>{});
    // The reports importhost shares with the Python module know no command.
    EXPECT_EQ(IncludedFrom(edges, "HostApp/clipreport", "HostApp/importhost"), std::set<std::string>{});
    EXPECT_EQ(IncludedFrom(edges, "HostApp/python", "HostApp/importhost"), std::set<std::string>{});
    EXPECT_TRUE(std::any_of(edges.begin(), edges.end(), [](const Edge& e) {
        return e.from == "HostApp/importhost" && e.to == "HostApp/clipreport";
    }));
    EXPECT_EQ(IncludedFrom(edges, "Src/", "HostApp/"), std::set<std::string>{});
    EXPECT_EQ(IncludedFrom(edges, "Platform/", "HostApp/"), std::set<std::string>{});
    const std::string cycles = CyclesTouching(edges, "HostApp/");
    EXPECT_TRUE(cycles.empty()) << cycles;
}

// hostlib's libraries stack: the core serves any importer, the presenters
// and writers build on it, and only the importer knowledge knows this one.
TEST(IncludeGraph, HostlibLibrariesIncludeOnlyTheLibrariesBelowThem) {
    const std::map<std::string, std::set<std::string>> below = {
        {"core", {}},
        {"dialog", {"core"}},
        {"terminal", {"core", "dialog"}},
        {"web", {"core", "dialog"}},
        {"writers", {"core"}},
        {"importer", {"core", "dialog"}},
    };
    const std::vector<Edge> edges = IncludeEdges(IMPORTER_SOURCE_DIR);
    for (const fs::directory_entry& folder : fs::directory_iterator(fs::path(IMPORTER_SOURCE_DIR) / "HostApp/lib")) {
        if (!folder.is_directory()) continue;
        EXPECT_TRUE(below.contains(folder.path().filename().string())) << folder.path() << " is in no layer";
    }
    const std::string prefix = "HostApp/hostlib/";
    int seen = 0;
    for (const Edge& e : edges) {
        if (!e.from.starts_with(prefix) || !e.to.starts_with(prefix)) continue;
        ++seen;
        const auto from = below.find(e.from.substr(prefix.size()));
        ASSERT_NE(from, below.end()) << e.from;
        EXPECT_TRUE(from->second.contains(e.to.substr(prefix.size()))) << e.from << " -> " << e.to << ": " << e.example;
    }
    EXPECT_GT(seen, 0);  // the libraries were found at all
    // The importer knowledge builds on the core: the arrow that is allowed was seen.
    EXPECT_TRUE(std::any_of(edges.begin(), edges.end(), [](const Edge& e) {
        return e.from == "HostApp/hostlib/importer" && e.to == "HostApp/hostlib/core";
    }));
}

// What the host knows of this importer beyond the protocol stays in the host.
TEST(IncludeGraph, TheImporterKnowledgeIsIncludedOnlyFromHostApp) {
    int seen = 0;
    for (const Include& include : Includes(IMPORTER_SOURCE_DIR)) {
        if (UnitOf(include.to) != "HostApp/hostlib/importer") continue;
        ++seen;
        EXPECT_EQ(*include.from.begin(), "HostApp") << include.where;
    }
    EXPECT_GT(seen, 0);  // the folder was found at all
}

} // namespace
