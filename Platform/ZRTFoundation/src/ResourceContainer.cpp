/*
 * Reads and writes the list of resources that an importer carries in one ELF section. FromFile
 * walks the section headers on disk, finds the section by name and passes its bytes to Parse,
 * which copies each entry out, so the result needs neither the file nor the buffer afterwards.
 * Serialize produces the layout Parse expects, and the two must change together. Offsets and sizes
 * taken from the input are compared with the bytes available before they are used.
 */
#include "ZRTFoundation/ResourceContainer.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <limits>

namespace ZRT {
namespace {

// Only A to Z are folded; other bytes, including those of UTF-8 sequences, must match exactly. The
// size test comes first because std::equal takes its length from a alone.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Copies with memcpy because a name of odd length leaves the following size field unaligned. The
// check subtracts instead of adding, so a huge offset can't wrap round and pass.
template <class T>
bool ReadAt(std::span<const uint8_t> bytes, std::size_t offset, T& value) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return true;
}

template <class T>
void Append(std::vector<uint8_t>& out, T value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

// Callers check the range against the file size first, since size is allocated before anything is
// read.
bool ReadFileRange(std::ifstream& in, uint64_t offset, uint64_t size, std::vector<uint8_t>& out) {
    out.resize(size);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    return static_cast<uint64_t>(in.gcount()) == size;
}

void SetError(std::string* error, const char* text) {
    if (error) *error = text;
}

} // namespace

// The header is 8 bytes of magic and a 4-byte count. Each entry has a 4-byte type, 4-byte id,
// 2-byte name length, the name, a 4-byte data size, the data, and padding to a multiple of 4. One
// malformed entry rejects the whole section; bytes after the last entry are ignored.
std::optional<ResourceContainer> ResourceContainer::Parse(std::span<const uint8_t> bytes) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0) return std::nullopt;
    uint32_t count = 0;
    ReadAt(bytes, 8, count);
    ResourceContainer result;
    std::size_t at = 12;
    for (uint32_t i = 0; i < count; ++i) {
        Entry e;
        char type[4];
        uint16_t nameLength = 0;
        uint32_t size = 0;
        if (!ReadAt(bytes, at, type) || !ReadAt(bytes, at + 4, e.id) || !ReadAt(bytes, at + 8, nameLength))
            return std::nullopt;
        e.type.assign(type, 4);
        at += 10;
        // at never exceeds bytes.size() here, so the subtraction can't wrap.
        if (bytes.size() - at < nameLength) return std::nullopt;
        e.name.assign(reinterpret_cast<const char*>(bytes.data() + at), nameLength);
        at += nameLength;
        if (!ReadAt(bytes, at, size)) return std::nullopt;
        at += 4;
        if (bytes.size() - at < size) return std::nullopt;
        e.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
        // Rounds up to the next multiple of 4. An unnamed first entry with 3 data bytes starts at
        // 12 and ends at 12 + 10 + 4 + 3 = 29, so the next starts at 32. The min lets the last
        // entry lack its padding: if the section ends at 29, at stays 29.
        at = std::min(bytes.size(), (at + 3) & ~std::size_t{3});
        result.entries_.push_back(std::move(e));
    }
    return result;
}

