// morvalen-host --batch run as a user runs it, against the stand-in module (which inverts the
// picture, or paints the contour map when the host has one): results, exit codes and messages.
#include "HostFixtures.h"
#include "PictureAnalysis.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using host_testing::ProgramRun;
using host_testing::RunHost;

namespace {

// Each test gets a fresh temporary folder holding in.png, a 31×17 picture from NoisePicture, which
// the test cases use as their input.
class BatchProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here stops the test body from running, so no test works without its
        // folder and input picture.
        ASSERT_TRUE(dir.isValid());
        picture = host_testing::NoisePicture(31, 17, 5);
        ASSERT_TRUE(picture.save(Path("in.png")));
    }
    // Joins a Latin-1 name onto the temporary folder; names may hold subfolders such as "a/x.png".
    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The stand-in module with the arguments given, after --batch.
    ProgramRun Batch(QStringList arguments) {
        arguments.prepend(QStringLiteral("--batch"));
        arguments << QStringLiteral("--module") << QStringLiteral(FAKE_MODULE);
        return RunHost(arguments);
    }
    static QImage Inverted(const QImage &image) {
        QImage copy = image.convertToFormat(QImage::Format_RGB32);
        copy.invertPixels();
        return copy;
    }

    QTemporaryDir dir;
    QImage picture;
};

TEST_F(BatchProgram, AppliesTheEffectAndReportsTheStages) {
    // --timings asks for the timing report whose section names are checked below, next to the
    // module's stage messages.
    const ProgramRun run = Batch({Path("in.png"), QStringLiteral("-o"), Path("out.png"), QStringLiteral("--timings")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QImage(Path("out.png")).convertToFormat(QImage::Format_RGB32), Inverted(picture));
    for (const char *text :
         {"Seeding...", "Infecting...", "Post processing...", "wrote", "timings", "decode", "module", "encode"})
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(text))) << text << " missing from:\n" << run.err.toStdString();
}

