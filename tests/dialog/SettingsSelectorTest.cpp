#include "DialogTestSupport.h"
#include "TempDir.h"

#include "hostlib/HostBlock.h"
#include "hostlib/HostServices.h"
#include "hostlib/Plugin.h"
#include "hostlib/Records.h"
#include "orvcore/config/Error.h"
#include "orvui/ui/UI_NodeManager.h"
#include "orvworkspace/workspace/WorkspaceUtils.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using hostlib::dialog::DialogAction;
using hostlib::dialog::ScriptedDialogSupplier;

const std::vector<uint8_t> kDefaultBytes = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x03, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00,
                                            0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Installs a presenter for the length of a test.
class Presenter {
public:
    explicit Presenter(std::vector<DialogAction> actions)
        : supplier(boost::make_shared<ScriptedDialogSupplier>(std::move(actions))) {
        orvui::ui::UI_NodeManager::Get(false).SetDefaultDrawSupplier(supplier);
    }
    ~Presenter() { orvui::ui::UI_NodeManager::Get(false).SetDefaultDrawSupplier(nullptr); }
    boost::shared_ptr<ScriptedDialogSupplier> supplier;
};

std::shared_ptr<hostlib::Plugin> LoadPlugin(const std::string& path = IMPORTER_PLUGIN_PATH) {
    std::string error;
    auto plugin = hostlib::Plugin::Load(path, error);
    EXPECT_TRUE(plugin) << error;
    return plugin;
}

// A host block holding the record, as a host hands a stored one in.
hostlib::HostBlock Block(const ImporterDPXPrefsRec& rec, uint32_t size = 32) {
    auto block = hostlib::MakeHostBlock(size);
    std::memcpy(block.get(), &rec, std::min<std::size_t>(size, sizeof rec));
    return block;
}

std::vector<uint8_t> Read(const hostlib::HostBlock& block, std::size_t n = 32) {
    return std::vector<uint8_t>(block.get(), block.get() + n);
}

int32_t Call38(const hostlib::Plugin& plugin, char* prefs, bool defaultsOnly, hostlib::SettingsDialogRecord& r) {
    r.Put<char*>(0, prefs);
    r.Put<uint8_t>(12, defaultsOnly ? 1 : 0);
    return plugin.Call(38, nullptr, r.data());
}

int32_t Call38(const hostlib::Plugin& plugin, char* prefs, bool defaultsOnly) {
    hostlib::SettingsDialogRecord r;
    return Call38(plugin, prefs, defaultsOnly, r);
}

TEST(SettingsSelector, DefaultsOnlyAnswersSizeOrDefaultRecord) {
    auto plugin = LoadPlugin();
    ASSERT_TRUE(plugin);
    Presenter presenter({DialogAction::PressOk()});

    hostlib::SettingsDialogRecord r;
    for (std::size_t i = 0; i < 16; ++i) r.bytes[i] = static_cast<uint8_t>(0xA0 + i);
    r.Put<char*>(0, nullptr);
    r.Put<uint8_t>(12, 1);
    const auto before = r.bytes;
    EXPECT_EQ(plugin->Call(38, nullptr, r.data()), 0);
    EXPECT_EQ(r.Get<int32_t>(8), 32);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i >= 8 && i <= 11) continue;
        EXPECT_EQ(r.bytes[i], before[i]) << i;
    }

    ImporterDPXPrefsRec junk;
    std::memset(&junk, 0x5A, sizeof junk);
    auto block = Block(junk);
    EXPECT_EQ(Call38(*plugin, block.get(), true), 0);
    EXPECT_EQ(Read(block), kDefaultBytes);
    EXPECT_EQ(presenter.supplier->GetRunCount(), 0);
}

struct RunCase {
    const char* name;
    std::vector<DialogAction> actions;
    bool installPresenter;
    int32_t answer;
    bool edited;  // the record takes the Video preset
};

class SettingsRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(SettingsRun, AnswersAndStoresByHowTheDialogEnded) {
    const auto& c = GetParam();
    auto plugin = LoadPlugin();
    ASSERT_TRUE(plugin);
    std::optional<Presenter> presenter;
    if (c.installPresenter) presenter.emplace(c.actions);

