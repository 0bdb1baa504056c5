// The plug-in inside a real GIMP: gimp-console-2.10 runs Script-Fu batches with a private profile
// whose plug-in path holds GIMP's PNG and Script-Fu plug-ins and this build's plug-in, installed
// into the profile by tools/install-gimp-plugin.sh as a user installs it. GIMP runs with
// QT_QPA_PLATFORM=xcb and no display: calls without a window need neither.
// The batches write their pictures and reports; each test checks one of them. Without GIMP the
// tests are skipped.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>
#include <unistd.h>

namespace {

// In C++ each "\\n" is a backslash and n, which Script-Fu reads as a newline inside its string; a
// newline and a double space both separate items, and the items are those of kHostSettings below.
constexpr const char *kSettings = "edItera=300\\nchkContourFix=1  listSack=0,2";  // as Script-Fu text
// The same three items as the host's --set arguments, so that whole.png, repeat.png and
// restart.png can be compared with host.png.
constexpr const char *kHostSettings[] = {"edItera=300", "chkContourFix=1", "listSack=0,2"};
// A look and preset syntax: comments, a blank line, the look after what it must not undo.
constexpr const char *kLookSettings = "# a softer impasto\\n\\nedItera=300   # fewer sweeps\\nlook=impasto\\n";
// Passed both to the plug-in and to the host, so both make the same random choices.
constexpr int kSeed = 7;
// Both the rectangle GIMP selects in the first batch and the one the change count splits on: 150
// by 100 pixels from (60, 50).
const QRect kSelection(60, 50, 150, 100);

QString Sample(const char *name) { return QStringLiteral(SAMPLES_DIR "/") + QString::fromLatin1(name); }

// Alpha is dropped so that only colours are compared; RGB32 stores every pixel as opaque.
QImage Rgb(const QImage &picture) { return picture.convertToFormat(QImage::Format_RGB32); }

// A picture whose alpha runs through every value from 1 to 255 over chelsea's colours.
QImage TranslucentChelsea() {
    // Alpha is 1 + (x + 3y) % 255, so it runs from 1 to 255 and is never 0; e.g. x = 2, y = 1
    // gives 1 + 5 = 6.
    QImage picture = QImage(Sample("chelsea.png")).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = (row[x] & 0x00FFFFFFu) | static_cast<QRgb>(1 + (x + 3 * y) % 255) << 24;
    }
    return picture;
}