TEST_F(BatchProgram, ContoursReachTheModuleAsAnEdgeMap) {
    const ProgramRun run = Batch({Path("in.png"), QStringLiteral("-o"), Path("out.png"), QStringLiteral("--contours")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto edges = host::SobelEdgeMap(*host::MakeColorImage(picture));
    EXPECT_EQ(QImage(Path("out.png")).convertToFormat(QImage::Format_Grayscale8), host::ToGrayPicture(*edges));
}

TEST_F(BatchProgram, SeveralInputsGoIntoAFolderInEveryWritableFormat) {
    QStringList inputs;
    for (const char *name : {"a.jpg", "b.bmp", "c.tif", "d.webp", "e.ppm"}) {
        // Formats that this build's Qt has no reader for are skipped, so the test still passes
        // where plugins such as TIFF or WebP are missing.
        if (!QImageReader::supportedImageFormats().contains(QFileInfo(QString::fromLatin1(name)).suffix().toLatin1()))
            continue;
        ASSERT_TRUE(picture.save(Path(name))) << name;
        inputs << Path(name);
    }
    // With several inputs, -o names a folder, and each result keeps its input's file name inside
    // it.
    const ProgramRun run = Batch(inputs + QStringList{QStringLiteral("-o"), Path("results")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const QString &input : inputs) {
        QString name = QFileInfo(input).fileName();
        if (name.endsWith(QLatin1String(".ppm")))
            name = QStringLiteral("e.png");  // a format the host reads but does not write
        const QImage result(QDir(Path("results")).filePath(name));
        // Only the size is compared, because lossy formats such as JPEG change the pixels.
        EXPECT_EQ(result.size(), picture.size()) << name.toStdString();
    }
}

TEST_F(BatchProgram, BadInputGivesAClearMessageADistinctExitAndNoOutput) {
    const QByteArray sample = host_testing::ReadFile(host_testing::SamplePath(QStringLiteral("chelsea.png")));
    ASSERT_FALSE(sample.isEmpty());
    ASSERT_TRUE(host_testing::WriteFile(Path("empty.png"), {}));
    ASSERT_TRUE(host_testing::WriteFile(Path("truncated.png"), sample.left(sample.size() / 2)));
    // Keeps the opening bytes of a real PNG, so the signature looks valid, and follows them with
    // filler that no decoder can parse.
    ASSERT_TRUE(host_testing::WriteFile(Path("corrupt.png"), sample.left(64) + QByteArray(4096, '\x5a')));
    ASSERT_TRUE(host_testing::WriteFile(Path("text.png"), "not a picture\n"));
    ASSERT_TRUE(picture.save(Path("whole.jpg")));
    const QByteArray jpeg = host_testing::ReadFile(Path("whole.jpg"));
    ASSERT_TRUE(host_testing::WriteFile(Path("truncated.jpg"), jpeg.left(jpeg.size() * 2 / 3)));
    ASSERT_TRUE(host_testing::WriteFile(Path("notes.ppi"), "not a module\n"));
    ASSERT_TRUE(picture.save(Path("whole.bmp")));
    const QByteArray bmp = host_testing::ReadFile(Path("whole.bmp"));
    // Dropping the last 40 bytes leaves the BMP header intact but cuts the pixel rows short.
    ASSERT_TRUE(host_testing::WriteFile(Path("truncated.bmp"), bmp.left(bmp.size() - 40)));
    QByteArray offsetPastEnd = bmp;
    // Bytes 10 and 11 are the low half of the little-endian pixel-data offset in a BMP header.
    // Setting both to 0xFF points that offset past the end of this file, which is far smaller than
    // 0xFFFF bytes.
    offsetPastEnd[10] = '\xff';
    offsetPastEnd[11] = '\xff';
    ASSERT_TRUE(host_testing::WriteFile(Path("offset.bmp"), offsetPastEnd));
    const QByteArray gif = host_testing::GifFile(picture);
    ASSERT_TRUE(host_testing::WriteFile(Path("truncated.gif"), gif.left(gif.size() * 2 / 3)));
    // Replaces the final byte, the GIF trailer ';', with a byte that starts no known block, and
    // then adds a new trailer.
    ASSERT_TRUE(host_testing::WriteFile(Path("corrupt.gif"), gif.left(gif.size() - 1) + "\x99;"));
    // A FIFO and a folder both carry a picture suffix, so the host must refuse them by their file
    // type and not by their name.
    ASSERT_EQ(::mkfifo(Path("fifo.png").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));
    ASSERT_TRUE(picture.save(Path("locked.png")));
    // Mode 0 makes the picture unreadable; the case that uses it is added only for non-root users
    // below.
    ASSERT_EQ(::chmod(Path("locked.png").toLocal8Bit().constData(), 0), 0);

    const QString out = Path("out.png");
    // arguments omit --batch and --module, which the loop adds; message is a substring that stderr
    // must contain.
    struct Case {
        QStringList arguments;
        int exitCode;
        const char *message;
    };
    // The exit codes group the failures: 2 for bad options or values, 3 for an unreadable input,
    // tile or budget, 4 for an output that cannot be written, 5 for a module that cannot be
    // loaded, and 1 for the module's own refusal. For example, 0.0004 megapixels is 400 pixels,
    // below the 527 of a 31×17 picture, and edItera=100000 is above the 1 to 99999 range that
    // --list-controls prints.
    std::vector<Case> cases = {
        {{Path("missing.png"), QStringLiteral("-o"), out}, 3, "No such file or directory"},
        {{Path("truncated.bmp"), QStringLiteral("-o"), out}, 3, "truncated.bmp: the picture is truncated or corrupt"},
        {{Path("offset.bmp"), QStringLiteral("-o"), out}, 3, "past the end of the file"},
        {{Path("truncated.gif"), QStringLiteral("-o"), out}, 3, "truncated.gif: the picture is truncated or corrupt"},
        {{Path("corrupt.gif"), QStringLiteral("-o"), out},
         3,
         "corrupt.gif: the picture is truncated or corrupt (an unknown block"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--tile"), Path("truncated.bmp")}, 3, "tile"},
        {{Path("fifo.png"), QStringLiteral("-o"), out}, 3, "fifo.png: not a regular file (a fifo)"},
        {{Path("folder.png"), QStringLiteral("-o"), out}, 3, "folder.png: is a folder"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--set"), QStringLiteral("colorPicker=#ff00ff80")},
         2,
         "not a colour; write #RRGGBB"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--set"), QStringLiteral("colorPicker=red")},
         2,
         "not a colour; write #RRGGBB"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--set"), QStringLiteral("shpInfectColor=#12345")},
         2,
         "not a colour; write #RRGGBB"},
        {{Path("empty.png"), QStringLiteral("-o"), out}, 3, "empty file"},
        {{Path("truncated.png"), QStringLiteral("-o"), out}, 3, "truncated.png"},
        {{Path("corrupt.png"), QStringLiteral("-o"), out}, 3, "corrupt.png"},
        {{Path("truncated.jpg"), QStringLiteral("-o"), out}, 3, "truncated or corrupt"},
        {{Path("text.png"), QStringLiteral("-o"), out}, 3, "not a picture"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--max-megapixels"), QStringLiteral("0.0004")},
         3,
         "budget"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--tile"), Path("missing.png")}, 3, "tile"},
        {{Path("in.png"), QStringLiteral("-o"), Path("no/such/folder/out.png")}, 4, "cannot write into"},
        {{Path("in.png"), QStringLiteral("-o"), Path("in.png")}, 4, "would replace the input"},
        {{Path("in.png"), QStringLiteral("-o"), Path("out.xyz")}, 2, "cannot write pictures of this kind"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--set"), QStringLiteral("edNothing=3")},
         2,
         "no control named edNothing"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--set"), QStringLiteral("edItera=100000")},
         2,
         "out of range"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--set"), QStringLiteral("listSack=none")},
         1,
         "Seed sack empty!"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--module"), Path("missing.ppi")},
         5,
         "no such file"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--module"), Path("notes.ppi")},
         5,
         "not a loadable module"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--module"),
          QStringLiteral(FAKE_MODULE_WITHOUT_SVC)},
         5,
         "lacks the entry point PPI_Svc"},
        {{QStringLiteral("--frobnicate")}, 2, "unknown option"},
    };
    // Permissions bind everyone but the superuser.
    if (::geteuid() != 0)
        cases.push_back(
            {{Path("locked.png"), QStringLiteral("-o"), out}, 3, "locked.png: cannot read: Permission denied"});
    // A snapshot of the input, so the check at the end covers every case, including "-o in.png".
    const QByteArray before = host_testing::ReadFile(Path("in.png"));
    for (const auto &c : cases) {
        // A later --module wins over the stand-in the fixture adds, so the module cases stay honest.
        QStringList arguments = c.arguments;
        arguments.prepend(QStringLiteral("--batch"));
        if (!arguments.contains(QStringLiteral("--module")))
            arguments << QStringLiteral("--module") << QStringLiteral(FAKE_MODULE);
        const ProgramRun run = RunHost(arguments);
        // The label shows only the case's own arguments, without the --batch and --module added
        // here.
        const std::string label = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << label << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << label << "\n" << run.err.toStdString();
        // No failing case may leave an out.png behind, not even a partial one.
        EXPECT_FALSE(QFileInfo::exists(out)) << label;
        // A sanitizer report could come with the expected exit code and message, so its presence
        // is checked separately.
        EXPECT_FALSE(run.err.contains(QLatin1String("Sanitizer"))) << label;
    }
    EXPECT_EQ(host_testing::ReadFile(Path("in.png")), before) << "the input is never overwritten";
}

// A click on a disabled Run paints nothing; the message says so rather than quoting how the stage
// label last ended ("Ready").
TEST_F(BatchProgram, ADisabledRunIsNamedAsTheReason) {
    const ProgramRun run = Batch({Path("in.png"), QStringLiteral("-o"), Path("out.png"), QStringLiteral("--set"),
                                  QStringLiteral("btnRun.enabled=0")});
    // A disabled Run gives exit 1, the same code as the module refusing to run with an empty seed
    // sack.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("in.png: the tool window's Run button (btnRun) is disabled")))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QLatin1String("Ready"))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("out.png")));
}

// Each case is refused with exit 4 before the module starts; no "Seeding..." in stderr shows that
// nothing ran and nothing was written.
TEST_F(BatchProgram, EveryOutputIsCheckedBeforeAnythingRuns) {
    QDir folder(dir.path());
    for (const char *name : {"a", "b", "taken", "taken-too"}) ASSERT_TRUE(folder.mkdir(QString::fromLatin1(name)));
    for (const char *name : {"a/x.png", "b/x.png", "b/y.png", "p.png"}) ASSERT_TRUE(picture.save(Path(name)));
    // p.ppm and p.png both give a result named p.png, because a .ppm result is written as .png.
    ASSERT_TRUE(picture.save(Path("p.ppm")));
    // Files the host never wrote stand for the user's own files, which must survive every refused
    // run.
    ASSERT_TRUE(host_testing::WriteFile(Path("taken/p.png"), "the user's own file"));
    ASSERT_TRUE(host_testing::WriteFile(Path("taken-too/y.png"), "the user's own file"));
    ASSERT_EQ(::mkfifo(Path("fifo.png").toLocal8Bit().constData(), 0600), 0);
    // A symlink to /dev/null makes the output a device in disguise; even with --overwrite it must
    // be refused and the device left as it is.
    ASSERT_EQ(::symlink("/dev/null", Path("null.png").toLocal8Bit().constData()), 0);
    const QString o = QStringLiteral("-o"), overwrite = QStringLiteral("--overwrite");
    // The third case shows that --overwrite does not let two results collide. In the fifth case
    // only y.png is taken, yet x.png must not be written either.
    const struct {
        QStringList arguments;
        const char *message;
    } cases[] = {
        {{Path("a/x.png"), Path("b/x.png"), o, Path("out")}, "would both be written to"},
        {{Path("p.ppm"), Path("p.png"), o, Path("out")}, "would both be written to"},
        {{Path("p.ppm"), Path("p.png"), o, Path("out"), overwrite}, "would both be written to"},
        {{Path("p.ppm"), o, Path("taken")}, "taken/p.png already exists and would be replaced; pass --overwrite"},
        {{Path("a/x.png"), Path("b/y.png"), o, Path("taken-too")}, "taken-too/y.png already exists"},
        {{Path("in.png"), o, Path("fifo.png")},
         "fifo.png: not a regular file (a fifo); only regular files are replaced"},
        {{Path("in.png"), o, Path("null.png"), overwrite}, "null.png: not a regular file (a device)"},
    };
    for (const auto &c : cases) {
        const ProgramRun run = Batch(c.arguments);
        const std::string label = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.exitCode, 4) << label << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << label << "\n" << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QLatin1String("Seeding..."))) << label << ": nothing runs";
    }
    // The results folder holds no files, whether or not it was ever created.
    EXPECT_TRUE(QDir(Path("out")).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Path("taken-too/x.png"))) << "no result is written when another would be refused";
    EXPECT_EQ(host_testing::ReadFile(Path("taken/p.png")), QByteArray("the user's own file"));
    struct stat status {};
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << "/dev/null is still the device";
    // lstat confirms that fifo.png is still the FIFO and was not replaced by a regular file.
    ASSERT_EQ(::lstat(Path("fifo.png").toLocal8Bit().constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    // The case refused above now passes with --overwrite: p.ppm gives taken/p.png and replaces the
    // user's file.
    const ProgramRun replaced = Batch({Path("p.ppm"), o, Path("taken"), overwrite});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    EXPECT_EQ(QImage(Path("taken/p.png")).size(), picture.size())
        << "--overwrite lets a result replace a file in the folder";
}

// A full disk as a file size limit (any user) and as a small memory file system (where a mount
// namespace is allowed): the old file stays, the message names the system's reason.
TEST_F(BatchProgram, AFailedWriteKeepsTheOldFile) {
    // A 128×128 noise picture encodes too large to fit under the small file size limit used below.
    const QImage large = host_testing::NoisePicture(128, 128, 8);
    ASSERT_TRUE(large.save(Path("large.png")));
    for (const QString &suffix : host_testing::WritableSuffixesOfHost()) {
        const QString out = Path("old.") + suffix;
        ASSERT_TRUE(host_testing::WriteFile(out, "the old file"));
        // Ignoring SIGXFSZ makes a write past "ulimit -f" fail with "File too large" instead of
        // killing the process. exec makes the shell's exit code the host's own.
        const ProgramRun run =
            host_testing::RunShell(QStringLiteral("trap '' XFSZ; ulimit -f 2; exec \"$HOST\" \"$@\""),
                                   {QStringLiteral("--batch"), Path("large.png"), QStringLiteral("-o"), out,
                                    QStringLiteral("--module"), QStringLiteral(FAKE_MODULE)});
        EXPECT_EQ(run.exitCode, 4) << suffix.toStdString() << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(out + QStringLiteral(": cannot write: File too large"))) << run.err.toStdString();
        // The old content is intact, so the host never truncated the target before the new file
        // was complete.
        EXPECT_EQ(host_testing::ReadFile(out), QByteArray("the old file")) << suffix.toStdString();
    }
    // After the failed writes, no hidden .morvalen-host-* files may be left in the folder.
    EXPECT_TRUE(QDir(dir.path())
                    .entryList(QStringList{QStringLiteral(".morvalen-host-*")}, QDir::Hidden | QDir::Files)
                    .isEmpty());

    // The mount lives as long as the script: it reports the old file's content and what is left.
    const QString script = QStringLiteral(
        "mkdir -p \"$1\" && mount -t tmpfs -o size=8k tmpfs \"$1\" || exit 99\n"
        "printf 'the old file' > \"$1/out.$2\"\n"
        "\"$HOST\" --batch \"$3\" -o \"$1/out.$2\" --module \"$4\"; code=$?\n"
        "cat \"$1/out.$2\"; echo; ls -A \"$1\"; exit $code");
    // The script takes the mount folder, the suffix, the input and the module. It exits 99 when
    // the 8 KiB tmpfs cannot be mounted, which is too small for the encoded 128×128 noise picture.
    ASSERT_TRUE(host_testing::WriteFile(Path("disk.sh"), script.toUtf8()));
    for (const QString &suffix : host_testing::WritableSuffixesOfHost()) {
        const QStringList arguments = {Path("disk"), suffix, Path("large.png"), QStringLiteral(FAKE_MODULE)};
        // A plain mount namespace needs privileges; the retry adds -r to map the user to root
        // inside a new user namespace.
        ProgramRun run = host_testing::RunShell(QStringLiteral("exec unshare -m sh \"$@\""),
                                                QStringList{Path("disk.sh")} + arguments);
        if (run.exitCode != 4 && run.exitCode != 0)
            run = host_testing::RunShell(QStringLiteral("exec unshare -rm sh \"$@\""),
                                         QStringList{Path("disk.sh")} + arguments);
        // Any code other than 0 or 4, such as the script's 99, means no mount was possible, so the
        // test is skipped. A 0 is let through here only so that the check below fails it.
        if (run.exitCode != 4 && run.exitCode != 0)
            GTEST_SKIP() << "no mount namespace here: " << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 4) << suffix.toStdString() << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String("cannot write: No space left on device"))) << run.err.toStdString();
        // cat prints the old content with no newline, echo adds one, and "ls -A" lists the folder.
        // For png the output must be "the old file\nout.png\n": the old file is still there and no
        // temporary file is left beside it.
        EXPECT_EQ(run.out, QStringLiteral("the old file\nout.") + suffix + QLatin1Char('\n')) << suffix.toStdString();
    }
}

