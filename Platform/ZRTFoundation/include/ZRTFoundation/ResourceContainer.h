#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ZRT {

// The resources an importer carries in its "importer_resources" section:
// "XIMPRES1", a count, then entries of type, id or name, and data.
class ResourceContainer {
public:
    struct Entry {
        std::string type;      // 4 ASCII letters
        uint32_t id = 0;       // kNamed for a named entry
        std::string name;      // empty for a numbered entry
        std::vector<uint8_t> data;
    };
    static constexpr uint32_t kNamed = 0xFFFFFFFFu;
    static constexpr std::string_view kSectionName = "importer_resources";
    static constexpr std::string_view kMagic = "XIMPRES1";

    // Parses a section's bytes; nullopt when they are malformed.
    static std::optional<ResourceContainer> Parse(std::span<const uint8_t> bytes);
    // Reads the section from an ELF file by its section header, without
    // loading the file; nullopt when the file has none or cannot be read.
    static std::optional<ResourceContainer> FromFile(const std::string& path, std::string* error = nullptr);

    // Lookup without regard to ASCII case of type and name.
    const Entry* Find(std::string_view type, uint32_t id) const;
    const Entry* Find(std::string_view type, std::string_view name) const;
    const std::vector<Entry>& Entries() const { return entries_; }

    // The section image of a list of entries.
    static std::vector<uint8_t> Serialize(const std::vector<Entry>& entries);

private:
    std::vector<Entry> entries_;
};

} // namespace ZRT
