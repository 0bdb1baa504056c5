// Parsing the host's command line.
#include "CommandLine.h"

#include <QThread>

#include <algorithm>

namespace host {

namespace {

// Splits "--name=value" and takes the value from the next argument otherwise.
class ArgumentReader {
public:
    // The reader borrows the list by reference instead of copying it, so the list must outlive the
    // reader; here both live only for one ParseCommandLine call.
    explicit ArgumentReader(const QStringList &arguments) : arguments_(arguments) {}
    bool AtEnd() const { return index_ >= arguments_.size(); }
    // Precondition: !AtEnd(). Each caller checks AtEnd first, because indexing past the end of the
    // list is not guarded here.
    QString Next() { return arguments_[index_++]; }
    // An inline value always wins, even when empty, so "--output=" gives an empty value and leaves
    // the next argument alone. Otherwise the next argument is taken whatever it looks like, so in
    // "-o --batch" the text "--batch" becomes the output.
    bool Value(const QString &option, const QString &inlineValue, bool hasInline, QString *value, QString *error) {
        if (hasInline) {
            *value = inlineValue;
            return true;
        }
        // The option was the last argument, so no value follows; error is set and value is left
        // untouched.
        if (AtEnd()) {
            *error = QStringLiteral("option %1 needs a value").arg(option);
            return false;
        }
        *value = Next();
        return true;
    }

private:
    const QStringList &arguments_;
    // Index of the next argument to hand out. The main loop and Value both advance it, so a value
    // taken for an option is never seen again as an argument.
    qsizetype index_ = 0;
};

// toInt reports both non-numeric text and numbers that do not fit an int through ok. The range is
// inclusive: for --png-level, 9 passes and 10 fails. On failure *value is not written, so the
// option keeps its earlier value.
bool ParseInt(const QString &option, const QString &text, int low, int high, int *value, QString *error) {
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < low || number > high) {
        *error = QStringLiteral("option %1 takes a whole number from %2 to %3, not '%4'").arg(option).arg(low).arg(high).arg(text);
        return false;
    }
    *value = number;
    return true;
}

}  // namespace

