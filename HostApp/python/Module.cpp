// importerdpx: DPX and Cineon frames as numpy arrays, read through the
// importer plug-in as importhost reads them.
#include "ClipReader.h"
#include "FormatReport.h"
#include "ModuleHost.h"
#include "RgbImage.h"
#include "SettingsChoices.h"
#include "SettingsStore.h"
#include "SequenceReport.h"
#include "SettingsText.h"
#include "ShotReader.h"

#include "hostlib/FrameLayouts.h"
#include "hostlib/FrameStore.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cerrno>
#include <fmt/core.h>
#include <functional>
#include <limits>
#include <utility>

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using pyhost::ClipReader;
using pyhost::ShotReader;

// Keeps a reference of its own, so the class outlives a Python caller deleting the module's
// attribute. It is set while the module loads, before the translator that uses it is registered.
PyObject* g_error = nullptr;  // importerdpx.Error

// A name from the system as str, as os.fsdecode gives it.
py::str FsName(const std::string& name) {
    // The call returns a new reference, hence steal. Bytes that do not decode become surrogate
    // escapes, which os.fsencode turns back into the same bytes.
    return py::reinterpret_steal<py::str>(
        PyUnicode_DecodeFSDefaultAndSize(name.data(), static_cast<py::ssize_t>(name.size())));
}


// pybind11 calls this with a C++ exception that left a bound function. One that matches none of
// the three types escapes from here again, and pybind11 offers it to the translators registered
// before this one.
void TranslateErrors(std::exception_ptr p) {
    try {
        if (p) std::rethrow_exception(p);
    } catch (const pyhost::HostError& e) {
        // The message usually begins with a path, which need not be UTF-8, so the whole text is
        // decoded as a file name.
        py::object error = py::reinterpret_borrow<py::object>(g_error)(FsName(e.what()));
        // Set on the instance, and hides the class's own code of None.
        error.attr("code") = e.code ? py::cast(*e.code) : py::none();
        PyErr_SetObject(g_error, error.ptr());
    } catch (const pyhost::FileError& e) {
        // The Python call below reads errno and picks the OSError subclass by it: ENOENT raises
        // FileNotFoundError, EACCES PermissionError.
        errno = e.error;
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, e.path.c_str());
    } catch (const pyhost::UsageError& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    }
}

// A path as the system has it: str (or os.PathLike) encoded as os.fsencode
// does, so names that are not UTF-8 open too.
std::string FsPath(const py::object& path) {
    // fsencode lets bytes through as they are and raises TypeError for what is no path, such as a
    // number; that error reaches the caller unchanged.
    return py::bytes(py::module_::import("os").attr("fsencode")(path)).cast<std::string>();
}

// Goes through the JSON text, so Python gets what parsing that text would give. It makes Python
// objects, so the interpreter's lock must be held; callers fill the Json unlocked and convert it
// afterwards.
py::object FromJson(const Json& json) { return py::module_::import("json").attr("loads")(JsonLine(json)); }

// Keyword fields as `settings --set` takes them: input_black=95 is
// input-black=95, log=True is log=on.
std::vector<std::string> FieldChoices(const py::object& fields) {
    // Serves both the settings dict of a read and the keyword arguments of store_settings. None
    // and an empty dict alike give an empty list, which RecordFor takes as no fields.
    std::vector<std::string> sets;
    if (fields.is_none()) return sets;
    for (auto [key, value] : fields.cast<py::dict>()) {
        std::string name = py::str(key);
        std::replace(name.begin(), name.end(), '_', '-');
        const auto known = EditableFields();
        if (std::none_of(known.begin(), known.end(), [&](const EditableField& f) { return name == f.name; })) {
            // An unknown name is refused here, before a clip is read or a record stored. The
            // message lists the fields in Python's spelling, with underscores, so they can be
            // typed as shown.
            std::string names;
            for (const auto& f : known) {
                std::string n = f.name;
                std::replace(n.begin(), n.end(), '-', '_');
                names += (names.empty() ? "" : ", ") + n;
            }
            throw pyhost::UsageError("unknown settings field '" + std::string(py::str(key)) + "'; the fields are " +
                                     names);
        }
        // Booleans are picked out first, since str() would make them True and False where the
        // settings text wants on and off. Other values go through str(): the number 95 for
        // input_black ends as input-black=95.
        const std::string text = py::isinstance<py::bool_>(value) ? (value.cast<bool>() ? "on" : "off")
                                                                  : std::string(py::str(value));
        sets.push_back(name + "=" + text);
    }
    return sets;
}