    const auto start = dialogtest::Record10();
    auto block = Block(start);
    EXPECT_EQ(Call38(*plugin, block.get(), false), c.answer) << c.name;
    auto expected = start;
    if (c.edited) ApplyPreset(expected, 1);
    EXPECT_EQ(Read(block), dialogtest::Bytes(expected)) << c.name;
    if (presenter) {
        EXPECT_EQ(presenter->supplier->GetRunCount(), 1) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SettingsRun,
    ::testing::Values(
        RunCase{"ok", {DialogAction::ChooseItem("pmPreset", "Video"), DialogAction::PressOk()}, true, 0, true},
        RunCase{"cancel", {DialogAction::ChooseItem("pmPreset", "Video"), DialogAction::PressCancel()}, true, 300, false},
        RunCase{"closed_otherwise", {DialogAction::ChooseItem("pmPreset", "Video")}, true, 0, false},
        RunCase{"no_presenter", {}, false, 0, false}));

TEST(SettingsSelector, OkWithoutEditNormalisesOnlyUnits) {
    auto plugin = LoadPlugin();
    ASSERT_TRUE(plugin);
    Presenter presenter({DialogAction::PressOk()});
    auto start = dialogtest::Record16();
    start.units = 7;
    start.fileFormat = 1;
    start.gamma = 2.2f;
    auto block = Block(start);
    EXPECT_EQ(Call38(*plugin, block.get(), false), 0);
    auto expected = start;
    expected.units = 255;
    EXPECT_EQ(Read(block), dialogtest::Bytes(expected));
}

TEST(SettingsSelector, DialogTakesTheMainWindowAsParent) {
    auto plugin = LoadPlugin();
    ASSERT_TRUE(plugin);
    orvworkspace::workspace::TopLevelWindowPtr window(new orvworkspace::workspace::TopLevelWindow);
    orvworkspace::workspace::WorkspaceUtils::SetMainTopLevelWindow(window);
    const orvui::ui::UI_Node* parent = nullptr;
    Presenter presenter({DialogAction::Inspect([&](orvui::ui::UI_Dialog& d) { parent = d.GetParentWindow(); }),
                         DialogAction::PressOk()});
    auto block = Block(dialogtest::Record10());
    EXPECT_EQ(Call38(*plugin, block.get(), false), 0);
    orvworkspace::workspace::WorkspaceUtils::SetMainTopLevelWindow(nullptr);
    EXPECT_EQ(parent, window.get());
}

TEST(SettingsSelector, BadRequestsAreRefusedWithoutTouchingTheBlock) {
    auto plugin = LoadPlugin();
    ASSERT_TRUE(plugin);
    Presenter presenter({DialogAction::PressOk()});

    // A block smaller than a record: neither read nor written.
    auto small = hostlib::MakeHostBlock(16);
    std::memset(small.get(), 0x77, 16);
    for (bool defaultsOnly : {true, false}) {
        EXPECT_EQ(Call38(*plugin, small.get(), defaultsOnly), 37);
        EXPECT_EQ(Read(small, 16), std::vector<uint8_t>(16, 0x77));
    }
    // The dialog without a record.
    hostlib::SettingsDialogRecord r;
    EXPECT_EQ(Call38(*plugin, nullptr, false, r), 3);
    EXPECT_EQ(r.Get<int32_t>(8), 0);
    EXPECT_EQ(presenter.supplier->GetRunCount(), 0);
}

TEST(SettingsSelector, NoLayoutShowsNoDialogAndAnswersOk) {
    // Linked into this program, the dialog unit finds its own module without
    // the plug-in's resources: no layout.
    Presenter presenter({DialogAction::ChooseItem("pmPreset", "Video"), DialogAction::PressOk()});
    auto block = Block(dialogtest::Record10());
    hostlib::SettingsDialogRecord r;
    r.Put<char*>(0, block.get());
    EXPECT_EQ(OnSettingsDialog(hostlib::HostServices::Get().StdParams(), r.data()), 0);
    EXPECT_EQ(Read(block), dialogtest::Bytes(dialogtest::Record10()));
    EXPECT_EQ(presenter.supplier->GetRunCount(), 0);
}

// A copy of the plug-in whose layout resource has one edit of equal length.
class DamagedPlugin {
public:
    DamagedPlugin(const std::string& from, const std::string& to) {
        std::ifstream in(IMPORTER_PLUGIN_PATH, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto at = bytes.find(from);
        EXPECT_NE(at, std::string::npos);
        EXPECT_EQ(from.size(), to.size());
        if (at != std::string::npos) bytes.replace(at, from.size(), to);
        path_ = dir_ / "ImporterDPX.so";
        std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string& Path() const { return path_; }

private:
    TempDir dir_;
    std::string path_;
};

TEST(SettingsSelector, UnparsableLayoutAlertsAndAnswersAsIfMissing) {
    DamagedPlugin damaged("\torv_ok_cancel_row();", "\torv_ok_cancel_row(),");
    auto plugin = LoadPlugin(damaged.Path());
    ASSERT_TRUE(plugin);
    dialogtest::AlertCapture alerts;
    Presenter presenter({DialogAction::PressOk()});
    auto block = Block(dialogtest::Record16());
    EXPECT_EQ(Call38(*plugin, block.get(), false), 0);
    EXPECT_EQ(Read(block), dialogtest::Bytes(dialogtest::Record16()));
    EXPECT_EQ(presenter.supplier->GetRunCount(), 0);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_NE(alerts.texts[0].find("line 25"), std::string::npos) << alerts.texts[0];
    EXPECT_NE(alerts.texts[0].find("expected ';' or '{'"), std::string::npos) << alerts.texts[0];
}

TEST(SettingsSelector, LayoutWithoutAControlRaisesTheHostError) {
    DamagedPlugin damaged("'enGamma'", "'enGamme'");
    auto plugin = LoadPlugin(damaged.Path());
    ASSERT_TRUE(plugin);
    dialogtest::AlertCapture alerts;
    Presenter presenter({DialogAction::PressOk()});
    auto block = Block(dialogtest::Record10());
    EXPECT_EQ(Call38(*plugin, block.get(), false), 3);
    EXPECT_EQ(Read(block), dialogtest::Bytes(dialogtest::Record10()));
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_NE(alerts.texts[0].find("Invalid type conversion."), std::string::npos) << alerts.texts[0];
    EXPECT_NE(alerts.texts[0].find("selector:38"), std::string::npos) << alerts.texts[0];
}

// An object that offers no interface the dialog knows.
class Stranger final : public ZRT::ZRTUnknown {
public:
    void AddRef() override { ++count; }
    void Release() override { --count; }
    int32_t QueryInterface(const ZRT::ZRTIID&, void** out) override {
        *out = nullptr;
        return ZRT::kZRTNoInterface;
    }
    int32_t QueryInterfaceNoAddRef(const ZRT::ZRTIID&, void** out) override {
        *out = nullptr;
        return ZRT::kZRTNoInterface;
    }
    int count = 1;
};

TEST(SettingsSelector, DialogWithoutAnExchangeIsABrokenContract) {
    Stranger stranger;
    for (ZRT::ZRTUnknown* given : {static_cast<ZRT::ZRTUnknown*>(nullptr), static_cast<ZRT::ZRTUnknown*>(&stranger)}) {
        dialogtest::ContractCapture contracts;
        if (given) given->AddRef();  // the reference handed over
        try {
            HandleImporterDPXPrefsDialog(ZRT::ZRTUnknownPtr(given, false), nullptr, nullptr);
            FAIL();
        } catch (const orvcore::config::HostError& e) {
            EXPECT_EQ(e.Level(), 0);
            EXPECT_EQ(e.Code(), 25);
            EXPECT_EQ(e.Facility(), 105);
            EXPECT_STREQ(e.what(), "An input contract violation has occurred!");
        }
        ASSERT_EQ(contracts.reports.size(), 1u);
        EXPECT_EQ(contracts.reports[0].condition, "dataExchange != NULL");
        EXPECT_EQ(contracts.reports[0].sourceFile, "..\\..\\Src\\ImporterDPXPrefsDialog");
        EXPECT_EQ(contracts.reports[0].function, "HandleImporterDPXPrefsDialog");
        EXPECT_EQ(contracts.reports[0].line, 144);
    }
    EXPECT_EQ(stranger.count, 1);
}

} // namespace