std::vector<uint8_t> ResourceContainer::Serialize(const std::vector<Entry>& entries) {
    std::vector<uint8_t> out;
    for (char c : kMagic) out.push_back(static_cast<uint8_t>(c));
    Append(out, static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        // Types shorter than four characters are padded with spaces and longer ones cut, as the
        // field has a fixed width.
        char type[4] = {' ', ' ', ' ', ' '};
        std::memcpy(type, e.type.data(), std::min<std::size_t>(4, e.type.size()));
        out.insert(out.end(), type, type + 4);
        // A nonempty name decides that the entry is named, and its id is then replaced by kNamed.
        // Find makes the same test on the name and doesn't look at kNamed.
        const bool named = !e.name.empty();
        Append(out, named ? kNamed : e.id);
        Append(out, static_cast<uint16_t>(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        Append(out, static_cast<uint32_t>(e.data.size()));
        out.insert(out.end(), e.data.begin(), e.data.end());
        while (out.size() % 4) out.push_back(0);
    }
    return out;
}

std::optional<ResourceContainer> ResourceContainer::FromFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SetError(error, "cannot open the file");
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const auto fileSize = static_cast<uint64_t>(in.tellg());
    in.seekg(0);
    Elf64_Ehdr eh{};
    in.read(reinterpret_cast<char*>(&eh), sizeof eh);
    if (in.gcount() != sizeof eh || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB) {
        SetError(error, "not a 64-bit little-endian ELF file");
        return std::nullopt;
    }
    // Requiring e_shoff to lie within the file also keeps the later fileSize - eh.e_shoff from
    // wrapping.
    if (eh.e_shoff == 0 || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shoff > fileSize) {
        SetError(error, "the file has no section headers");
        return std::nullopt;
    }
    auto readSection = [&](uint64_t index, Elf64_Shdr& sh) {
        const uint64_t at = eh.e_shoff + index * sizeof(Elf64_Shdr);
        if (at + sizeof sh > fileSize) return false;
        in.seekg(static_cast<std::streamoff>(at));
        in.read(reinterpret_cast<char*>(&sh), sizeof sh);
        return in.gcount() == sizeof sh;
    };
    Elf64_Shdr first{};
    if (!readSection(0, first)) {
        SetError(error, "damaged section headers");
        return std::nullopt;
    }
    // ELF's extended numbering: a section count too large for the 16-bit header field is stored as
    // 0 there and kept in sh_size of section 0. In the same way, SHN_XINDEX sends the reader to
    // sh_link for the string table index. That is why section 0 is read first.
    const uint64_t count = eh.e_shnum ? eh.e_shnum : first.sh_size;
    const uint64_t strIndex = eh.e_shstrndx == SHN_XINDEX ? first.sh_link : eh.e_shstrndx;
    Elf64_Shdr strtab{};
    // Dividing the remaining bytes by the header size bounds count without a multiplication that
    // could overflow.
    if (count == 0 || count > (fileSize - eh.e_shoff) / sizeof(Elf64_Shdr) || strIndex >= count ||
        !readSection(strIndex, strtab) || strtab.sh_offset > fileSize || strtab.sh_size > fileSize - strtab.sh_offset) {
        SetError(error, "damaged section headers");
        return std::nullopt;
    }
    std::vector<uint8_t> names;
    if (!ReadFileRange(in, strtab.sh_offset, strtab.sh_size, names)) {
        SetError(error, "damaged section names");
        return std::nullopt;
    }
    for (uint64_t i = 0; i < count; ++i) {
        Elf64_Shdr sh{};
        if (!readSection(i, sh)) break;
        if (sh.sh_name >= names.size()) continue;
        const char* name = reinterpret_cast<const char*>(names.data() + sh.sh_name);
        // The name is measured only up to the end of the table, so a missing terminator can't lead
        // the scan beyond the buffer.
        const std::size_t maxLength = names.size() - sh.sh_name;
        if (std::string_view(name, strnlen(name, maxLength)) != kSectionName) continue;
        // SHT_NOBITS sections occupy no bytes in the file, so there would be nothing to read.
        if (sh.sh_type == SHT_NOBITS || sh.sh_offset > fileSize || sh.sh_size > fileSize - sh.sh_offset) break;
        std::vector<uint8_t> data;
        if (!ReadFileRange(in, sh.sh_offset, sh.sh_size, data)) break;
        // The first section with the right name that can be read settles the result, even if
        // parsing it fails.
        auto parsed = Parse(data);
        if (!parsed) SetError(error, "the resource section is damaged");
        return parsed;
    }
    SetError(error, "the file has no importer resources");
    return std::nullopt;
}

// Among duplicates the first in section order wins. The pointer refers into entries_ and lasts as
// long as the container keeps them.
const ResourceContainer::Entry* ResourceContainer::Find(std::string_view type, uint32_t id) const {
    for (const Entry& e : entries_)
        if (e.name.empty() && e.id == id && EqualNoCase(e.type, type)) return &e;
    return nullptr;
}

const ResourceContainer::Entry* ResourceContainer::Find(std::string_view type, std::string_view name) const {
    for (const Entry& e : entries_)
        if (!e.name.empty() && EqualNoCase(e.name, name) && EqualNoCase(e.type, type)) return &e;
    return nullptr;
}

} // namespace ZRT
