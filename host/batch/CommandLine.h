// The host's command line and its exit codes.
#ifndef MORVALEN_HOST_COMMAND_LINE_H
#define MORVALEN_HOST_COMMAND_LINE_H

#include "PictureFiles.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace host {

// Exit codes, distinct per kind of failure so that scripts can tell them apart.
enum ExitCode : int {
    kExitOk = 0,
    kExitNoResult = 1,  // the module ran but handed back no picture (for example an empty seed sack)
    kExitUsage = 2,     // bad command line: unknown option, missing value, unknown control, value out of range
    kExitInput = 3,     // an input picture or tile is missing, unreadable, not a file, empty, corrupt or over budget
    kExitOutput = 4,  // an output cannot be written, is not a regular file, is shared, or would replace a file unasked
    kExitModule = 5,  // the module is missing, not a module, lacks an entry point or opens no window
};

struct HostOptions {
    bool help = false;
    bool version = false;
    bool batch = false;
    bool listControls = false;
    bool contours = false;
    bool overwrite = false;
    bool timings = false;
    bool quiet = false;
    bool openEffect = false;  // the editor opens the module's tool window at once
    QStringList inputs;
    QString output;
    QStringList assignments;  // --set NAME=VALUE, in command-line order
    QStringList presets;      // --preset FILE or bundled look NAME, applied in order before --set
    QString savePreset;       // --save-preset FILE: the settings after --preset and --set
    bool listLooks = false;   // --list-looks
    QString animation;        // --animation OUT.webp: the growth as an animated WebP
    QString framesFolder;     // --frames DIR: the growth as PNG frames
    int frameCount = 48;      // --frame-count N: at most this many frames
    int jobs = 0;             // --jobs N: pictures painted at once in worker processes (0: one per core)
    QStringList workerJobs;   // a worker's pictures, each "LABEL\nINPUT\nOUTPUT" (from the main process)
    QString tile;
    QString module;
    std::optional<qint64> seed;
    double maxMegapixels = kDefaultMaxMegapixels;
    WriteOptions write;
};

struct ParsedCommandLine {
    HostOptions options;
    QString error;  // empty when the command line is sound
};

// Parses the arguments after the program name; a worker's pictures come from its main process
// (WorkerPool.h), never from the command line.
ParsedCommandLine ParseCommandLine(const QStringList &arguments, const QStringList &workerJobs = {});

// The text of --help.
QString UsageText();

}  // namespace host

#endif