// The empty string stands for no preset, which is how RecordFor tests for it.
std::string PresetOf(const py::object& preset) { return preset.is_none() ? std::string() : preset.cast<std::string>(); }

std::optional<uint32_t> LayoutOf(const py::object& layout) {
    // No layout is left open here, and ClipReader::Frame then takes the first one offered under
    // the read's record.
    if (layout.is_none()) return std::nullopt;
    const std::string name = layout.cast<std::string>();
    const auto* info = hostlib::FindLayout(name);
    // This tells just whether the name is known; whether the clip offers the layout is checked in
    // ClipReader::Frame. The names in the message are written out by hand, so a new layout has to
    // be added here too.
    if (!info) throw pyhost::UsageError("unknown layout '" + name + "'; the layouts are bgra8, bgra32f, bgra15u, rgb10");
    return static_cast<uint32_t>(info->layout);
}

pyhost::Sample SampleOf(const py::object& dtype) {
    // Takes whatever numpy.dtype takes, so numpy.uint16, "uint16" and "u2" mean the same. Kind and
    // item size then decide: int16 fails on the kind, float64 on the size.
    const py::dtype d = py::dtype::from_args(dtype);
    if (d.kind() == 'u' && d.itemsize() == 1) return pyhost::Sample::UInt8;
    if (d.kind() == 'u' && d.itemsize() == 2) return pyhost::Sample::UInt16;
    if (d.kind() == 'f' && d.itemsize() == 4) return pyhost::Sample::Float32;
    throw pyhost::UsageError("read_rgb gives uint8, uint16 or float32, not " + py::repr(d).cast<std::string>());
}

// alpha="auto" (the clip's, or for a shot any frame's), True or False.
std::optional<bool> AlphaOf(const py::object& alpha, std::optional<bool> automatic) {
    // Tests for a real bool, so 1 or 0 is refused rather than taken for True or False. What "auto"
    // means is the caller's: a clip passes an empty optional, a shot its own answer for all
    // frames.
    if (py::isinstance<py::bool_>(alpha)) return alpha.cast<bool>();
    if (py::isinstance<py::str>(alpha) && alpha.cast<std::string>() == "auto") return automatic;
    throw pyhost::UsageError("alpha takes 'auto', True or False");
}

// The host frame's own memory as an array, rows top first: a frame stored
// bottom-up is walked with a negative row stride, and padded rows through the
// stride. The array owns the frame: the host's frame store gets it back only
// when the array is collected.
py::array FrameArray(hostlib::FramePtr frame) {
    const auto* info = hostlib::FindLayout(frame->args.layout);
    if (!info) throw pyhost::HostError(std::nullopt, "the importer delivered a frame in an unknown layout");
    const py::ssize_t w = frame->args.width, h = frame->args.height, row = frame->rowBytes;
    // The top row of a bottom-up frame is the last in memory. With 1080 rows of 7680 bytes it
    // starts at 1079 * 7680 = 8286720, and each step of -7680 goes one row down the picture.
    char* top = info->bottomUp ? frame->pixels + (h - 1) * row : frame->pixels;
    const py::ssize_t step = info->bottomUp ? -row : row;
    py::dtype dtype = py::dtype::of<uint8_t>();
    // Starts as bgra8, four one-byte channels a pixel; the other cases replace what differs.
    // Strides are in bytes: a bgra32f pixel takes 16 and a channel 4. For rgb10 the channel axis
    // goes, as a pixel is one 32-bit word.
    std::vector<py::ssize_t> shape{h, w, 4}, strides{step, 4, 1};
    switch (info->layout) {
    case hostlib::Layout::BGRA8U: break;
    case hostlib::Layout::BGRA32F: dtype = py::dtype::of<float>(), strides = {step, 16, 4}; break;
    case hostlib::Layout::BGRA15U: dtype = py::dtype::of<uint16_t>(), strides = {step, 8, 2}; break;
    case hostlib::Layout::RGB10: dtype = py::dtype::of<uint32_t>(), shape = {h, w}, strides = {step, 4}; break;
    }
    // The frame pointer is empty after release(), so whatever is needed from it has been read
    // above. From here the capsule frees the frame. Given as the array's base, it also makes numpy
    // use the memory in place; without a base pybind11 would copy it.
    py::capsule owner(frame.release(), [](void* f) { hostlib::FrameDeleter{}(static_cast<hostlib::Frame*>(f)); });
    return py::array(dtype, shape, strides, top, owner);
}

