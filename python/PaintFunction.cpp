// morvalen.paint: a picture in, the painted picture out, with the GIL released while the effect
// runs.
//
// A call in steps: check the arguments and build the settings (GIL held, nothing painted yet);
// copy the picture into the array that will hold the result; paint that array through a view (or,
// when `out` cannot be walked in place, a C-contiguous copy that goes back into it); then raise
// what the progress callable raised, Cancelled, or the library's refusal.
#include "Binding.h"
#include "PictureArrays.h"
#include "SettingsArguments.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

namespace morvalen::python {

namespace {

// Raised as morvalen.Cancelled.
struct Cancelled : std::exception {
    const char *what() const noexcept override { return "the run was cancelled"; }
};

const char *StageName(effect::Stage stage) {
    switch (stage) {
        case effect::Stage::Seeding: return "seeding";
        case effect::Stage::Infecting: return "infecting";
        case effect::Stage::PostProcessing: return "post-processing";
    }
    return "";
}

std::optional<uint64_t> SeedFrom(py::handle seed) {
    if (seed.is_none()) return std::nullopt;
    if (PyBool_Check(seed.ptr()) || !PyIndex_Check(seed.ptr()))
        throw py::type_error("seed must be an int or None, not a " +
                             py::str(py::type::of(seed).attr("__name__")).cast<std::string>());
    const py::int_ value = py::reinterpret_steal<py::int_>(PyNumber_Index(seed.ptr()));
    if (!value) throw py::error_already_set();
    const unsigned long long seedValue = PyLong_AsUnsignedLongLong(value.ptr());
    if (PyErr_Occurred()) {
        PyErr_Clear();
        throw py::value_error("seed must be within 0 and 2**64 - 1, not " + py::repr(value).cast<std::string>());
    }
    return static_cast<uint64_t>(seedValue);
}

// What the painting thread hands back to Python: the callable's reports and answers, Ctrl+C, and
// whatever either raised. Every report takes the GIL; the library reports at most a few hundred
// times a stage.
class ProgressRelay {
public:
    explicit ProgressRelay(py::handle progress) : progress_(py::reinterpret_borrow<py::object>(progress)) {}

    void Attach(effect::PaintOptions &options) {
        options.cancel = &cancel_;
        options.progress = [this](effect::Stage stage, double fraction) { Report(stage, fraction); };
    }

    // After the run, with the GIL held: raises what the callable or a signal handler raised.
    void RaiseFailure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    void Report(effect::Stage stage, double fraction) noexcept {
        if (cancel_.load(std::memory_order_relaxed)) return;
        py::gil_scoped_acquire gil;
        try {
            // Ctrl+C stops a long run; only the main thread ever sees a signal here.
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            if (progress_.is_none()) return;
            const py::object answer = progress_(StageName(stage), fraction);
            if (answer.is_none()) return;
            const int truth = PyObject_IsTrue(answer.ptr());
            if (truth < 0) throw py::error_already_set();
            if (truth == 0) cancel_ = true;
        } catch (...) {
            failure_ = std::current_exception();
            cancel_ = true;
        }
    }

    py::object progress_;
    std::atomic<bool> cancel_ = false;
    std::exception_ptr failure_;
};

// Paints `target` in place with the GIL released.
effect::PaintResult PaintInPlace(py::array &target, const effect::Settings &settings,
                                 const effect::PaintOptions &options) {
    const effect::PictureView view = ViewOf(target);
    py::gil_scoped_release released;
    return effect::Painter().Paint(view, settings, options);
}

}  // namespace

py::array Paint(py::handle pictureArgument, py::handle look, py::handle settingsArgument, py::handle seed,
                bool contours, py::handle tileArgument, py::handle progress, py::handle out) {
    const py::array picture = CheckedPicture(pictureArgument, "picture", {3, 4});
    const effect::Settings settings = SettingsFrom(look, settingsArgument);
    effect::PaintOptions options;
    options.seed = SeedFrom(seed);
    options.contours = contours;
    std::optional<py::array> tile;
    if (!tileArgument.is_none()) {
        tile = Walkable(CheckedPicture(tileArgument, "tile", {1, 3, 4}, true));
        options.tile = ConstViewOf(*tile);
    }
    if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
        throw py::type_error("progress must be callable or None");
    ProgressRelay relay(progress);
    relay.Attach(options);

    py::array result = out.is_none() ? EmptyLike(picture) : CheckedOutput(out, picture);
    const bool samePixels = !out.is_none() && result.data() == picture.data() &&
                            std::memcmp(result.strides(), picture.strides(), 3 * sizeof(py::ssize_t)) == 0;
    if (!samePixels) CopyPixels(picture, result);
    py::array target = Walkable(result);
    const effect::PaintResult painted = PaintInPlace(target, settings, options);

    relay.RaiseFailure();
    switch (painted.status) {
        case effect::PaintStatus::Painted: break;
        case effect::PaintStatus::Cancelled: throw Cancelled();
        case effect::PaintStatus::Refused:
            if (painted.message == kOutOfMemoryMessage) throw std::bad_alloc();
            throw py::value_error(painted.message);
    }
    if (!target.is(result)) CopyPixels(target, result);
    return result;
}

void DefinePaint(py::module_ &module) {
    py::register_exception<Cancelled>(module, "Cancelled").doc() =
        "Raised by paint() when its progress callable returned False: the run stopped and the "
        "result was not written.";

    module.def("paint", &Paint, py::arg("picture"), py::arg("look") = py::none(), py::arg("settings") = py::none(),
               py::arg("seed") = py::none(), py::arg("contours") = false, py::arg("tile") = py::none(),
               py::arg("progress") = py::none(), py::kw_only(), py::arg("out") = py::none(), kPaintDoc);
}

}  // namespace morvalen::python
