#pragma once
#include "hostlib/FrameStore.h"
#include "hostlib/HostBlock.h"
#include "hostlib/Plugin.h"
#include "hostlib/Records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hostlib {

// One clip opened through an importer: its file slot, its instance and its
// settings block, driven through typed selector calls. Disposes the instance
// (selector 9) when destroyed.
class Clip {
public:
    explicit Clip(std::shared_ptr<Plugin> plugin);
    ~Clip();
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    // Selector 39 with a UTF-8 path (converted to UTF-16) or a UTF-16 one.
    int32_t Open(const std::string& path, int32_t accessMode = hostrec::fileopen::kAccessReadOnly);
    int32_t OpenUTF16(const std::u16string& path, int32_t accessMode = hostrec::fileopen::kAccessReadOnly);
    // Selector 37. The clip's settings block goes in at 206; a new block the
    // plug-in put there is adopted and the old one freed.
    int32_t GetClipInfo(ClipInfoRecord& record);
    int32_t GetClipInfo() {
        ClipInfoRecord r;
        return GetClipInfo(r);
    }
    // Selector 45.
    int32_t GetFrameSize(int32_t& width, int32_t& height);
    // Selector 52.
    int32_t GetTimecode(TimecodeRecord& record);
    // Selector 27 with the clip's settings block, or another 32-byte record,
    // which goes over in a host block of its own as the protocol asks.
    int32_t ChoosePixelFormat(int32_t index, uint32_t& layout);
    int32_t ChoosePixelFormat(int32_t index, uint32_t& layout, const void* prefs);
    // Selector 47 likewise.
    int32_t GetSourceFrame(uint32_t layout, FramePtr& frame);
    int32_t GetSourceFrame(uint32_t layout, const void* prefs, FramePtr& frame);
    // Selector 38 on the clip's settings block.
    int32_t SettingsDialog(bool defaultsOnly);
    // Selector 8.
    int32_t Close();

    // The settings block, null before clip description made one.
    char* Settings() const { return settings_.get(); }
    int32_t SettingsSize() const;
    std::vector<uint8_t> SettingsBytes() const;
    // Hands the clip a stored record (a new host block of its size).
    void SetSettings(const std::vector<uint8_t>& bytes);

    void* Instance() const { return instance_; }
    void* FileReference() const { return fileSlot_; }
    void** FileSlot() { return &fileSlot_; }
    const Plugin& GetPlugin() const { return *plugin_; }

private:
    std::shared_ptr<Plugin> plugin_;
    void* instance_ = nullptr;
    void* fileSlot_ = nullptr;
    HostBlock settings_;
};

} // namespace hostlib