py::array ImageArray(pyhost::RgbImage image) {
    const py::ssize_t h = image.height, w = image.width, c = image.channels;
    const py::dtype dtype = image.sample == pyhost::Sample::UInt8    ? py::dtype::of<uint8_t>()
                            : image.sample == pyhost::Sample::UInt16 ? py::dtype::of<uint16_t>()
                                                                     : py::dtype::of<float>();
    // Taken before the image is moved into the capsule's copy, which leaves this one's pixels
    // empty. The move hands over the block without relocating it, so the pointer stays good.
    std::byte* data = image.pixels.get();
    // The capsule owns the image, which gives its memory back when the array is collected.
    py::capsule owner(new pyhost::RgbImage(std::move(image)),
                      [](void* p) { delete static_cast<pyhost::RgbImage*>(p); });
    // Empty strides make pybind11 work out packed ones in C order: a uint16 image 1920 wide with
    // three channels gets 6 bytes a pixel and 11520 a row.
    return py::array(dtype, {h, w, c}, {}, data, owner);
}

py::array Read(ClipReader& clip, const py::object& layout, const py::object& preset, const py::object& settings) {
    // Python arguments are turned into C++ values before the lock is released, since Python
    // objects must not be touched without it. Wrong arguments are thus refused before the clip is
    // read.
    const auto code = LayoutOf(layout);
    const std::string p = PresetOf(preset);
    const auto sets = FieldChoices(settings);
    hostlib::FramePtr frame;
    {
        py::gil_scoped_release unlocked;
        // Both steps run unlocked: the record may go through the importer's dialog, and the frame
        // is read and decoded. The record is made for this call and leaves the clip's report as it
        // was.
        frame = clip.Frame(code, clip.RecordFor(p, sets));
    }
    return FrameArray(std::move(frame));
}

// As convert says it, once a run: here once a clip, a shot's reads, or an
// iteration of its images. `first` is asked only when there is something to say.
template <class First>
void WarnOfRangeEnds(const pyhost::RgbImage& image, const std::string& path, First&& first) {
    // The order of the tests matters: first() uses up its one chance when called, so asking it for
    // an image with nothing to report would silence the warning for a later one.
    if (!image.levelsPastFloatRange || !first()) return;
    const std::string text = fmt::format("{}: its conversion takes levels past the float range; they are kept as "
                                         "{:.9g} (the largest float) of their sign",
                                         path, std::numeric_limits<float>::max());
    // A nonzero answer means that the caller's warning filter made an exception of it. Python's
    // error is then already set, and error_already_set carries it out through the C++ frames.
    if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 1) != 0) throw py::error_already_set();
}

py::array ReadRgb(ClipReader& clip, const py::object& dtype, std::optional<bool> alpha, const py::object& preset,
                  const py::object& settings, const std::function<bool()>& first) {
    // An empty alpha goes on to pyhost::ReadRgb as it is, leaving the choice to the clip.
    pyhost::RgbRequest request{SampleOf(dtype), alpha};
    const std::string p = PresetOf(preset);
    const auto sets = FieldChoices(settings);
    pyhost::RgbImage image;
    {
        py::gil_scoped_release unlocked;
        image = pyhost::ReadRgb(clip, request, clip.RecordFor(p, sets));
    }
    // Back under the lock, which both the warning and first() count on. If the warning is raised
    // as an error, the image is freed here and no array is made.
    WarnOfRangeEnds(image, clip.Path(), first);
    return ImageArray(std::move(image));
}

// Writes the stored record and nothing else: a ClipReader already open goes on with its former
// report until its Reload is called.
void Store(const std::string& clip, const py::object& preset, const py::kwargs& fields) {
    const std::string p = PresetOf(preset);
    const auto sets = FieldChoices(fields);
    // Storing may wait for another edit of the same settings; other Python threads run meanwhile.
    py::gil_scoped_release unlocked;
    pyhost::StoreSettings(clip, p, sets);
}

// As info and convert warn: a stored record the importer uses as it is though it spoils every frame.
std::shared_ptr<ClipReader> WarnAboutSettings(std::shared_ptr<ClipReader> clip) {
    const auto r = clip->Report();
    // Just a record loaded from storage is judged; the importer's defaults pass without a warning.
    if (r->settingsState != hostlib::ClipSession::Settings::Loaded) return clip;
    if (const std::string why = SettingsWarning(r->settings); !why.empty()) {
        const std::string text = clip->Path() + ": its stored settings: " + why;
        if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 2) != 0) throw py::error_already_set();
    }
    return clip;
}

