// Parsing the host's command line.
#include "CommandLine.h"

#include <QThread>

#include <algorithm>

namespace host {

namespace {

// What an option does with its value (empty for an option that takes none). False and `error`
// when the value is not one the option takes; `option` is the name as the user wrote it.
using OptionHandler = bool (*)(HostOptions &o, const QString &option, const QString &value, QString *error);

// One row of kOptions. ReadOption finds a row by its long or short name through FindOption and
// passes the value to its handler, and OptionsText prints only the rows whose help is not null.
// When the value field is null, ReadOption refuses an inline value and passes the handler an empty
// string.
struct Option {
    const char *name;
    const char *shortName;  // or null
    const char *value;      // the value's name in the help; null for a switch that takes none
    OptionHandler handler;  // what the option does with its value
    const char *help;       // null for an option the help does not list
};

// Handler for a switch. The template argument is a pointer to a bool member of HostOptions, so
// each instantiation, such as TurnOn<&HostOptions::quiet>, sets its own flag. Giving the switch
// twice just leaves it on, and the handler never fails.
template <bool HostOptions::*flag>
bool TurnOn(HostOptions &o, const QString &, const QString &, QString *) {
    o.*flag = true;
    return true;
}

// Stores the value unchecked in the QString member named by the template argument. A repeated
// option keeps its last value, unlike -o, which TakeOutput refuses the second time.
template <QString HostOptions::*text>
bool Keep(HostOptions &o, const QString &, const QString &value, QString *) {
    o.*text = value;
    return true;
}

// Shared by the whole-number options. It converts with QString::toInt and accepts only values
// inside the closed range [low, high]. On failure *value is left untouched and error names the
// option and the range. For example, "--jobs 0" against 1..256 fails, while "--jobs 8" stores 8.
bool ParseInt(const QString &option, const QString &text, int low, int high, int *value, QString *error) {
    bool ok = false;
    const int number = text.toInt(&ok);
    // toInt reports failure for text that is not a whole number, so both "abc" and "3.5" fail
    // through !ok before the range test.
    if (!ok || number < low || number > high) {
        *error = QStringLiteral("option %1 takes a whole number from %2 to %3, not '%4'")
                     .arg(option)
                     .arg(low)
                     .arg(high)
                     .arg(text);
        return false;
    }
    *value = number;
    return true;
}

bool TakeOutput(HostOptions &o, const QString &, const QString &value, QString *error) {
    // A second -o is an error rather than a replacement, so "-o a.png -o b.png" stops parsing
    // here.
    if (!o.output.isEmpty()) {
        *error = QStringLiteral("only one output (-o) may be given");
        return false;
    }
    o.output = value;
    return true;
}

bool TakeAssignment(HostOptions &o, const QString &, const QString &value, QString *error) {
    // indexOf returns -1 when there is no '=' and 0 when '=' comes first, so "<= 0" refuses both
    // "x" and "=5". The name needs at least one character, while "a=" passes with an empty value.
    if (value.indexOf(QLatin1Char('=')) <= 0) {
        *error = QStringLiteral("--set takes NAME=VALUE, not '%1'").arg(value);
        return false;
    }
    // Assignments keep their command-line order, which the help text promises is the order they
    // are applied in.
    o.assignments << value;
    return true;
}

bool TakePreset(HostOptions &o, const QString &, const QString &value, QString *error) {
    if (value.isEmpty()) {
        *error = QStringLiteral("--preset takes a file or the name of a bundled look");
        return false;
    }
    // Presets accumulate in the order given; an empty value is the only one refused.
    o.presets << value;
    return true;
}

bool TakeSavePreset(HostOptions &o, const QString &, const QString &value, QString *error) {
    // One message covers both a second --save-preset and an empty file name.
    if (!o.savePreset.isEmpty() || value.isEmpty()) {
        *error = QStringLiteral("--save-preset takes one file");
        return false;
    }
    o.savePreset = value;
    return true;
}

bool TakeAnimation(HostOptions &o, const QString &, const QString &value, QString *error) {
    // Only the suffix is checked, case-insensitively, so "OUT.WEBP" passes. Whether the path can
    // be written is not looked at here.
    if (!value.endsWith(QLatin1String(".webp"), Qt::CaseInsensitive)) {
        *error = QStringLiteral("--animation writes an animated WebP: name a .webp file, not '%1'").arg(value);
        return false;
    }
    o.animation = value;
    return true;
}

bool TakeSeed(HostOptions &o, const QString &, const QString &value, QString *error) {
    bool ok = false;
    const qint64 seed = value.toLongLong(&ok);
    // toLongLong accepts negative numbers, so they are refused here, which makes 0 the smallest
    // seed.
    if (!ok || seed < 0) {
        *error = QStringLiteral("option --seed takes a whole number of 0 or more, not '%1'").arg(value);
        return false;
    }
    o.seed = seed;
    return true;
}

bool TakeMaxMegapixels(HostOptions &o, const QString &, const QString &value, QString *error) {
    bool ok = false;
    const double megapixels = value.toDouble(&ok);
    // Written as !(megapixels > 0) so that a NaN, for which every comparison is false, fails along
    // with 0 and negatives. The upper bound of 1e6 also refuses infinity.
    if (!ok || !(megapixels > 0) || megapixels > 1e6) {
        *error = QStringLiteral("option --max-megapixels takes a number above 0, not '%1'").arg(value);
        return false;
    }
    o.maxMegapixels = megapixels;
    return true;
}

bool TakeFrameCount(HostOptions &o, const QString &option, const QString &value, QString *error) {
    // The range matches the help text: at least 2 frames and at most 1000.
    return ParseInt(option, value, 2, 1000, &o.frameCount, error);
}

bool TakeJobs(HostOptions &o, const QString &option, const QString &value, QString *error) {
    // Because the range starts at 1, o.jobs can only still be 0 after parsing when -j was never
    // given, and ParseCommandLine then fills in the per-core default.
    return ParseInt(option, value, 1, 256, &o.jobs, error);
}

bool TakePngLevel(HostOptions &o, const QString &option, const QString &value, QString *error) {
    return ParseInt(option, value, 0, 9, &o.write.pngLevel, error);
}

bool TakeQuality(HostOptions &o, const QString &option, const QString &value, QString *error) {
    return ParseInt(option, value, 0, 100, &o.write.quality, error);
}

// Every option, in the order --help lists them. The modes come first: the usage lines show them.
constexpr Option kOptions[] = {
    {"--batch", nullptr, nullptr, TurnOn<&HostOptions::batch>, nullptr},
    {"--list-controls", nullptr, nullptr, TurnOn<&HostOptions::listControls>, nullptr},
    {"--list-looks", nullptr, nullptr, TurnOn<&HostOptions::listLooks>, nullptr},
    {"--output", "-o", "OUT", TakeOutput,
     "the result: a file for one input, a folder for several (made if missing; each result keeps its input's "
     "file name)"},
    {"--set", nullptr, "NAME=VALUE", TakeAssignment,
     "set a control of the tool window by its name, in the order given (repeatable): spin edits and track bars "
     "a number, check boxes and radio buttons 0 or 1, combo boxes an item index, listSack the checked items (for "
     "example 0,2 or none), range sliders LOW:HIGH, colorPicker and shpInfectColor #RRGGBB (only), Shape1..Shape8 "
     "0 (closed) or 1 (open) for the selected rule, masked edits their text; NAME.PROPERTY=VALUE sets any Qt "
     "property of a control, for example listSack.currentRow=5"},
    {"--preset", nullptr, "FILE|LOOK", TakePreset,
     "set the controls from a preset file (one NAME=VALUE per line, '#' comments), or from a bundled look by name "
     "(--list-looks); applied before --set, which overrides it; repeatable"},
    {"--save-preset", nullptr, "FILE", TakeSavePreset,
     "write what differs from the window's defaults after --preset and --set as a preset file (with --batch too, "
     "before the first run)"},
    {"--animation", nullptr, "OUT.webp", TakeAnimation,
     "also write the painting as it grows, an animated WebP (one input; --quality applies, 100 is lossless); give "
     "--seed to make it repeatable"},
    {"--frames", nullptr, "DIR", Keep<&HostOptions::framesFolder>,
     "also write the growth as DIR/frame-000.png, frame-001.png, ... (a folder that holds files takes --overwrite, "
     "and the earlier frames there are then removed)"},
    {"--frame-count", nullptr, "N", TakeFrameCount,
     "at most N frames (2 to 1000, default 48) at evenly spaced sweeps from the seeded picture to the finished "
     "one, which is the last frame"},
    {"--jobs", "-j", "N", TakeJobs,
     "paint up to N pictures at once, each in a worker process of its own (default: one per processor core); "
     "results, messages per picture and exit code are those of one process"},
    {"--seed", nullptr, "N", TakeSeed,
     "make runs reproducible: the same picture and settings give the same result (N >= 0)"},
    {"--contours", nullptr, nullptr, TurnOn<&HostOptions::contours>,
     "answer the module's contour request with an edge map"},
    {"--tile", nullptr, "FILE", Keep<&HostOptions::tile>,
     "answer the module's background tile request with FILE in grey"},
    {"--module", nullptr, "PATH", Keep<&HostOptions::module>,
     "the module to load (default: MorvalenProject.ppi next to the program, then in the build tree)"},
    {"--max-megapixels", nullptr, "N", TakeMaxMegapixels, "refuse pictures larger than N million pixels (default 100)"},
    {"--png-level", nullptr, "N", TakePngLevel, "zlib level of PNG output, 0 (fastest) to 9 (smallest); default 1"},
    {"--quality", nullptr, "N", TakeQuality, "JPEG and WebP quality, 0 to 100; default 90"},
    {"--effect", nullptr, nullptr, TurnOn<&HostOptions::openEffect>, "(editor) open the module's tool window at start"},
    {"--overwrite", nullptr, nullptr, TurnOn<&HostOptions::overwrite>,
     "allow an output to replace a file the job reads (a picture, the tile, a preset), a result a file already in "
     "its output folder, and the frames those in their folder"},
    {"--timings", nullptr, nullptr, TurnOn<&HostOptions::timings>,
     "print the time spent decoding, in the host, in the module and encoding"},
    {"--quiet", "-q", nullptr, TurnOn<&HostOptions::quiet>, "print only errors"},
    {"--help", "-h", nullptr, TurnOn<&HostOptions::help>, "show this text"},
    {"--version", nullptr, nullptr, TurnOn<&HostOptions::version>, "show the version"},
};

// Linear search of the table for an exact, case-sensitive match on the long or short name. It
// returns a pointer into the static table, or null. A short name matches only when written alone,
// so "-j 4" works but "-j4" is an unknown option.
const Option *FindOption(const QString &name) {
    for (const Option &option : kOptions)
        if (name == QLatin1String(option.name) ||
            (option.shortName != nullptr && name == QLatin1String(option.shortName)))
            return &option;
    return nullptr;
}

// Reads the next option and its value into `o`; false and `error` when the option or its value is
// not one the host takes.
bool ReadOption(const QString &argument, QStringList::const_iterator *next, QStringList::const_iterator end,
                HostOptions &o, QString *error) {
    // "--name=value", or the value in the next argument.
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    // Only a "--" argument is split at '='. So "--jobs=4" yields the name "--jobs" and the value
    // "4", while "-j=4" is looked up whole and is reported as unknown.
    const bool hasInline = argument.startsWith(QLatin1String("--")) && equals > 0;
    const QString name = hasInline ? argument.left(equals) : argument;
    const Option *option = FindOption(name);
    if (option == nullptr) {
        *error = QStringLiteral("unknown option %1").arg(name);
        return false;
    }
    if (option->value == nullptr) {
        if (hasInline) {
            *error = QStringLiteral("option %1 takes no value").arg(name);
            return false;
        }
        // The handler gets the name as the user wrote it, so its error message quotes "-q" or
        // "--quiet" to match the input.
        return option->handler(o, name, QString(), error);
    }
    // An inline value may be empty: "--output=" hands an empty string to TakeOutput.
    if (hasInline) return option->handler(o, name, argument.mid(equals + 1), error);
    // Here *next already points past the option, so the following argument is consumed even if it
    // starts with '-'. For example, "-o --quiet" makes "--quiet" the output.
    if (*next == end) {
        *error = QStringLiteral("option %1 needs a value").arg(name);
        return false;
    }
    // The post-increment advances the caller's iterator, so ParseCommandLine's loop does not read
    // the consumed value again as an input.
    return option->handler(o, name, *(*next)++, error);
}

// What is wrong with the combination of options, or empty.
QString CheckCombination(const HostOptions &o) {
    // Only one message is returned. A later check overwrites an earlier one, so the --effect check
    // at the end wins when several apply.
    QString error;
    if (o.batch) {
        // A worker is recognised by a non-empty workerJobs list from the main process. It must
        // carry no inputs or output of its own, and the other batch checks are skipped for it.
        if (!o.workerJobs.isEmpty()) {
            if (!o.inputs.isEmpty() || !o.output.isEmpty())
                error = QStringLiteral("a worker takes its pictures from the main process only");
        } else if (o.inputs.isEmpty()) {
            error = QStringLiteral("--batch needs at least one input picture");
        } else if (o.output.isEmpty()) {
            error = QStringLiteral("--batch needs an output: -o FILE, or -o FOLDER for several inputs");
        } else if ((!o.animation.isEmpty() || !o.framesFolder.isEmpty()) && o.inputs.size() > 1) {
            error = QStringLiteral("--animation and --frames record the growth of one input picture");
        }
    } else if (o.listControls || !o.savePreset.isEmpty()) {
        if (!o.inputs.isEmpty() || !o.output.isEmpty())
            error = QStringLiteral("%1 takes no pictures without --batch")
                        .arg(o.listControls ? QStringLiteral("--list-controls") : QStringLiteral("--save-preset"));
    } else {
        // Editor mode. Any option that only means something in batch mode is refused, and only one
        // picture may be opened.
        const bool batchOnly = !o.output.isEmpty() || !o.assignments.isEmpty() || o.seed || o.timings ||
                               !o.presets.isEmpty() || !o.animation.isEmpty() || !o.framesFolder.isEmpty();
        if (batchOnly)
            error = QStringLiteral("-o, --set, --preset, --seed, --animation, --frames and --timings need --batch");
        else if (o.inputs.size() > 1)
            error = QStringLiteral("the editor opens one picture; use --batch for several");
    }
    // Checked after the mode branches, so it applies to workers and to --list-controls too.
    if (o.openEffect && (o.batch || o.listControls))
        error = QStringLiteral("--effect is for the editor; --batch always runs the effect");
    return error;
}

// The option list of --help: each option's names and value, then its help wrapped into a column.
QString OptionsText() {
    // Layout of the help: names are indented by two spaces, the help text starts at column 26, and
    // lines wrap near width 96.
    constexpr qsizetype kHelpColumn = 26;
    constexpr qsizetype kWidth = 96;
    QString text;
    for (const Option &option : kOptions) {
        if (option.help == nullptr) continue;
        QString line = QStringLiteral("  ");
        if (option.shortName != nullptr) line += QLatin1String(option.shortName) + QStringLiteral(", ");
        line += QLatin1String(option.name);
        if (option.value != nullptr) line += QLatin1Char(' ') + QLatin1String(option.value);
        // The 2 leaves a gap before the help column. For example, "  --set NAME=VALUE" is 18
        // characters, and 18 + 2 = 20 ≤ 26, so its help starts on the same line; longer name lines
        // get a line of their own.
        if (line.size() + 2 > kHelpColumn) {  // a long name has a line of its own
            text += line + QLatin1Char('\n');
            line.clear();
        }
        // Words are split on single spaces, and a word longer than the width is never broken.
        for (const QString &word : QString::fromUtf8(option.help).split(QLatin1Char(' '))) {
            // A line is broken only once it already holds text past the help column, so the first
            // word after the padding is always placed, even if it is long.
            if (line.size() > kHelpColumn && line.size() + 1 + word.size() > kWidth) {
                text += line + QLatin1Char('\n');
                line.clear();
            }
            // A cleared line has size 0 and is padded back to column 26, which indents every
            // continuation line under the help column. leftJustified pads but never truncates.
            line = line.size() < kHelpColumn ? line.leftJustified(kHelpColumn) + word : line + QLatin1Char(' ') + word;
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}

}  // namespace

// Walks the arguments once, in order. Words that are not options become inputs. Parsing stops at
// the first bad option, returning the options read so far together with the error. workerJobs is
// stored first so that CheckCombination can see it.
ParsedCommandLine ParseCommandLine(const QStringList &arguments, const QStringList &workerJobs) {
    ParsedCommandLine parsed;
    HostOptions &o = parsed.options;
    o.workerJobs = workerJobs;
    bool onlyFiles = false;
    for (auto next = arguments.cbegin(); next != arguments.cend();) {
        const QString &argument = *next++;
        // A lone "-" counts as an input, not an option. After "--", every argument is an input,
        // even one such as "-x".
        if (onlyFiles || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            o.inputs << argument;
        } else if (argument == QLatin1String("--")) {
            onlyFiles = true;
        } else if (!ReadOption(argument, &next, arguments.cend(), o, &parsed.error)) {
            return parsed;
        }
    }
    // Here jobs is 0 only when -j was not given. std::max keeps the result at 1 or more whatever
    // idealThreadCount reports.
    if (o.jobs == 0) o.jobs = std::max(1, QThread::idealThreadCount());
    // --help, --version and --list-looks skip the combination checks, so "--help --batch" without
    // inputs is not an error.
    if (o.help || o.version || o.listLooks) return parsed;
    parsed.error = CheckCombination(o);
    return parsed;
}

QString UsageText() {
    // Built on each call. The fixed usage lines come first, then the option list generated from
    // kOptions in table order, then the output formats and the exit codes.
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
)") + OptionsText() +
           QStringLiteral(R"(
Output formats: the output file's suffix (png, jpg, bmp, tif, webp where Qt's image plug-ins
are installed). Progress and the module's stage texts go to standard error.

Exit codes:
  0  success
  1  the module ran but handed back no picture (for example "Seed sack empty!")
  2  bad usage: unknown option, missing value, unknown control, value out of range
  3  unreadable input: missing, unreadable, not a regular file, empty, truncated or corrupt
     picture or tile, or one over the pixel budget
  4  unwritable output, an output that is not a regular file, two outputs for one file, or
     an output that would replace a file the job reads (in folder mode any file, and frames
     in a folder that holds files) without --overwrite
  5  module failure: missing, not a module, lacking an entry point, or opening no tool window
)");
}

}  // namespace host