// Parsing stops at the first error and returns what was gathered so far with error set, so callers
// must check error before using options. Once every argument is read, the defaults and the checks
// between modes run, and these can also set error.
ParsedCommandLine ParseCommandLine(const QStringList &arguments) {
    ParsedCommandLine parsed;
    HostOptions &o = parsed.options;
    QString &error = parsed.error;
    ArgumentReader reader(arguments);
    // Set by "--": from then on every argument is an input, even one that begins with '-'.
    bool onlyFiles = false;
    while (!reader.AtEnd()) {
        const QString argument = reader.Next();
        // A lone "-" counts as an input, not as an option.
        if (onlyFiles || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            o.inputs << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            onlyFiles = true;
            continue;
        }
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        // Only long options split at '=', and only at its first occurrence: "--set=A=1" gives the
        // name "--set" and the value "A=1". "-o=x" is not split, so it is reported as the unknown
        // option "-o=x".
        const bool hasInline = argument.startsWith(QLatin1String("--")) && equals > 0;
        const QString name = hasInline ? argument.left(equals) : argument;
        const QString inlineValue = hasInline ? argument.mid(equals + 1) : QString();
        // Used by flags: an inline value such as "--batch=1" sets an error and returns false, and
        // the branch then returns at once.
        const auto takesNoValue = [&]() {
            if (hasInline) error = QStringLiteral("option %1 takes no value").arg(name);
            return !hasInline;
        };
        QString value;
        // Fills value from the inline part or from the next argument. When it returns false, error
        // already holds the message.
        const auto needValue = [&]() { return reader.Value(name, inlineValue, hasInline, &value, &error); };

        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            if (!takesNoValue()) return parsed;
            o.help = true;
        } else if (name == QLatin1String("--version")) {
            if (!takesNoValue()) return parsed;
            o.version = true;
        } else if (name == QLatin1String("--batch")) {
            if (!takesNoValue()) return parsed;
            o.batch = true;
        } else if (name == QLatin1String("--list-controls")) {
            if (!takesNoValue()) return parsed;
            o.listControls = true;
        } else if (name == QLatin1String("--contours")) {
            if (!takesNoValue()) return parsed;
            o.contours = true;
        } else if (name == QLatin1String("--overwrite")) {
            if (!takesNoValue()) return parsed;
            o.overwrite = true;
        } else if (name == QLatin1String("--timings")) {
            if (!takesNoValue()) return parsed;
            o.timings = true;
        } else if (name == QLatin1String("--effect")) {
            if (!takesNoValue()) return parsed;
            o.openEffect = true;
        } else if (name == QLatin1String("--quiet") || name == QLatin1String("-q")) {
            if (!takesNoValue()) return parsed;
            o.quiet = true;
        } else if (name == QLatin1String("-o") || name == QLatin1String("--output")) {
            if (!needValue()) return parsed;
            // A second -o is refused rather than replacing the first.
            if (!o.output.isEmpty()) {
                error = QStringLiteral("only one output (-o) may be given");
                return parsed;
            }
            o.output = value;
        } else if (name == QLatin1String("--set")) {
            if (!needValue()) return parsed;
            // The '=' must be present and must not come first: "A=1" and "A=" pass, while "=1" and
            // "A" fail. Assignments are stored unsplit, in the order given.
            if (value.indexOf(QLatin1Char('=')) <= 0) {
                error = QStringLiteral("--set takes NAME=VALUE, not '%1'").arg(value);
                return parsed;
            }
            o.assignments << value;
        } else if (name == QLatin1String("--preset")) {
            if (!needValue()) return parsed;
            // An empty value can only arrive through "--preset=" or an empty argument.
            if (value.isEmpty()) {
                error = QStringLiteral("--preset takes a file or the name of a bundled look");
                return parsed;
            }
            o.presets << value;
        } else if (name == QLatin1String("--save-preset")) {
            if (!needValue()) return parsed;
            // Refuses both a second --save-preset and an empty file name.
            if (!o.savePreset.isEmpty() || value.isEmpty()) {
                error = QStringLiteral("--save-preset takes one file");
                return parsed;
            }
            o.savePreset = value;
        } else if (name == QLatin1String("--animation")) {
            if (!needValue()) return parsed;
            // Only the suffix is checked, and case does not matter, so "out.WEBP" passes.
            if (!value.endsWith(QLatin1String(".webp"), Qt::CaseInsensitive)) {
                error = QStringLiteral("--animation writes an animated WebP: name a .webp file, not '%1'").arg(value);
                return parsed;
            }
            o.animation = value;
        } else if (name == QLatin1String("--frames")) {
            if (!needValue()) return parsed;
            o.framesFolder = value;
        } else if (name == QLatin1String("--frame-count")) {
            // Two frames at least, since a growth needs a start and an end; at most 1000.
            if (!needValue() || !ParseInt(name, value, 2, 1000, &o.frameCount, &error)) return parsed;
        } else if (name == QLatin1String("--jobs") || name == QLatin1String("-j")) {
            // An explicit job count must be from 1 to 256. Zero is never accepted here, which
            // leaves 0 free to mean "not given".
            if (!needValue() || !ParseInt(name, value, 1, 256, &o.jobs, &error)) return parsed;
        } else if (name == QLatin1String("--worker-job")) {
            if (!needValue()) return parsed;
            // The value needs exactly two newline characters, so it always splits into three
            // lines; an empty middle line still counts, so "a\n\nb" passes.
            if (value.count(QLatin1Char('\n')) != 2) {
                error = QStringLiteral("--worker-job takes LABEL, INPUT and OUTPUT on three lines");
                return parsed;
            }
            o.workerJobs << value;
        } else if (name == QLatin1String("--list-looks")) {
            if (!takesNoValue()) return parsed;
            o.listLooks = true;
        } else if (name == QLatin1String("--tile")) {
            if (!needValue()) return parsed;
            o.tile = value;
        } else if (name == QLatin1String("--module")) {
            if (!needValue()) return parsed;
            o.module = value;
        } else if (name == QLatin1String("--seed")) {
            if (!needValue()) return parsed;
            bool ok = false;
            // The seed takes the full 64-bit range, but negative values are refused.
            const qint64 seed = value.toLongLong(&ok);
            if (!ok || seed < 0) {
                error = QStringLiteral("option --seed takes a whole number of 0 or more, not '%1'").arg(value);
                return parsed;
            }
            o.seed = seed;
        } else if (name == QLatin1String("--max-megapixels")) {
            if (!needValue()) return parsed;
            bool ok = false;
            const double megapixels = value.toDouble(&ok);
            // The check is written as !(megapixels > 0) so that NaN, which fails every comparison,
            // is refused too; the upper bound also refuses infinity.
            if (!ok || !(megapixels > 0) || megapixels > 1e6) {
                error = QStringLiteral("option --max-megapixels takes a number above 0, not '%1'").arg(value);
                return parsed;
            }
            o.maxMegapixels = megapixels;
        } else if (name == QLatin1String("--png-level")) {
            if (!needValue() || !ParseInt(name, value, 0, 9, &o.write.pngLevel, &error)) return parsed;
        } else if (name == QLatin1String("--quality")) {
            if (!needValue() || !ParseInt(name, value, 0, 100, &o.write.quality, &error)) return parsed;
        } else {
            error = QStringLiteral("unknown option %1").arg(name);
            return parsed;
        }
    }
    // A job count still at 0 means -j was not given, so one job per processor core is used. The
    // max guards against idealThreadCount returning a value below 1.
    if (o.jobs == 0) o.jobs = std::max(1, QThread::idealThreadCount());
    // Help, version and the list of looks skip the mode checks. Whatever else the line held then
    // succeeds, as long as no earlier argument failed.
    if (o.help || o.version || o.listLooks) return parsed;
    if (o.batch) {
        if (!o.workerJobs.isEmpty()) {
            // With --worker-job the process works as a worker: ordinary inputs and -o are refused,
            // and none of the other batch checks apply.
            if (!o.inputs.isEmpty() || !o.output.isEmpty()) error = QStringLiteral("a worker takes its pictures from --worker-job only");
        } else if (o.inputs.isEmpty()) error = QStringLiteral("--batch needs at least one input picture");
        else if (o.output.isEmpty()) error = QStringLiteral("--batch needs an output: -o FILE, or -o FOLDER for several inputs");
        else if ((!o.animation.isEmpty() || !o.framesFolder.isEmpty()) && o.inputs.size() > 1)
            error = QStringLiteral("--animation and --frames record the growth of one input picture");
    } else if (o.listControls || !o.savePreset.isEmpty()) {
        // Listing controls or saving a preset without --batch only reads the settings, so any
        // input or output is an error.
        if (!o.inputs.isEmpty() || !o.output.isEmpty())
            error = QStringLiteral("%1 takes no pictures without --batch").arg(o.listControls ? QStringLiteral("--list-controls") : QStringLiteral("--save-preset"));
    } else {
        // Editor mode: options that only matter for a batch run are refused. Note that a --seed of
        // 0 is not caught by this test.
        if (!o.output.isEmpty() || !o.assignments.isEmpty() || o.seed || o.timings || !o.presets.isEmpty() || !o.animation.isEmpty() ||
            !o.framesFolder.isEmpty())
            error = QStringLiteral("-o, --set, --preset, --seed, --animation, --frames and --timings need --batch");
        else if (o.inputs.size() > 1) error = QStringLiteral("the editor opens one picture; use --batch for several");
    }
    // Checked last, so this message replaces any error set by the mode checks above.
    if (o.openEffect && (o.batch || o.listControls)) error = QStringLiteral("--effect is for the editor; --batch always runs the effect");
    return parsed;
}