// The constructor checks the file and asks the importer, so it runs unlocked. The clip is declared
// outside that block because the warning afterwards needs both the clip and the lock. If the
// warning is turned into an exception, opening fails and the clip is released.
std::shared_ptr<ClipReader> OpenClip(std::string path) {
    std::shared_ptr<ClipReader> clip;
    {
        py::gil_scoped_release unlocked;
        clip = std::make_shared<ClipReader>(std::move(path));
    }
    return WarnAboutSettings(std::move(clip));
}

// Iterates a shot's frames as (number, image), decoded ahead.
class ShotImages {
public:
    ShotImages(std::shared_ptr<const ShotReader> shot, pyhost::RgbRequest request, std::string preset,
               std::vector<std::string> sets, int threads, bool skip)
        : ahead_(std::make_unique<pyhost::FramesAhead>(std::move(shot), request, std::move(preset), std::move(sets),
                                                       threads)),
          skip_(skip) {}

    // Each turn of the loop takes one frame. It goes round again just for a frame left out under
    // skip; otherwise the call ends with an image, the end of the iteration or the frame's error.
    py::tuple Next() {
        for (;;) {
            std::optional<pyhost::FramesAhead::Item> item;
            {
                // The wait for a decoded frame is unlocked, or other Python threads would stand
                // still for as long as it lasts.
                py::gil_scoped_release unlocked;
                item = ahead_->Next();
            }
            if (!item) throw py::stop_iteration();
            if (!item->error) {
                // The flag belongs to this iterator, so a second images() call may warn again.
                // exchange returns the old value: false the first time, which makes the condition
                // true, and true from then on.
                WarnOfRangeEnds(*item->image, ahead_->Path(item->number), [this] { return !std::exchange(said_, true); });
                return py::make_tuple(item->number, ImageArray(std::move(*item->image)));
            }
            // Raised in the place of its frame. The iterator is not ended by it, so a caller that
            // catches the error can ask for the next frame.
            if (!skip_) std::rethrow_exception(item->error);
            try {
                std::rethrow_exception(item->error);
            } catch (const std::exception& e) {
                PyErr_WarnEx(PyExc_RuntimeWarning, e.what(), 1);
            }
        }
    }

private:
    // Held by pointer, so a ShotImages returned by value can move into its Python object while the
    // FramesAhead stays at its address.
    std::unique_ptr<pyhost::FramesAhead> ahead_;
    bool skip_;
    bool said_ = false;  // under the interpreter's lock
};

// The layouts, fields and presets below are written out by hand. A change to the tables behind
// LayoutOf and FieldChoices has to be carried over to this text.
const char* const kModuleDoc = R"(DPX and Cineon frames as numpy arrays, read through the importer plug-in.

The module is a host of the importer, as importhost is: it loads ImporterDPX.so from its own folder and
reads clips through the plug-in's protocol, with the settings importhost stores beside each clip
(CLIP.dpxsettings) or the importer's defaults. Nothing is written beside a clip but by store_settings().

    import importerdpx
    clip = importerdpx.open("plate.0001.dpx")
    rgb = clip.read_rgb()                  # (h, w, 3) float32, R G B, top row first, as convert's EXR
    bgra = clip.read("bgra8")              # (h, w, 4) uint8 in the host's layout, no copy
    for n, image in importerdpx.open_shot("plate.####.dpx").images(numpy.uint16):
        ...                                # frame order, decoded ahead on all cores

Layouts of read(): "bgra8" (h, w, 4) uint8; "bgra32f" (h, w, 4) float32; "bgra15u" (h, w, 4) uint16
in the host's 0..32768 range; "rgb10" (h, w) uint32, 10-bit R, G, B packed in each word.