TEST_F(BatchProgram, NeedsNoDisplayWhateverTheEnvironmentSays) {
    // Each list goes to RunHost as the environment for one run. The runs cover platforms that need
    // a display, a platform that does not exist, and QT_FATAL_WARNINGS and QT_FATAL_CRITICALS,
    // which make Qt abort on any warning or critical message.
    const QStringList environments[] = {
        {QStringLiteral("QT_QPA_PLATFORM=wayland"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("DISPLAY")},
        {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY")},
        {QStringLiteral("QT_QPA_PLATFORM=no-such-platform")},
        {QStringLiteral("QT_FATAL_WARNINGS=1")},
        {QStringLiteral("QT_FATAL_WARNINGS=1"), QStringLiteral("QT_FATAL_CRITICALS=1"),
         QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY")},
    };
    for (const QStringList &environment : environments) {
        // Removing the last result makes each environment write it afresh; an existing out.png
        // would also be refused without --overwrite.
        QFile::remove(Path("out.png"));
        const ProgramRun run =
            host_testing::RunHost({QStringLiteral("--batch"), Path("in.png"), QStringLiteral("-o"), Path("out.png"),
                                   QStringLiteral("--module"), QStringLiteral(FAKE_MODULE)},
                                  environment);
        EXPECT_EQ(run.exitCode, 0) << environment.join(QLatin1Char(' ')).toStdString() << "\n" << run.err.toStdString();
        EXPECT_EQ(QImage(Path("out.png")).convertToFormat(QImage::Format_RGB32), Inverted(picture));
    }
}

TEST_F(BatchProgram, FileNamesThatAreNotUtf8WorkBothWays) {
    // The script takes the folder and the module. It copies in.png to a name holding byte 0xFF,
    // which is not valid UTF-8. It then writes one result to a name holding 0xFE, and two results
    // into a folder whose name holds 0xFD; a setup failure exits 99 and the first run's failure
    // ends the script.
    const ProgramRun run = host_testing::RunShell(
        QStringLiteral(
            "cd \"$1\" && cp in.png \"$(printf 'in\\377.png')\" || exit 99\n"
            "\"$HOST\" --batch \"$(printf 'in\\377.png')\" -o \"$(printf 'out\\376.png')\" --module \"$2\" || exit $?\n"
            "exec \"$HOST\" --batch \"$(printf 'in\\377.png')\" in.png -o \"$(printf 'fold\\375')\" --module \"$2\""),
        {dir.path(), QStringLiteral(FAKE_MODULE)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const QByteArray &name :
         {QByteArray("out\xfe.png"), QByteArray("fold\xfd/in\xff.png"), QByteArray("fold\xfd/in.png")}) {
        struct stat status {};
        // The names are checked as raw bytes with stat, so Qt's decoding of file names plays no
        // part in the check.
        EXPECT_EQ(::stat((QFile::encodeName(dir.path()) + '/' + name).constData(), &status), 0)
            << name.toHex().constData();
    }
}

TEST_F(BatchProgram, AlphaPassesThroughWhereTheFormatKeepsIt) {
    // Alpha is set to (x*37 + y*11) mod 256, so the picture holds many different alpha values; at
    // (2,1), for example, the alpha is 74 + 11 = 85.
    QImage translucent = host_testing::NoisePicture(31, 17, 6).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x)
            translucent.setPixel(
                x, y, (translucent.pixel(x, y) & 0x00FFFFFF) | static_cast<QRgb>((x * 37 + y * 11) % 256) << 24);
    ASSERT_TRUE(translucent.save(Path("translucent.png")));
    // 16-bit alpha is x*1031 + y*7. Its largest value, at (30,16), is 31042, so it never wraps.
    // Values such as 1031 at (1,0) are not multiples of 257, so any trip through 8 bits would
    // change them.
    QImage deep = translucent.convertToFormat(QImage::Format_RGBA64);
    for (int y = 0; y < deep.height(); ++y)
        for (int x = 0; x < deep.width(); ++x)
            reinterpret_cast<QRgba64 *>(deep.scanLine(y))[x].setAlpha(static_cast<quint16>(x * 1031 + y * 7));
    ASSERT_TRUE(deep.save(Path("deep.png")));
    // Converts to one fixed format before reading, so the comparison does not depend on how the
    // file was stored. With sixteen it reads the 16-bit alpha.
    const auto alphaOf = [](const QImage &image, bool sixteen) {
        QList<int> alpha;
        const QImage plain = image.convertToFormat(sixteen ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                alpha << (sixteen ? plain.pixelColor(x, y).rgba64().alpha() : qAlpha(plain.pixel(x, y)));
        return alpha;
    };
    // keeps says whether the output format can hold alpha. For JPEG and BMP the host must drop it
    // and warn, and for the others it must not warn.
    const struct {
        const char *input;
        const char *output;
        bool keeps;
        bool sixteen;
    } cases[] = {
        {"translucent.png", "out.png", true, false},  {"translucent.png", "out.tif", true, false},
        {"translucent.png", "out.webp", true, false}, {"deep.png", "deep-out.png", true, true},
        {"translucent.png", "out.jpg", false, false}, {"translucent.png", "out.bmp", false, false},
    };
    for (const auto &c : cases) {
        // Outputs the host cannot write in this build are skipped.
        if (!host_testing::WritableSuffixesOfHost().contains(QFileInfo(QString::fromLatin1(c.output)).suffix()))
            continue;
        const ProgramRun run = Batch({Path(c.input), QStringLiteral("-o"), Path(c.output)});
        ASSERT_EQ(run.exitCode, 0) << c.output << "\n" << run.err.toStdString();
        const QImage result(Path(c.output));
        EXPECT_EQ(result.hasAlphaChannel(), c.keeps) << c.output;
        EXPECT_EQ(run.err.contains(QLatin1String("has no alpha channel; the transparency of")), !c.keeps)
            << c.output << "\n"
            << run.err.toStdString();
        if (c.keeps) {
            EXPECT_EQ(alphaOf(result, c.sixteen), alphaOf(c.sixteen ? deep : translucent, c.sixteen)) << c.output;
        }
    }
    // An opaque input written as JPEG must give no message about alpha at all.
    ASSERT_EQ(Batch({Path("in.png"), QStringLiteral("-o"), Path("opaque.jpg")}).err.contains(QLatin1String("alpha")),
              false)
        << "an opaque picture needs no warning";
}

TEST_F(BatchProgram, OverwritesTheInputOnlyWhenAsked) {
    // With --overwrite the same "-o in.png" that failed with exit 4 above now replaces the input
    // with its result.
    const ProgramRun run = Batch({Path("in.png"), QStringLiteral("-o"), Path("in.png"), QStringLiteral("--overwrite")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QImage(Path("in.png")).convertToFormat(QImage::Format_RGB32), Inverted(picture));
}

TEST_F(BatchProgram, PngLevelTradesSpeedForSize) {
    // A smooth 256×256 gradient, with red = x and green = y from 0 to 255, compresses well, so the
    // compression level makes a visible difference in file size.
    const QImage smooth = host_testing::MakePicture(256, 256, [](int x, int y) { return QColor(x, y, (x + y) / 2); });
    ASSERT_TRUE(smooth.save(Path("smooth.png")));
    ASSERT_EQ(Batch({Path("smooth.png"), QStringLiteral("-o"), Path("fast.png")}).exitCode, 0);
    ASSERT_EQ(Batch({Path("smooth.png"), QStringLiteral("-o"), Path("small.png"), QStringLiteral("--png-level"),
                     QStringLiteral("9")})
                  .exitCode,
              0);
    // Level 9 must give the smaller file, and the pixels must be equal because PNG is lossless at
    // every level.
    EXPECT_LT(QFileInfo(Path("small.png")).size(), QFileInfo(Path("fast.png")).size());
    EXPECT_EQ(QImage(Path("small.png")), QImage(Path("fast.png")));
}

TEST(HostProgram, HelpVersionAndListingControls) {
    const ProgramRun help = RunHost({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QLatin1String("Exit codes")));
    const ProgramRun version = RunHost({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    // --version must report the module protocol version as 30.
    EXPECT_TRUE(version.out.contains(QLatin1String("protocol version 30")));
    const ProgramRun list =
        RunHost({QStringLiteral("--list-controls"), QStringLiteral("--module"), QStringLiteral(FAKE_MODULE)});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    // Each control is listed with its name, its value of 1000 and its range of 1 to 99999, the
    // same bounds that make edItera=100000 "out of range" above.
    EXPECT_TRUE(list.out.contains(QRegularExpression(QStringLiteral("edItera +1000 +1 to 99999 "))))
        << list.out.toStdString();
}

}  // namespace
