#include "hostlib/Clip.h"

#include "ZRTFoundation/StringUtils.h"

#include <cstring>

namespace hostlib {

Clip::Clip(std::shared_ptr<Plugin> plugin) : plugin_(std::move(plugin)) {}

Clip::~Clip() {
    if (instance_) plugin_->Call(9, &fileSlot_, instance_);
    else if (fileSlot_) Close();
}

int32_t Clip::Open(const std::string& path, int32_t accessMode) {
    orvcore::utility::UTF16String wide;
    if (!ZRT::UTF8ToUTF16(path, wide)) {
        // Not UTF-8: hand the bytes over as Latin-1, the plug-in answers for it.
        wide.clear();
        for (char c : path) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return OpenUTF16(std::u16string(wide.begin(), wide.end()), accessMode);
}

int32_t Clip::OpenUTF16(const std::u16string& path, int32_t accessMode) {
    FileOpenRecord r;
    const char16_t* text = path.c_str();
    r.Put<const char16_t*>(12, text);
    r.Put<void*>(36, instance_);
    r.Put<int32_t>(48, accessMode);
    const int32_t result = plugin_->Call(39, &fileSlot_, r.data());
    instance_ = r.Get<void*>(36);
    return result;
}

int32_t Clip::GetClipInfo(ClipInfoRecord& record) {
    record.Put<void*>(198, instance_);
    record.Put<char*>(206, settings_.get());
    const int32_t result = plugin_->Call(37, nullptr, record.data());
    instance_ = record.Get<void*>(198);
    if (char* now = record.Get<char*>(206); now != settings_.get()) {
        settings_.reset(now);  // the plug-in's new block; the old one is ours to free
    }
    return result;
}

int32_t Clip::GetFrameSize(int32_t& width, int32_t& height) {
    FrameSizeRecord r;
    r.Put<void*>(0, instance_);
    const int32_t result = plugin_->Call(45, r.data(), nullptr);
    width = r.Get<int32_t>(24);
    height = r.Get<int32_t>(28);
    return result;
}

int32_t Clip::GetTimecode(TimecodeRecord& record) {
    record.Put<void*>(0, instance_);
    return plugin_->Call(52, nullptr, record.data());
}

int32_t Clip::ChoosePixelFormat(int32_t index, uint32_t& layout) { return ChoosePixelFormat(index, layout, Settings()); }

int32_t Clip::ChoosePixelFormat(int32_t index, uint32_t& layout, const void* prefs) {
    PixelFormatRecord r;
    r.Put<void*>(0, instance_);
    r.Put<uint32_t>(8, layout);
    r.Put<const void*>(12, prefs);
    const int32_t result = plugin_->Call(27, static_cast<intptr_t>(index), reinterpret_cast<intptr_t>(r.data()));
    layout = r.Get<uint32_t>(8);
    return result;
}

int32_t Clip::GetSourceFrame(uint32_t layout, FramePtr& frame) { return GetSourceFrame(layout, Settings(), frame); }

int32_t Clip::GetSourceFrame(uint32_t layout, const void* prefs, FramePtr& frame) {
    // The frame description: its layout code at byte 8.
    alignas(8) uint8_t description[16] = {};
    std::memcpy(description + 8, &layout, sizeof layout);
    void* handle = nullptr;
    SourceFrameRecord r;
    r.Put<void*>(0, instance_);
    r.Put<void*>(20, description);
    r.Put<void**>(36, &handle);
    r.Put<const void*>(44, prefs);
    const int32_t result = plugin_->Call(47, reinterpret_cast<intptr_t>(fileSlot_), reinterpret_cast<intptr_t>(r.data()));
    frame.reset(result == 0 ? static_cast<Frame*>(handle) : nullptr);
    return result;
}

int32_t Clip::SettingsDialog(bool defaultsOnly) {
    SettingsDialogRecord r;
    r.Put<char*>(0, settings_.get());
    r.Put<uint8_t>(12, defaultsOnly ? 1 : 0);
    return plugin_->Call(38, nullptr, r.data());
}

int32_t Clip::Close() { return plugin_->Call(8, &fileSlot_, instance_); }

int32_t Clip::SettingsSize() const { return settings_ ? HostGetPtrSize(settings_.get()) : 0; }

std::vector<uint8_t> Clip::SettingsBytes() const {
    if (!settings_) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(settings_.get());
    return std::vector<uint8_t>(p, p + SettingsSize());
}

void Clip::SetSettings(const std::vector<uint8_t>& bytes) {
    HostBlock block = MakeHostBlock(static_cast<uint32_t>(bytes.size()));
    if (block && !bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
    settings_ = std::move(block);
}

} // namespace hostlib