Settings fields (store_settings and the settings= of reads), as importhost settings --set takes them:
input_black, input_white (codes of the clip's depth), converted_black, converted_white (in the units),
gamma, rolloff, log (True/False), units ("8bpc", "16bpc", "decimal"). Presets: "standard", "video",
"full-range", "over-range".

Errors: importerdpx.Error (code: the importer's answer, None for what the settings dialog refuses;
str(): importhost's words), OSError (FileNotFoundError, IsADirectoryError, PermissionError) for files
that cannot be read, ValueError for arguments the module does not take. Frames decode without the
interpreter's lock held, so threads reading clips or frames run on all cores; a Clip may be read from
several threads at once.)";

using ClipClass = py::class_<ClipReader, std::shared_ptr<ClipReader>>;
using ShotClass = py::class_<ShotReader, std::shared_ptr<ShotReader>>;

// What a Clip tells of its file.
void AddClipFacts(ClipClass& c) {
    // pybind11 would decode a plain std::string as strict UTF-8 and fail for other names, hence
    // FsName. The properties here ask for the current report at each access, so they show new
    // settings after a Reload.
    c.def_property_readonly("path", [](const ClipReader& c) { return FsName(c.Path()); }, "The file.")
        .def_property_readonly("width", [](const ClipReader& c) { return c.Report()->width; }, "Frame width.")
        .def_property_readonly("height", [](const ClipReader& c) { return c.Report()->height; }, "Frame height.")
        .def_property_readonly(
            "layouts",
            [](const ClipReader& c) {
                std::vector<std::string> names;
                for (uint32_t l : c.Report()->layouts) names.push_back(hostlib::LayoutName(l));
                return names;
            },
            "The layouts the importer offers under the clip's settings, preferred first; read() takes the first "
            "by default.")
        .def_property_readonly("has_alpha", [](const ClipReader& c) { return ClipHasAlpha(*c.Report()); },
                               "Whether the file holds alpha (read_rgb then gives R, G, B, A by default).")
        .def_property_readonly(
            "timecode",
            [](const ClipReader& c) -> py::object {
                // One report serves both the test and the value; two calls could fall on either
                // side of a Reload in another thread.
                const auto r = c.Report();
                return r->timecode ? py::cast(*r->timecode) : py::none();
            },
            "The time code the importer answers (\"01:00:00:00\"; semicolons for drop-frame), or None.")
        .def_property_readonly(
            "frame_rate",
            [](const ClipReader& c) -> py::object {
                const StreamRate rate = c.Report()->Rate();
                return rate.assumed ? py::none() : py::cast(rate.fps);
            },
            "Frames per second: the importer's time-code rate, else the header's; None when the file names none.")
        .def_property_readonly(
            "settings",
            [](const ClipReader& c) { return FromJson(SettingsToJson(pyhost::Answers(), c.Report()->settings)); },
            "The clip's settings record as a dict (preset, points, gamma, ...): the stored one, or the importer's "
            "defaults for the clip when none is stored.")
        .def_property_readonly(
            "settings_file", [](const ClipReader& c) { return FsName(c.Report()->settingsPath); },
            "Where the clip's settings are stored (beside the clip, or the shot's beside its lowest frame).")
        .def_property_readonly(
            "info",
            [](const ClipReader& c) {
                std::shared_ptr<const ClipReport> r;
                {
                    // The first call may decode the frame, so it runs unlocked. The shared pointer
                    // keeps this report alive for the conversion below even if a Reload drops it
                    // from the clip meanwhile.
                    py::gil_scoped_release unlocked;
                    r = c.FullReport();
                }
                return FromJson(ClipReportToJson(*r, pyhost::Answers()));
            },
            "The dict `importhost info CLIP --json` prints for the clip (its one element), from the same code: "
            "format, depth, elements, layouts, time code, ffmpeg input, settings. The frame is decoded once to "
            "tell damaged data.");
}

// A Clip's reads, settings and life.
void AddClipReads(ClipClass& c) {
    // The py::arg entries are matched to Read's parameters by position, not by name, so the two
    // lists have to keep the same order.
    c.def("read", &Read, py::arg("layout") = py::none(), py::kw_only(), py::arg("preset") = py::none(),
             py::arg("settings") = py::none(),
             "read(layout=None, *, preset=None, settings=None) -> numpy.ndarray\n\n"
             "The frame as the importer delivers it to a host, in one of its layouts (default: the first offered):\n"
             "'bgra8' (h, w, 4) uint8, 'bgra32f' float32, 'bgra15u' uint16 (0..32768), 'rgb10' (h, w) uint32.\n"
             "Channels B, G, R, A; rows top first (the file's first row on top; a bottom-up frame has a negative\n"
             "row stride, padded rows a longer one). The array holds the host frame's memory, without a copy,\n"
             "until it is collected. preset and settings (a dict of fields) apply to this read only.")
        .def(
            "read_rgb",
            [](ClipReader& c, const py::object& dtype, const py::object& alpha, const py::object& preset,
               const py::object& settings) {
                // The empty optional makes "auto" the clip's own choice. The warning flag lives in
                // the ClipReader, so threads reading the same Clip share it.
                return ReadRgb(c, dtype, AlphaOf(alpha, std::nullopt), preset, settings, [&c] { return c.FirstToSay(); });
            },
            py::arg("dtype") = py::module_::import("numpy").attr("float32"), py::kw_only(),
            py::arg("alpha") = "auto", py::arg("preset") = py::none(), py::arg("settings") = py::none(),
            "read_rgb(dtype=numpy.float32, *, alpha='auto', preset=None, settings=None) -> numpy.ndarray\n\n"
            "The frame as an image: (h, w, 3) R, G, B, or (h, w, 4) with A, top row first, C-contiguous.\n"
            "uint8 and uint16 hold what `importhost convert` writes to an 8- or 16-bit PNG, float32 what it\n"
            "writes to an EXR. alpha: 'auto' (the clip's), True (opaque where the clip has none) or False.\n"
            "Levels the conversion took past the float range are kept at its ends, as convert keeps them, and\n"
            "said with a RuntimeWarning once for the clip.")
        .def("store_settings", [](ClipReader& c, const py::object& preset, const py::kwargs& fields) {
                 // Store releases the lock itself and has it back on return, so it is released
                 // anew just for the Reload. The order counts: the Reload picks up what was
                 // stored, and if storing throws, the clip keeps its former report.
                 Store(c.Path(), preset, fields);
                 py::gil_scoped_release unlocked;
                 c.Reload();
             },
             py::arg("preset") = py::none(),
             "store_settings(preset=None, **fields)\n\n"
             "Stores the clip's settings as `importhost settings CLIP --preset P --set field=value --ok` does:\n"
             "through the importer's dialog, which refuses what it refuses there (input black at or above\n"
             "input white, gamma out of range: importerdpx.Error with code None), saved atomically beside the\n"
             "clip, byte for byte the same file. Another edit of the clip's settings going on is waited for.")
        .def("close", &ClipReader::Close, "close()\n\nCloses the files kept open for reading; a later read opens them again.")
        .def("__enter__", [](std::shared_ptr<ClipReader> c) { return c; })
        .def("__exit__", [](ClipReader& c, const py::args&) { c.Close(); })
        .def("__repr__", [](const ClipReader& c) {
            const auto r = c.Report();
            // The !r quotes the name and escapes what cannot be printed, as in <importerdpx.Clip
            // 'plate.0001.dpx' 1920x1080>.
            return py::str("<importerdpx.Clip {!r} {}x{}>").format(FsName(c.Path()), r->width, r->height);
        });
}

// What a Shot tells of its frames.
void AddShotFacts(ShotClass& c) {
    c.def_property_readonly("name", [](const ShotReader& s) { return FsName(s.Name()); }, "The sequence name.")
        .def_property_readonly("frames", &ShotReader::Frames, "The frame numbers with a file, lowest first.")
        .def_property_readonly("gaps", &ShotReader::Gaps,
                               "The missing frames between the first and last, as (first, last) runs.")
        .def_property_readonly("has_alpha", &ShotReader::Alpha,
                               "Whether the shot's images carry alpha: any frame on disk has it.")
        .def_property_readonly(
            "info",
            [](const ShotReader& s) {
                // Plain C++ data, so it can be filled without the lock while the frames are
                // decoded; the dict is made from it once the lock is back. Nothing is kept for the
                // next access.
                Json json;
                {
                    py::gil_scoped_release unlocked;
                    const auto report =
                        InspectSequence(pyhost::Importer(), pyhost::Answers(), s.Name(), s.Input(), DefaultThreads());
                    json = SequenceReportToJson(report, pyhost::Answers());
                }
                return FromJson(json);
            },
            "The dict `importhost info SHOT --json` prints for the shot (its one element), from the same code: "
            "range, missing frames, frames that differ from the first or cannot be decoded, time-code breaks, "
            "frames with settings of their own, the shot's settings. Every frame is decoded, on all cores, each "
            "time it is asked for.");
}

// A Shot's reads and settings.
void AddShotReads(ShotClass& c) {
    // Counts the frames that have a file, not the span of numbers: frames 1, 2 and 5 give 3.
    c.def("__len__", [](const ShotReader& s) { return s.Frames().size(); })
        .def(
            "clip", [](const ShotReader& s, int64_t n) {
                // Getting the clip may open its file, hence the unlocked block. This call warns
                // about stored settings that spoil the frame; read and read_rgb of a shot do not.
                std::shared_ptr<ClipReader> clip;
                {
                    py::gil_scoped_release unlocked;
                    clip = s.Clip(n);
                }
                return WarnAboutSettings(std::move(clip));
            }, py::arg("n"), "clip(n) -> Clip\n\nFrame n, with the settings it is read with.")
        .def(
            "read",
            [](const ShotReader& s, int64_t n, const py::object& layout, const py::object& preset,
               const py::object& settings) {
                // The shared pointer holds the reader for the whole read. The block below ends
                // before Read is called, because Read needs the lock for its arguments and
                // releases it again itself.
                std::shared_ptr<ClipReader> clip;
                {
                    py::gil_scoped_release unlocked;
                    clip = s.Clip(n);
                }
                return Read(*clip, layout, preset, settings);
            },
            py::arg("n"), py::arg("layout") = py::none(), py::kw_only(), py::arg("preset") = py::none(),
            py::arg("settings") = py::none(), "read(n, layout=None, *, preset=None, settings=None) -> numpy.ndarray\n\nClip.read of frame n.")
        .def(
            "read_rgb",
            [](const ShotReader& s, int64_t n, const py::object& dtype, const py::object& alpha,
               const py::object& preset, const py::object& settings) {
                std::shared_ptr<ClipReader> clip;
                {
                    py::gil_scoped_release unlocked;
                    clip = s.Clip(n);
                }
                // "auto" takes the shot's answer here: where any frame has alpha, one without it
                // still comes out with four channels, and the arrays can be stacked. The warning
                // flag is the shot's too, so reading a hundred frames one by one warns once.
                return ReadRgb(*clip, dtype, AlphaOf(alpha, s.Alpha()), preset, settings,
                               [&s] { return s.FirstToSay(); });
            },
            py::arg("n"), py::arg("dtype") = py::module_::import("numpy").attr("float32"), py::kw_only(),
            py::arg("alpha") = "auto", py::arg("preset") = py::none(), py::arg("settings") = py::none(),
            "read_rgb(n, dtype=numpy.float32, *, alpha='auto', preset=None, settings=None) -> numpy.ndarray\n\n"
            "Clip.read_rgb of frame n; alpha 'auto' is the shot's, so every frame has the same channels.")
        .def(
            "images",
            [](std::shared_ptr<ShotReader> s, const py::object& dtype, const py::object& threads,
               const py::object& alpha, const py::object& preset, const py::object& settings,
               const std::string& errors) {
                // The arguments are checked in this call, so a wrong one is raised by images()
                // itself and not by the first step of the loop.
                if (errors != "raise" && errors != "skip") throw pyhost::UsageError("errors takes 'raise' or 'skip'");
                const int n = threads.is_none() ? DefaultThreads() : threads.cast<int>();
                if (n < 1) throw pyhost::UsageError("threads takes a whole number of 1 or more");
                // The shot is passed as a shared pointer, so the iteration goes on even if Python
                // lets go of the Shot. Alpha is settled once here, for all its frames.
                return ShotImages(s, {SampleOf(dtype), AlphaOf(alpha, s->Alpha())}, PresetOf(preset),
                                  FieldChoices(settings), n, errors == "skip");
            },
            py::arg("dtype") = py::module_::import("numpy").attr("float32"), py::kw_only(),
            py::arg("threads") = py::none(), py::arg("alpha") = "auto", py::arg("preset") = py::none(),
            py::arg("settings") = py::none(), py::arg("errors") = "raise",
            "images(dtype=numpy.float32, *, threads=None, alpha='auto', preset=None, settings=None, errors='raise')"
            " -> iterator of (int, numpy.ndarray)\n\n"
            "Iterates (number, image) over the frames on disk in frame order, each as read_rgb gives it, decoded\n"
            "ahead on up to `threads` threads (default: the machine's cores; fewer frames at once where more would not\n"
            "fit the host's frame store, the threads left over making each image); at most threads + 2 frames are held\n"
            "ahead of the loop. A frame that cannot be read raises importerdpx.Error (or OSError) in its place,\n"
            "and next() goes on with the frame after it; errors='skip' leaves it out with a RuntimeWarning.")
        .def("store_settings", [](const ShotReader& s, const py::object& preset, const py::kwargs& fields) {
                 // Without a frame on disk there is no file to keep the record beside, and the
                 // path would be empty.
                 if (s.SettingsClip().empty()) throw pyhost::HostError(std::nullopt, s.Name() + ": no frames found");
                 Store(s.SettingsClip(), preset, fields);
             },
             py::arg("preset") = py::none(),
             "store_settings(preset=None, **fields)\n\nThe shot's settings, as `importhost settings SHOT ... --ok` "
             "stores them beside its lowest-numbered frame on disk, for all its frames.")
        .def("__repr__", [](const ShotReader& s) {
            // The name is the sequence name, not a file's, as in <importerdpx.Shot
            // 'plate.####.dpx' 100 frames>.
            return py::str("<importerdpx.Shot {!r} {} frames>").format(FsName(s.Name()), s.Frames().size());
        });
}

} // namespace