// An ASSERT inside this helper ends only the helper, so a caller carries on even if the file could
// not be opened.
void Write(const QString &path, const QString &text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// A private GIMP: a profile as GIMP's first start leaves it, the plug-in installed into it with
// the install script, and GIMP's environment without a display.
class GimpInstance {
public:
    // Sets up the folders under root: the profile with its data subfolders, plug-ins for the
    // linked system plug-ins, and out for every picture the batches and the host write.
    explicit GimpInstance(const QString &root) : root_(root) {
        for (const char *sub :
             {"profile/gradients", "profile/brushes", "profile/patterns", "profile/palettes", "plug-ins", "out"})
            root_.mkpath(QString::fromLatin1(sub));
        // Links to GIMP's installed PNG and Script-Fu plug-ins under a fixed system path; a failed
        // link is not reported here and shows only as failed checks later.
        for (const char *plugin : {"script-fu", "file-png"})
            QFile::link(QStringLiteral("/usr/lib/gimp/2.0/plug-ins/") + QString::fromLatin1(plugin),
                        root_.filePath(QStringLiteral("plug-ins/") + QString::fromLatin1(plugin)));
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("GIMP2_DIRECTORY"), root_.filePath(QStringLiteral("profile")));
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Without DISPLAY and WAYLAND_DISPLAY no client can reach a display, which is what the
        // window-refused check relies on.
        environment_.remove(QStringLiteral("DISPLAY"));
        environment_.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess install;
        install.setProcessEnvironment(environment_);
        install.setProcessChannelMode(QProcess::MergedChannels);
        // The script runs with the same environment as GIMP later, so GIMP2_DIRECTORY points it at
        // the private profile; its merged output starts the log.
        install.start(QStringLiteral("bash"),
                      {QStringLiteral(INSTALL_SCRIPT), QStringLiteral("--build"), QStringLiteral(BUILD_DIR)});
        install.waitForFinished(300000);
        log_ = QString::fromUtf8(install.readAll());
        // The search path names both the folder of linked system plug-ins and the profile's
        // plug-ins folder, where the install script puts this build's plug-in.
        Write(root_.filePath(QStringLiteral("profile/gimprc")),
              QStringLiteral("(plug-in-path \"%1:%2\")\n")
                  .arg(root_.filePath(QStringLiteral("plug-ins")), root_.filePath(QStringLiteral("profile/plug-ins"))));
    }

    QString Path(const QString &name) const { return root_.filePath(name); }
    QString Out(const char *name) const { return root_.filePath(QStringLiteral("out/") + QString::fromLatin1(name)); }
    const QString &Log() const { return log_; }

    // Starts gimp-console on one script, which ends GIMP.
    void Start(QProcess &gimp, const QString &script, const char *name) {
        const QString path = root_.filePath(QString::fromLatin1(name));
        Write(path, script);
        gimp.setProcessEnvironment(environment_);
        gimp.setProcessChannelMode(QProcess::MergedChannels);
        // -i, -d and -f start GIMP without interface, data and fonts; the second -b asks GIMP to
        // quit once the loaded script has run. The caller waits for the process.
        gimp.start(
            QStringLiteral(GIMP_CONSOLE),
            {QStringLiteral("-i"), QStringLiteral("-d"), QStringLiteral("-f"), QStringLiteral("--batch-interpreter"),
             QStringLiteral("plug-in-script-fu-eval"), QStringLiteral("-b"), QStringLiteral("(load \"%1\")").arg(path),
             QStringLiteral("-b"), QStringLiteral("(gimp-quit 0)")});
    }
    void Run(const QString &script, const char *name) {
        QProcess gimp;
        Start(gimp, script, name);
        // Up to five minutes; the merged output is appended to the log, where Checked later finds
        // each CHECK line.
        gimp.waitForFinished(300000);
        log_ += QString::fromUtf8(gimp.readAll());
    }
    void AddLog(const QString &text) { log_ += text; }

    // Script-Fu's helpers for the batches.
    QString Helpers() const {
        // check prints "CHECK name yes" or "no" through gimp-message, which reaches the merged
        // output; %1 becomes the out folder and %2 the seed, so every call of morvalen uses kSeed.
        return QStringLiteral(
                   R"((define (check name ok) (gimp-message (string-append "CHECK " name (if ok " yes" " no"))))
(define (open path) (car (gimp-file-load RUN-NONINTERACTIVE path path)))
(define (layer-of image) (car (gimp-image-get-active-layer image)))
(define (save-layer image layer name)
  (let ((path (string-append "%1/" name)))
    (file-png-save2 RUN-NONINTERACTIVE image layer path path 0 1 0 0 0 0 0 1 0)))
(define (save image name) (save-layer image (layer-of image) name))
(define (morvalen image settings) (plug-in-morvalen RUN-NONINTERACTIVE image (layer-of image) settings %2))
)")
            .arg(root_.filePath(QStringLiteral("out")))
            .arg(kSeed);
    }

    // morvalen-host --batch on chelsea with `arguments`, into out/NAME.
    void Host(const char *name, QStringList arguments) {
        // The fixed arguments go first so that later --set or --preset arguments follow them; the
        // host's exit code and output are not kept, and a missing file shows as a null result.
        arguments = QStringList{QStringLiteral("--batch"),    Sample("chelsea.png"),
                                QStringLiteral("-o"),         Out(name),
                                QStringLiteral("--seed"),     QString::number(kSeed),
                                QStringLiteral("--contours"), QStringLiteral("--quiet")} +
                    arguments;
        QProcess host;
        host.start(QStringLiteral(HOST_PROGRAM), arguments);
        host.waitForFinished(300000);
    }

private:
    // The temporary folder every file of this instance lives in; it must outlive the instance.
    QDir root_;
    // One environment shared by the install script and every GIMP run, so all of them use the same
    // profile.
    QProcessEnvironment environment_;
    // Install output, then each run's merged output, appended in order.
    QString log_;
};

