// The plug-in inside a real GIMP: gimp-console-2.10 runs one Script-Fu batch with a private
// profile whose plug-in path holds GIMP's PNG and Script-Fu plug-ins and this build's plug-in,
// installed into the profile by tools/install-gimp-plugin.sh as a user installs it.
// The batch writes its pictures and reports; each test checks one of them. Without GIMP the
// tests are skipped.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr const char *kSettings = "edItera=300\\nchkContourFix=1  listSack=0,2";  // as Script-Fu text
constexpr const char *kHostSettings[] = {"edItera=300", "chkContourFix=1", "listSack=0,2"};
constexpr int kSeed = 7;
const QRect kSelection(60, 50, 150, 100);

QString Sample(const char *name) { return QStringLiteral(SAMPLES_DIR "/") + QString::fromLatin1(name); }

// A picture whose alpha runs through every value from 1 to 255 over chelsea's colours.
QImage TranslucentChelsea() {
    QImage picture = QImage(Sample("chelsea.png")).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = (row[x] & 0x00FFFFFFu) | static_cast<QRgb>(1 + (x + 3 * y) % 255) << 24;
    }
    return picture;
}

class GimpPlugin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QFileInfo(QStringLiteral(GIMP_CONSOLE)).isExecutable()) return;
        folder_ = std::make_unique<QTemporaryDir>();
        const QDir root(folder_->path());
        // A profile of its own: nothing of the user's GIMP is read or written, and only the
        // plug-ins the batch needs are queried at start.
        for (const char *sub :
             {"profile/gradients", "profile/brushes", "profile/patterns", "profile/palettes", "plug-ins", "out"})
            root.mkpath(QString::fromLatin1(sub));
        for (const char *plugin : {"script-fu", "file-png"})
            QFile::link(QStringLiteral("/usr/lib/gimp/2.0/plug-ins/") + QString::fromLatin1(plugin),
                        root.filePath(QStringLiteral("plug-ins/") + QString::fromLatin1(plugin)));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GIMP2_DIRECTORY"), root.filePath(QStringLiteral("profile")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("DISPLAY"));
        QProcess install;
        install.setProcessEnvironment(environment);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral("bash"),
                      {QStringLiteral(INSTALL_SCRIPT), QStringLiteral("--build"), QStringLiteral(BUILD_DIR)});
        install.waitForFinished(300000);
        log_ = QString::fromUtf8(install.readAll());
        Write(root.filePath(QStringLiteral("profile/gimprc")),
              QStringLiteral("(plug-in-path \"%1:%2\")\n")
                  .arg(root.filePath(QStringLiteral("plug-ins")), root.filePath(QStringLiteral("profile/plug-ins"))));
        TranslucentChelsea().save(root.filePath(QStringLiteral("translucent.png")));

        const QString out = root.filePath(QStringLiteral("out"));
        const QString script =
            QStringLiteral(R"((define (check name ok) (gimp-message (string-append "CHECK " name (if ok " yes" " no"))))
(define (open path) (car (gimp-file-load RUN-NONINTERACTIVE path path)))
(define (layer-of image) (car (gimp-image-get-active-layer image)))
(define (save image name)
  (let ((path (string-append "%1/" name)))
    (file-png-save2 RUN-NONINTERACTIVE image (layer-of image) path path 0 1 0 0 0 0 0 1 0)))
(define (morvalen image settings) (plug-in-morvalen RUN-NONINTERACTIVE image (layer-of image) settings %3))
(check "registered" (= 1 (car (gimp-procedural-db-proc-exists "plug-in-morvalen"))))
(let ((image (open "%2"))) (morvalen image "%4") (save image "whole.png"))
(let ((image (open "%2")))
  (plug-in-morvalen RUN-WITH-LAST-VALS image (layer-of image) "" 0)
  (save image "repeat.png"))
(let ((image (open "%2")))
  (gimp-image-select-rectangle image CHANNEL-OP-REPLACE %6 %7 %8 %9)
  (morvalen image "%4") (save image "selection.png"))
(let ((image (open "%5"))) (morvalen image "%4") (save image "translucent.png"))
(let ((image (open "%2")))
  (gimp-image-convert-grayscale image)
  (save image "grey-before.png")
  (morvalen image "%4")
  (check "grey-stays-grey" (= 1 (car (gimp-drawable-is-gray (layer-of image)))))
  (save image "grey.png"))
(let ((image (open "%2")))
  (catch (check "bad-settings-refused" #t)
    (morvalen image "edItera=300 nosuchcontrol=1")
    (check "bad-settings-refused" #f))
  (save image "bad.png"))
)")
                .arg(out, Sample("chelsea.png"))
                .arg(kSeed)
                .arg(QString::fromLatin1(kSettings), root.filePath(QStringLiteral("translucent.png")))
                .arg(kSelection.x())
                .arg(kSelection.y())
                .arg(kSelection.width())
                .arg(kSelection.height());
        const QString scriptPath = root.filePath(QStringLiteral("checks.scm"));
        Write(scriptPath, script);

        QProcess gimp;
        gimp.setProcessEnvironment(environment);
        gimp.setProcessChannelMode(QProcess::MergedChannels);
        gimp.start(
            QStringLiteral(GIMP_CONSOLE),
            {QStringLiteral("-i"), QStringLiteral("-d"), QStringLiteral("-f"), QStringLiteral("--batch-interpreter"),
             QStringLiteral("plug-in-script-fu-eval"), QStringLiteral("-b"),
             QStringLiteral("(load \"%1\")").arg(scriptPath), QStringLiteral("-b"), QStringLiteral("(gimp-quit 0)")});
        gimp.waitForFinished(300000);
        log_ += QString::fromUtf8(gimp.readAll());

        QProcess host;
        QStringList arguments{QStringLiteral("--batch"),    Sample("chelsea.png"),
                              QStringLiteral("-o"),         QDir(out).filePath(QStringLiteral("host.png")),
                              QStringLiteral("--seed"),     QString::number(kSeed),
                              QStringLiteral("--contours"), QStringLiteral("--quiet")};
        for (const char *setting : kHostSettings) arguments << QStringLiteral("--set") << QString::fromLatin1(setting);
        host.setProcessEnvironment(environment);
        host.start(QStringLiteral(HOST_PROGRAM), arguments);
        host.waitForFinished(300000);
    }
    static void TearDownTestSuite() { folder_.reset(); }

    void SetUp() override {
        if (!folder_) GTEST_SKIP() << "gimp-console-2.10 is not installed";
    }

    static void Write(const QString &path, const QString &text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    static QImage Result(const char *name) {
        return QImage(QDir(folder_->path()).filePath(QStringLiteral("out/") + QString::fromLatin1(name)));
    }
    static QString Log() { return log_; }
    static bool Checked(const char *name) {
        return log_.contains(QStringLiteral("CHECK %1 yes").arg(QString::fromLatin1(name)));
    }

    // Counts pixels whose colour differs, inside and outside a rectangle.
    static void CountChanges(const QImage &a, const QImage &b, const QRect &rect, int *inside, int *outside) {
        *inside = *outside = 0;
        const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
        for (int row = 0; row < x.height(); ++row)
            for (int column = 0; column < x.width(); ++column)
                if (x.pixel(column, row) != y.pixel(column, row)) ++(rect.contains(column, row) ? *inside : *outside);
    }

protected:
    static inline std::unique_ptr<QTemporaryDir> folder_;
    static inline QString log_;
};

TEST_F(GimpPlugin, IsInstalledAsGimptoolWouldAndRegistered) {
    const QDir installed(QDir(folder_->path()).filePath(QStringLiteral("profile/plug-ins/morvalen-gimp")));
    EXPECT_TRUE(QFileInfo(installed.filePath(QStringLiteral("morvalen-gimp"))).isExecutable()) << qPrintable(Log());
    EXPECT_TRUE(QFileInfo::exists(installed.filePath(QStringLiteral("MorvalenProject.ppi"))));
    EXPECT_TRUE(Checked("registered")) << qPrintable(Log());
}

TEST_F(GimpPlugin, GivesMorvalenHostsResultPixelForPixelAndRepeatsIt) {
    const QImage host = Result("host.png"), whole = Result("whole.png"), repeat = Result("repeat.png");
    ASSERT_FALSE(host.isNull());
    ASSERT_FALSE(whole.isNull()) << qPrintable(Log());
    const QImage original = QImage(Sample("chelsea.png")).convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(host.convertToFormat(QImage::Format_RGB32), original) << "the settings must change the picture";
    EXPECT_EQ(whole.convertToFormat(QImage::Format_RGB32), host.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(repeat.convertToFormat(QImage::Format_RGB32), host.convertToFormat(QImage::Format_RGB32))
        << "Repeat uses the last settings and seed";
}

TEST_F(GimpPlugin, ChangesNothingOutsideTheSelection) {
    const QImage selection = Result("selection.png");
    ASSERT_FALSE(selection.isNull()) << qPrintable(Log());
    int inside = 0, outside = 0;
    CountChanges(selection, QImage(Sample("chelsea.png")), kSelection, &inside, &outside);
    EXPECT_EQ(outside, 0);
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
            alphaChanged += qAlpha(after.pixel(x, y)) != qAlpha(before.pixel(x, y));
            colourChanged += (after.pixel(x, y) & 0xFFFFFFu) != (before.pixel(x, y) & 0xFFFFFFu);
        }
    EXPECT_EQ(alphaChanged, 0);
    EXPECT_GT(colourChanged, before.width() * before.height() / 4);
}

TEST_F(GimpPlugin, PaintsGreyDrawablesThroughColourAndBack) {
    const QImage before = Result("grey-before.png"), after = Result("grey.png");
    ASSERT_FALSE(after.isNull()) << qPrintable(Log());
    EXPECT_TRUE(Checked("grey-stays-grey")) << qPrintable(Log());
    EXPECT_TRUE(after.isGrayscale());
    EXPECT_NE(after.convertToFormat(QImage::Format_Grayscale8), before.convertToFormat(QImage::Format_Grayscale8));
}

TEST_F(GimpPlugin, RefusesABadSettingByNameAndLeavesThePicture) {
    EXPECT_TRUE(Checked("bad-settings-refused")) << qPrintable(Log());
    EXPECT_TRUE(Log().contains(QStringLiteral("no control named nosuchcontrol"))) << qPrintable(Log());
    const QImage bad = Result("bad.png");
    ASSERT_FALSE(bad.isNull()) << qPrintable(Log());
    EXPECT_EQ(bad.convertToFormat(QImage::Format_RGB32),
              QImage(Sample("chelsea.png")).convertToFormat(QImage::Format_RGB32));
}

}  // namespace