// Runs once, when Python imports the module, under the interpreter's lock. An exception in here
// makes the import fail.
PYBIND11_MODULE(importerdpx, m) {
    // The docstrings carry their signatures in Python's own terms.
    py::options options;
    // Holds for as long as the options object lives, which is to the end of this function, so it
    // has to come before the first def.
    options.disable_function_signatures();
    m.doc() = kModuleDoc;
    // The dict gives the class itself a code of None, so an Error raised by Python code has the
    // attribute too.
    g_error = PyErr_NewExceptionWithDoc(
        "importerdpx.Error",
        "A clip, frame or settings record the importer or its settings dialog refuses.\n\n"
        "code: the importer's answer (29: not DPX or Cineon, 35 or 9: a kind it does not decode, 22: damaged "
        "frame data, 37: damaged stored settings), or None for values the settings dialog refuses and for files "
        "the host refuses before asking the importer (too short for their header). str(): the text importhost "
        "prints for it.",
        PyExc_Exception, py::dict("code"_a = py::none()).ptr());
    // The borrow adds a reference for the module to own, and g_error keeps the one it was created
    // with.
    m.add_object("Error", py::reinterpret_borrow<py::object>(g_error));
    // Registered once g_error is set, because the translator calls the class through it.
    py::register_exception_translator(TranslateErrors);

    m.def(
        "formats",
        [] {
            Json json;
            {
                py::gil_scoped_release unlocked;
                // Kept in a variable, so the path and the answers come from the same importer.
                const auto plugin = pyhost::Importer();
                json = FormatReportToJson(InspectFormats(plugin->Path(), *plugin));
            }
            return FromJson(json);
        },
        "formats() -> dict\n\nWhat the importer registers, as the dict `importhost formats --json` prints: its file's resources and "
        "its format description (names, extensions, format code, flags).");

    // No constructor is bound, so Python gets a Clip from open() or Shot.clip() and not by calling
    // the class. The shared_ptr holder lets both hand over the pointer they have.
    ClipClass clip(
        m, "Clip",
        "One DPX or Cineon clip, opened through the importer (importerdpx.open). Reading stores nothing; a Clip "
        "may be read from several threads at once.");
    AddClipFacts(clip);
    // The default dtype is fetched from numpy while this runs, so importing the module imports
    // numpy and fails where it is not installed.
    AddClipReads(clip);

    m.def(
        "open", [](const py::object& path) { return OpenClip(FsPath(path)); }, py::arg("path"),
        "open(path) -> Clip\n\n"
        "Opens a DPX or Cineon file through the importer and describes it. Raises FileNotFoundError (or another\n"
        "OSError) for a file that cannot be read, importerdpx.Error for one the importer does not open or\n"
        "decode (code 29, 35, 9) or whose stored settings are damaged (37).");

    // The iterator is its own __iter__, so it runs once through the shot: a second loop over the
    // same object goes on where the first stopped, and a fresh pass needs another images() call.
    py::class_<ShotImages>(m, "ShotImages", "Frames of a shot as (number, image), in frame order (Shot.images).")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &ShotImages::Next);

    // As with Clip, no constructor is bound: a Shot comes from open_shot().
    ShotClass shot(
        m, "Shot",
        "A shot: the frames on disk of a sequence name such as shot.######.dpx, shot.%06d.dpx or shot.#.dpx "
        "(importerdpx.open_shot). Each frame is read with the shot's settings, kept beside its lowest-numbered "
        "frame, or settings of its own beside it.");
    AddShotFacts(shot);
    AddShotReads(shot);

    m.def(
        "open_shot",
        [](const py::object& name, const py::object& frames) {
            const std::string n = FsPath(name);
            // str() lets a plain number pass as well: frames=1001 becomes the range "1001". None
            // becomes the empty string.
            const std::string range = frames.is_none() ? std::string() : std::string(py::str(frames));
            // Comes after both conversions, which need the lock, and lasts until the function
            // returns: the shot is set up unlocked, and pybind11 wraps the pointer with the lock
            // held again.
            py::gil_scoped_release unlocked;
            return std::make_shared<ShotReader>(n, range);
        },
        py::arg("name"), py::arg("frames") = py::none(),
        "open_shot(name, frames=None) -> Shot\n\n"
        "A shot by its sequence name (shot.######.dpx, shot.%06d.dpx, shot.#.dpx), as importhost takes it;\n"
        "frames picks from the files there as --frames does ('1001-1100', '1-99:2').");
}
