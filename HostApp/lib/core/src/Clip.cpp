#include "hostlib/Clip.h"

#include "protocol/Selectors.h"
#include "ZRTFoundation/StringUtils.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace hostlib {
namespace {

// The importer asks the host the size of the block it is handed: a record
// that is not the clip's own block is copied into one of a record's size.
constexpr uint32_t kRecordSize = 32;

const void* AsHostBlock(const void* prefs, const char* clipBlock, HostBlock& copy) {
    if (!prefs || prefs == clipBlock) return prefs;
    copy = MakeHostBlock(kRecordSize);
    if (!copy) return nullptr;
    std::memcpy(copy.get(), prefs, kRecordSize);
    return copy.get();
}

} // namespace

Clip::Clip(std::shared_ptr<Plugin> plugin) : plugin_(std::move(plugin)) {}

Clip::~Clip() {
    if (instance_) plugin_->Call(SEL_DISPOSE_INSTANCE, &fileSlot_, instance_);
    else if (fileSlot_) Close();
}

int32_t Clip::Open(const std::string& path, int32_t accessMode) {
    orvcore::utility::UTF16String wide;
    if (ZRT::UTF8ToUTF16(path, wide)) return OpenUTF16(std::u16string(wide.begin(), wide.end()), accessMode);
    // A name that is not UTF-8 (Latin-1 from an old scanner) has no UTF-16
    // form that names the same file: the importer is handed this process's
    // descriptor of it instead, which it opens for itself.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return OpenUTF16(u"", accessMode);  // the importer's own "cannot be opened"
    const std::string alias = "/proc/self/fd/" + std::to_string(fd);
    const int32_t result = OpenUTF16(std::u16string(alias.begin(), alias.end()), accessMode);
    ::close(fd);  // the importer holds a descriptor of its own
    return result;
}

int32_t Clip::OpenUTF16(const std::u16string& path, int32_t accessMode) {
    FileOpenRecord r;
    const char16_t* text = path.c_str();
    r.Put(hostrec::fileopen::path, text);
    r.Put(hostrec::fileopen::instance, instance_);
    r.Put(hostrec::fileopen::accessMode, accessMode);
    const int32_t result = plugin_->Call(SEL_OPEN_FILE, &fileSlot_, r.data());
    instance_ = r.Get(hostrec::fileopen::instance);
    return result;
}

int32_t Clip::GetClipInfo(ClipInfoRecord& record) {
    record.Put(hostrec::clipinfo::instance, instance_);
    record.Put(hostrec::clipinfo::prefs, settings_.get());
    const int32_t result = plugin_->Call(SEL_GET_CLIP_INFO, nullptr, record.data());
    instance_ = record.Get(hostrec::clipinfo::instance);
    if (char* now = record.Get(hostrec::clipinfo::prefs); now != settings_.get()) {
        settings_.reset(now);  // the plug-in's new block; the old one is ours to free
    }
    return result;
}

int32_t Clip::GetFrameSize(int32_t& width, int32_t& height) {
    FrameSizeRecord r;
    r.Put(hostrec::framesize::instance, instance_);
    const int32_t result = plugin_->Call(SEL_GET_FRAME_SIZE, r.data(), nullptr);
    width = r.Get(hostrec::framesize::width);
    height = r.Get(hostrec::framesize::height);
    return result;
}

int32_t Clip::GetTimecode(TimecodeRecord& record) {
    record.Put(hostrec::timecode::instance, instance_);
    return plugin_->Call(SEL_GET_TIMECODE, nullptr, record.data());
}

int32_t Clip::ChoosePixelFormat(int32_t index, uint32_t& layout) { return ChoosePixelFormat(index, layout, Settings()); }

int32_t Clip::ChoosePixelFormat(int32_t index, uint32_t& layout, const void* prefs) {
    HostBlock copy;
    PixelFormatRecord r;
    r.Put(hostrec::pixelformat::instance, instance_);
    r.Put(hostrec::pixelformat::layout, layout);
    r.Put(hostrec::pixelformat::prefs, AsHostBlock(prefs, settings_.get(), copy));
    const int32_t result = plugin_->Call(SEL_CHOOSE_PIXEL_FORMAT, static_cast<intptr_t>(index), reinterpret_cast<intptr_t>(r.data()));
    layout = r.Get(hostrec::pixelformat::layout);
    return result;
}

int32_t Clip::GetSourceFrame(uint32_t layout, FramePtr& frame) { return GetSourceFrame(layout, Settings(), frame); }

int32_t Clip::GetSourceFrame(uint32_t layout, const void* prefs, FramePtr& frame) {
    // The frame description: its layout code, the rest reserved.
    alignas(8) uint8_t description[16] = {};
    hostrec::Put(description, hostrec::framedesc::layout, layout);
    void* handle = nullptr;
    HostBlock copy;
    SourceFrameRecord r;
    r.Put(hostrec::sourceframe::instance, instance_);
    r.Put(hostrec::sourceframe::frameDescription, description);
    r.Put(hostrec::sourceframe::frameOut, &handle);
    r.Put(hostrec::sourceframe::prefs, AsHostBlock(prefs, settings_.get(), copy));
    const int32_t result = plugin_->Call(SEL_GET_SOURCE_FRAME, reinterpret_cast<intptr_t>(fileSlot_), reinterpret_cast<intptr_t>(r.data()));
    frame.reset(result == 0 ? static_cast<Frame*>(handle) : nullptr);
    return result;
}

int32_t Clip::SettingsDialog(bool defaultsOnly) {
    SettingsDialogRecord r;
    r.Put(hostrec::settingsdialog::prefs, settings_.get());
    r.Put(hostrec::settingsdialog::defaultsOnly, defaultsOnly ? 1 : 0);
    return plugin_->Call(SEL_SETTINGS_DIALOG, nullptr, r.data());
}

int32_t Clip::Close() { return plugin_->Call(SEL_CLOSE_FILE, &fileSlot_, instance_); }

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