// Raw string literal, so the help text's line breaks, quotes and alignment print exactly as
// written.
QString UsageText() {
    return QStringLiteral(R"(Usage:
  morvalen-host [OPTIONS] [PICTURE]                 open the editor
  morvalen-host --batch [OPTIONS] IN... -o OUT      apply the effect without a window
  morvalen-host --list-controls [--preset P] [--set NAME=VALUE]...
                                                    list the tool window's controls, values and ranges
  morvalen-host [--preset P] [--set NAME=VALUE]... --save-preset FILE
                                                    write the settings as a preset file
  morvalen-host --list-looks                        list the bundled looks

The editor loads an effect module, shows a picture and offers the module under Effects. In batch
mode the host opens the module's tool window offscreen, sets its controls, clicks "Run" once per
input picture and saves each result.

Options:
  -o, --output OUT        the result: a file for one input, a folder for several (made if
                          missing; each result keeps its input's file name)
  --set NAME=VALUE        set a control of the tool window by its name, in the order given
                          (repeatable): spin edits and track bars a number, check boxes and
                          radio buttons 0 or 1, combo boxes an item index, listSack the
                          checked items (for example 0,2 or none), range sliders LOW:HIGH,
                          colorPicker and shpInfectColor #RRGGBB (only), Shape1..Shape8 0 (closed)
                          or 1 (open) for the selected rule, masked edits their text
  --preset FILE|LOOK      set the controls from a preset file (one NAME=VALUE per line, '#'
                          comments), or from a bundled look by name (--list-looks); applied
                          before --set, which overrides it; repeatable
  --save-preset FILE      write what differs from the window's defaults after --preset and
                          --set as a preset file (with --batch too, before the first run)
  --animation OUT.webp    also write the painting as it grows, an animated WebP (one input;
                          --quality applies, 100 is lossless); give --seed to make it repeatable
  --frames DIR            also write the growth as DIR/frame-000.png, frame-001.png, ...
  --frame-count N         at most N frames (2 to 1000, default 48) at evenly spaced sweeps from
                          the seeded picture to the finished one, which is the last frame
  -j, --jobs N            paint up to N pictures at once, each in a worker process of its own
                          (default: one per processor core); results, messages per picture
                          and exit code are those of one process
  --set NAME.PROPERTY=VALUE
                          set any Qt property of a control, e.g. listSack.currentRow=5
  --seed N                make runs reproducible: the same picture and settings give the
                          same result (N >= 0)
  --contours              answer the module's contour request with an edge map
  --tile FILE             answer the module's background tile request with FILE in grey
  --module PATH           the module to load (default: MorvalenProject.ppi next to the
                          program, then in the build tree)
  --max-megapixels N      refuse pictures larger than N million pixels (default 100)
  --png-level N           zlib level of PNG output, 0 (fastest) to 9 (smallest); default 1
  --quality N             JPEG and WebP quality, 0 to 100; default 90
  --effect                (editor) open the module's tool window at start
  --overwrite             allow a result to replace an input picture, and in folder mode
                          a file already there
  --timings               print the time spent decoding, in the host, in the module and encoding
  -q, --quiet             print only errors
  -h, --help              show this text
  --version               show the version

Output formats: the output file's suffix (png, jpg, bmp, tif, webp where Qt's image plug-ins
are installed). Progress and the module's stage texts go to standard error.

Exit codes:
  0  success
  1  the module ran but handed back no picture (for example "Seed sack empty!")
  2  bad usage: unknown option, missing value, unknown control, value out of range
  3  unreadable input: missing, unreadable, not a regular file, empty, truncated or corrupt
     picture or tile, or one over the pixel budget
  4  unwritable output, an output that is not a regular file, two results for one file, or
     a result that would replace an input (in folder mode any file) without --overwrite
  5  module failure: missing, not a module, lacking an entry point, or opening no tool window
)");
}

}  // namespace host