// All GIMP work happens once for the suite, in SetUpTestSuite; each test only reads the pictures
// and the log it left.
class GimpPlugin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without GIMP, folder_ stays null, and SetUp turns every test of the suite into a skip.
        if (!QFileInfo(QStringLiteral(GIMP_CONSOLE)).isExecutable()) return;
        folder_ = std::make_unique<QTemporaryDir>();
        gimp_ = std::make_unique<GimpInstance>(folder_->path());
        // Saved into the instance folder before the first batch, which loads it as %3; %5 to %8
        // take the selection rectangle and %9 the seed.
        TranslucentChelsea().save(gimp_->Path(QStringLiteral("translucent.png")));

        // The first GIMP: the last call that succeeds is the one the second GIMP repeats.
        gimp_->Run(gimp_->Helpers() + QStringLiteral(R"(
(check "registered" (= 1 (car (gimp-procedural-db-proc-exists "plug-in-morvalen"))))
(let ((image (open "%1"))) (morvalen image "%2") (save image "whole.png"))
(let ((image (open "%1")))
  (plug-in-morvalen RUN-WITH-LAST-VALS image (layer-of image) "" 0)
  (save image "repeat.png"))
(let ((image (open "%1")))
  (gimp-image-select-rectangle image CHANNEL-OP-REPLACE %5 %6 %7 %8)
  (morvalen image "%2") (save image "selection.png"))
(let ((image (open "%3"))) (morvalen image "%2") (save image "translucent.png"))
(let ((image (open "%1")))
  (gimp-image-convert-grayscale image)
  (save image "grey-before.png")
  (morvalen image "%2")
  (check "grey-stays-grey" (= 1 (car (gimp-drawable-is-gray (layer-of image)))))
  (save image "grey.png"))
(let ((image (open "%1")))
  (catch (check "bad-settings-refused" #t)
    (morvalen image "edItera=300 nosuchcontrol=1")
    (check "bad-settings-refused" #f))
  (save image "bad.png"))
(let ((image (open "%1"))) (morvalen image "%4") (save image "look.png"))
(let* ((image (open "%1")) (layer (layer-of image)) (group (car (gimp-layer-group-new image))))
  (gimp-image-insert-layer image group 0 -1)
  (gimp-image-set-active-layer image group)
  (catch (check "group-refused" #t)
    (plug-in-morvalen RUN-NONINTERACTIVE image group "" %9)
    (check "group-refused" #f))
  (save-layer image layer "group.png"))
(let ((image (open "%1")))
  (catch (check "window-refused" #t)
    (plug-in-morvalen RUN-INTERACTIVE image (layer-of image) "" -1)
    (check "window-refused" #f)))
(let ((image (open "%1"))) (morvalen image "%2"))
)")
                                          .arg(Sample("chelsea.png"), QString::fromLatin1(kSettings),
                                               gimp_->Path(QStringLiteral("translucent.png")),
                                               QString::fromLatin1(kLookSettings))
                                          .arg(kSelection.x())
                                          .arg(kSelection.y())
                                          .arg(kSelection.width())
                                          .arg(kSelection.height())
                                          .arg(kSeed),
                   "first.scm");

        // The second GIMP, on the same profile: Repeat takes the first one's last call. Then a
        // record this version did not write, and an oversized one where the plug-in kept its
        // values before: Repeat runs the defaults and replaces the record.
        gimp_->Run(gimp_->Helpers() + QStringLiteral(R"(
(let ((image (open "%1")))
  (plug-in-morvalen RUN-WITH-LAST-VALS image (layer-of image) "" 0)
  (save image "restart.png"))
(let ((image (open "%1")))
  (gimp-attach-parasite (list "plug-in-morvalen-last-values" 1 (make-string 100000 #\A)))
  (gimp-procedural-db-set-data "plug-in-morvalen" 20000 (make-vector 20000 65))
  (plug-in-morvalen RUN-WITH-LAST-VALS image (layer-of image) "" 0)
  (check "foreign-record-replaced"
    (equal? "morvalen-gimp last values 1" (substring (caddr (car (gimp-get-parasite "plug-in-morvalen-last-values"))) 0 27))))
)")
                                          .arg(Sample("chelsea.png")),
                   "second.scm");

        // The host paints chelsea with the items and seed the first batch used, giving host.png as
        // the reference for whole.png, repeat.png and restart.png.
        QStringList settings;
        for (const char *setting : kHostSettings) settings << QStringLiteral("--set") << QString::fromLatin1(setting);
        gimp_->Host("host.png", settings);
        // The preset first, then edItera=300: the reference for look.png, whose settings text
        // names the look after edItera.
        gimp_->Host("host-look.png", {QStringLiteral("--preset"), QStringLiteral("impasto"), QStringLiteral("--set"),
                                      QStringLiteral("edItera=300")});
    }
    static void TearDownTestSuite() {
        // The instance goes before the folder it lives in, the reverse of the order they were
        // made.
        gimp_.reset();
        folder_.reset();
    }

    void SetUp() override {
        // folder_ is set only when gimp-console exists, so every test below may use gimp_ and the
        // results freely.
        if (!folder_) GTEST_SKIP() << "gimp-console-2.10 is not installed";
    }

    // A missing file gives a null image, which each test asserts against with the log attached.
    static QImage Result(const char *name) { return QImage(gimp_->Out(name)); }
    static QString Log() { return gimp_->Log(); }
    static bool Checked(const char *name) {
        // A check that printed "no" or never ran both count as failed, since only the "yes" line
        // is searched for.
        return Log().contains(QStringLiteral("CHECK %1 yes").arg(QString::fromLatin1(name)));
    }

    // Counts pixels whose colour differs, inside and outside a rectangle.
    static void CountChanges(const QImage &a, const QImage &b, const QRect &rect, int *inside, int *outside) {
        *inside = *outside = 0;
        // Colours only: a change in alpha alone is not counted; the loops run over a's size.
        const QImage x = Rgb(a), y = Rgb(b);
        for (int row = 0; row < x.height(); ++row)
            for (int column = 0; column < x.width(); ++column)
                if (x.pixel(column, row) != y.pixel(column, row)) ++(rect.contains(column, row) ? *inside : *outside);
    }

    // C++17 inline statics, shared by every test of the suite and set only in SetUpTestSuite.
    static inline std::unique_ptr<QTemporaryDir> folder_;
    static inline std::unique_ptr<GimpInstance> gimp_;
};

TEST_F(GimpPlugin, IsInstalledAsGimptoolWouldAndRegistered) {
    // The install script puts the plug-in in a folder of its own name inside the profile's
    // plug-ins folder, beside its data file.
    const QDir installed(gimp_->Path(QStringLiteral("profile/plug-ins/morvalen-gimp")));
    EXPECT_TRUE(QFileInfo(installed.filePath(QStringLiteral("morvalen-gimp"))).isExecutable()) << qPrintable(Log());
    EXPECT_TRUE(QFileInfo::exists(installed.filePath(QStringLiteral("MorvalenProject.ppi"))));
    EXPECT_TRUE(Checked("registered")) << qPrintable(Log());
}

TEST_F(GimpPlugin, GivesMorvalenHostsResultPixelForPixelAndRepeatsItAlsoAfterARestart) {
    const QImage host = Result("host.png");
    ASSERT_FALSE(host.isNull());
    // If the settings left chelsea unchanged, equality with the host would prove nothing.
    EXPECT_NE(Rgb(host), Rgb(QImage(Sample("chelsea.png")))) << "the settings must change the picture";
    // repeat.png comes from a RUN-WITH-LAST-VALS call with empty settings in the same GIMP,
    // restart.png from one in the second GIMP; both must reproduce the stored call.
    for (const char *name : {"whole.png", "repeat.png", "restart.png"}) {
        const QImage result = Result(name);
        ASSERT_FALSE(result.isNull()) << name << "\n" << qPrintable(Log());
        EXPECT_EQ(Rgb(result), Rgb(host)) << name;
    }
}

TEST_F(GimpPlugin, TakesPresetSyntaxAndALookAppliedFirst) {
    const QImage look = Result("look.png"), host = Result("host-look.png");
    ASSERT_FALSE(host.isNull());
    ASSERT_FALSE(look.isNull()) << qPrintable(Log());
    // kLookSettings names the look after edItera=300, yet the result must equal the preset
    // followed by edItera, so the look applies first whatever its position.
    EXPECT_EQ(Rgb(look), Rgb(host)) << "look=impasto then edItera=300, as --preset impasto --set edItera=300";
}

TEST_F(GimpPlugin, ChangesNothingOutsideTheSelection) {
    const QImage selection = Result("selection.png");
    ASSERT_FALSE(selection.isNull()) << qPrintable(Log());
    int inside = 0, outside = 0;
    CountChanges(selection, QImage(Sample("chelsea.png")), kSelection, &inside, &outside);
    EXPECT_EQ(outside, 0);
    // More than a quarter of the selection must change: 150 × 100 / 4 = 3750 pixels.
    EXPECT_GT(inside, kSelection.width() * kSelection.height() / 4);
}

TEST_F(GimpPlugin, KeepsAlphaExactly) {
    const QImage result = Result("translucent.png");
    ASSERT_FALSE(result.isNull()) << qPrintable(Log());
    const QImage before = TranslucentChelsea(), after = result.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(after.size(), before.size());
    int alphaChanged = 0, colourChanged = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            // Alpha is compared on every pixel, so any rounding of alpha fails the test.
            alphaChanged += qAlpha(after.pixel(x, y)) != qAlpha(before.pixel(x, y));
            colourChanged += (after.pixel(x, y) & 0xFFFFFFu) != (before.pixel(x, y) & 0xFFFFFFu);
        }
    EXPECT_EQ(alphaChanged, 0);
    // Colour must change on more than a quarter of all pixels, so an unchanged picture cannot
    // pass.
    EXPECT_GT(colourChanged, before.width() * before.height() / 4);
}

TEST_F(GimpPlugin, PaintsGreyDrawablesThroughColourAndBack) {
    const QImage before = Result("grey-before.png"), after = Result("grey.png");
    ASSERT_FALSE(after.isNull()) << qPrintable(Log());
    EXPECT_TRUE(Checked("grey-stays-grey")) << qPrintable(Log());
    EXPECT_TRUE(after.isGrayscale());
    // Compared in 8-bit grey, so the painting must change the grey values and not only their
    // encoding.
    EXPECT_NE(after.convertToFormat(QImage::Format_Grayscale8), before.convertToFormat(QImage::Format_Grayscale8));
}

TEST_F(GimpPlugin, RefusesBadSettingsAndLayerGroupsByNameAndLeavesThePicture) {
    EXPECT_TRUE(Checked("bad-settings-refused")) << qPrintable(Log());
    // The error must name the unknown control, which lets a user find the bad item.
    EXPECT_TRUE(Log().contains(QStringLiteral("no control named nosuchcontrol"))) << qPrintable(Log());
    EXPECT_TRUE(Checked("group-refused")) << qPrintable(Log());
    EXPECT_TRUE(Log().contains(QStringLiteral("is a layer group"))) << qPrintable(Log());
    // group.png saves the pixel layer under the group, which the refused call must have left as
    // loaded.
    for (const char *name : {"bad.png", "group.png"}) {
        const QImage picture = Result(name);
        ASSERT_FALSE(picture.isNull()) << name << "\n" << qPrintable(Log());
        EXPECT_EQ(Rgb(picture), Rgb(QImage(Sample("chelsea.png")))) << name;
    }
}

TEST_F(GimpPlugin, NeedsNoDisplayAndSaysSoWhenTheWindowHasNone) {
    EXPECT_TRUE(Checked("window-refused")) << qPrintable(Log());
    EXPECT_TRUE(Log().contains(QStringLiteral("window needs a display"))) << qPrintable(Log());
    // The window is refused before any window code runs: neither a platform warning nor a crash
    // may appear in the log.
    EXPECT_FALSE(Log().contains(QStringLiteral("does not support raise()"))) << qPrintable(Log());
    EXPECT_FALSE(Log().contains(QStringLiteral("Plug-in crashed"))) << qPrintable(Log());
}

TEST_F(GimpPlugin, ReplacesAStoredRecordItDidNotWrite) {
    // The first 27 characters of the record must be the plug-in's own header after a repeat run on
    // a record it did not write.
    EXPECT_TRUE(Checked("foreign-record-replaced")) << qPrintable(Log());
}

// GIMP cancels a plug-in's progress by ending its process (a quit message, then SIGKILL 10 ms
// later): so the test ends it the same way in the middle of a long run, and the picture must be
// as it was.
TEST(GimpPluginCancel, AProcessEndedMidRunLeavesThePicture) {
    // This test makes its own GIMP instance, so the suite's shared instance and log are left
    // untouched.
    if (!QFileInfo(QStringLiteral(GIMP_CONSOLE)).isExecutable()) GTEST_SKIP() << "gimp-console-2.10 is not installed";
    QTemporaryDir folder;
    GimpInstance gimp(folder.path());
    const QString big = gimp.Path(QStringLiteral("big.png"));
    // Scaled to 3000 by 2000 so the run takes long enough to be ended in the middle.
    const QImage picture =
        QImage(Sample("chelsea.png")).scaled(3000, 2000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_TRUE(picture.save(big));
    QProcess console;
    gimp.Start(console,
               gimp.Helpers() + QStringLiteral(R"(
(let ((image (open "%1")))
  (catch (check "cancelled-call-failed" #t)
    (morvalen image "look=impasto")
    (check "cancelled-call-failed" #f))
  (save image "cancelled.png"))
)")
                                    .arg(big),
               "cancel.scm");
    // The plug-in's process, once it has painted for a while (CPU time, not a clock).
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    // Stays 0 until the plug-in's process is found; killed turns true only when the signal was
    // delivered.
    pid_t plugin = 0;
    bool killed = false;
    // Polls every 20 ms, up to 6000 times, and stops once GIMP has ended or the plug-in was
    // killed.
    for (int wait = 0; wait < 6000 && console.state() != QProcess::NotRunning && !killed; ++wait) {
        QThread::msleep(20);
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly)) continue;
            const QString line = QString::fromLatin1(stat.readAll());
            if (!line.contains(QStringLiteral("(morvalen-gimp)"))) continue;
            // Fields are taken after the last ')' so that a process name with spaces or brackets
            // cannot shift them; fields[1] is then the parent's pid, fields[11] and fields[12] the
            // user and system CPU ticks.
            const QStringList fields = line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
            // The guard keeps fields[11] and [12] in range, and only a child of this GIMP is
            // counted.
            if (fields.size() < 13 || fields[1].toLongLong() != console.processId()) continue;
            plugin = entry.toInt();
            const long cpu = fields[11].toLong() + fields[12].toLong();  // utime + stime
            // After 1.5 s of CPU time, e.g. 150 ticks at 100 ticks a second, the process gets
            // SIGKILL.
            if (cpu >= ticksPerSecond * 3 / 2) killed = ::kill(plugin, SIGKILL) == 0;
        }
    }
    console.waitForFinished(300000);
    gimp.AddLog(QString::fromUtf8(console.readAll()));
    // A run that ended before 1.5 s of CPU time proves nothing, so the test fails rather than
    // passes.
    ASSERT_TRUE(killed) << "the run ended before it could be cancelled\n" << qPrintable(gimp.Log());
    EXPECT_TRUE(gimp.Log().contains(QStringLiteral("CHECK cancelled-call-failed yes"))) << qPrintable(gimp.Log());
    const QImage result(gimp.Out("cancelled.png"));
    ASSERT_FALSE(result.isNull()) << qPrintable(gimp.Log());
    // Compared with the big picture as saved, so the failed call must have left every colour as
    // loaded.
    EXPECT_EQ(Rgb(result), Rgb(QImage(big)));
}

TEST(GimpInstall, NeverMakesAProfileGimpHasNotMade) {
    QTemporaryDir folder;
    // A profile path that does not exist, as before GIMP's first start.
    const QString profile = QDir(folder.path()).filePath(QStringLiteral("GIMP/2.10"));
    // Both install and uninstall run against the same missing profile.
    for (const QStringList &arguments : {QStringList{}, QStringList{QStringLiteral("--uninstall")}}) {
        QProcess install;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GIMP2_DIRECTORY"), profile);
        install.setProcessEnvironment(environment);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral("bash"), QStringList{QStringLiteral(INSTALL_SCRIPT), QStringLiteral("--build"),
                                                          QStringLiteral(BUILD_DIR)} +
                                                  arguments);
        install.waitForFinished(300000);
        const QString output = QString::fromUtf8(install.readAll());
        if (arguments.isEmpty()) {
            // Install must refuse with exit code 1 and tell the user to start GIMP once; uninstall
            // exits 0.
            EXPECT_EQ(install.exitCode(), 1) << qPrintable(output);
            EXPECT_TRUE(output.contains(QStringLiteral("Start GIMP 2.10 once"))) << qPrintable(output);
        } else {
            EXPECT_EQ(install.exitCode(), 0) << qPrintable(output);
        }
        // In either run, not even the GIMP folder above the profile may be created.
        EXPECT_FALSE(QFileInfo::exists(QDir(folder.path()).filePath(QStringLiteral("GIMP")))) << qPrintable(output);
    }
}

}  // namespace
