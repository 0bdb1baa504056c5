// The operation morvalen:paint run by the real `gegl` program, as a user runs it, its pictures
// compared with what morvalen-host --batch paints from the same picture, settings and seed.
//
// The pictures are small crops of the sample photo written without colour chunks (GEGL's PNG
// loader would apply gAMA, cHRM, sRGB or iCCP; the host does not). gegl writes 16-bit PNG files;
// they are compared as decoded 8-bit pixels.
#include <QColorSpace>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kSeed = 7;

struct ProgramRun {
    int exitCode = -1;
    QString err;
};

ProgramRun Execute(const QString &program, const QStringList &arguments,
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

// gegl -i IN -o OUT -- morvalen:paint PROPERTY=VALUE..., with this build's operation first.
ProgramRun Gegl(const QString &in, const QString &out, const QStringList &properties) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GEGL_PATH"), QStringLiteral(OPERATION_PATH));
#ifdef SANITIZER_RUNTIMES
    // An operation built with the sanitizers needs their runtimes loaded first; what GEGL itself
    // keeps until exit is not ours to report.
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SANITIZER_RUNTIMES));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
#endif
    return Execute(QStringLiteral(GEGL_PROGRAM),
                   QStringList{QStringLiteral("-i"), in, QStringLiteral("-o"), out, QStringLiteral("--"),
                               QStringLiteral("morvalen:paint")} +
                       properties,
                   environment);
}

// morvalen-host --batch IN -o OUT --contours --seed 7 ARGUMENTS...
ProgramRun Host(const QString &in, const QString &out, const QStringList &arguments) {
    return Execute(QStringLiteral(HOST_PROGRAM),
                   QStringList{QStringLiteral("--batch"), in, QStringLiteral("-o"), out, QStringLiteral("--contours"),
                               QStringLiteral("--seed"), QString::number(kSeed)} +
                       arguments);
}

QImage Decoded(const QString &path) { return QImage(path).convertToFormat(QImage::Format_ARGB32); }

// A crop of the sample photo with the colour profile dropped, so that no loader converts it.
QImage SampleCrop(int width, int height) {
    QImage picture = QImage(QStringLiteral(SAMPLES_DIR "/coffee.png"))
                         .copy(250, 150, width, height)
                         .convertToFormat(QImage::Format_RGB32);
    picture.setColorSpace(QColorSpace());
    return picture;
}

// The sample crop with alpha through every value, with some fully transparent pixels.
QImage TranslucentCrop(int width, int height) {
    QImage picture = SampleCrop(width, height).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = (row[x] & 0x00FFFFFFu) | static_cast<QRgb>((x * 7 + y * 13) % 256) << 24;
    }
    return picture;
}

// How two decoded pictures differ: empty when they are the same size and every pixel is equal.
std::string Difference(const QImage &got, const QImage &expected) {
    if (got.isNull() || expected.isNull()) return "a picture is missing";
    if (got.size() != expected.size())
        return "sizes differ: " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + " against " +
               std::to_string(expected.width()) + "x" + std::to_string(expected.height());
    int differing = 0;
    std::string first;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.pixel(x, y) != expected.pixel(x, y) && differing++ == 0)
                first = " first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return differing == 0 ? std::string() : std::to_string(differing) + " pixels differ," + first;
}

class GeglProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(SampleCrop(64, 48).save(In(), "PNG"));
    }
    QString In() const { return folder_.filePath(QStringLiteral("in.png")); }
    QString Path(const char *name) const { return folder_.filePath(QString::fromLatin1(name)); }

    QTemporaryDir folder_;
};

// One way of asking for a painting: the operation's properties and the host's arguments.
struct PaintCase {
    std::string name;
    QStringList properties;
    QStringList hostArguments;
};

void PrintTo(const PaintCase &row, std::ostream *out) { *out << row.name; }

// --set for each item; an item that starts with "--" is an option of its own.
QStringList HostArguments(const QStringList &items) {
    QStringList arguments;
    for (const QString &item : items)
        arguments << (item.startsWith(QLatin1String("--")) ? item.split(QLatin1Char('='))
                                                           : QStringList{QStringLiteral("--set"), item});
    return arguments;
}

// Every bundled look; every seeding style through the settings text; the typed properties with
// the controls each sets; and the order in which the three layers apply.
std::vector<PaintCase> PaintCases() {
    std::vector<PaintCase> cases;
    for (QString look : QDir(QStringLiteral(PRESETS_DIR)).entryList({QStringLiteral("*.preset")}, QDir::Files)) {
        look.chop(static_cast<int>(sizeof(".preset") - 1));
        cases.push_back(
            {"look_" + look.toStdString(), {QStringLiteral("look=") + look}, HostArguments({"--preset=" + look})});
    }
    const std::vector<std::pair<const char *, QStringList>> settings = {
        {"random", {"rbtSeedRandom=1"}},
        {"grid_without_dithering", {"rbtSeedGrid=1", "chkDitherGrid=0"}},
        {"high", {"rbtSeedHigh=1", "edRadius=6"}},
        {"low", {"rbtSeedLow=1"}},
        {"bayer_with_contour_fix", {"rbtSeedBayer=1", "edReduceDensity=5", "chkContourFix=1"}},
        {"jarvis", {"rbtSeedJarvis=1"}},
        {"contour", {"rbtSeedContour=1", "chkContourFix=1"}},
        {"high_pass", {"rbtSeedHighPass=1"}},
        {"range", {"rbtSeedRange=1", "trackSeedRange=40:180", "chkRangeOutsideFix=1"}},
    };
    for (const auto &[name, items] : settings)
        cases.push_back({std::string("seeding_") + name,
                         {QStringLiteral("settings=") + items.join(QLatin1Char(' '))},
                         HostArguments(items)});
    cases.push_back({"every_typed_property",
                     {"seeding=bayer", "seed-window=7", "rules=0,3", "max-iterations=50", "color-mode=blend",
                      "blend=30", "branching=70", "vary-probability=20", "vary-intensity=40", "replace-uninfected=true",
                      "uninfected-color=#102030", "eliminate-isolated=true"},
                     HostArguments({"rbtSeedBayer=1", "edRadius=7", "listSack=0,3", "edItera=50", "rbtAverTwo=1",
                                    "trackAver=30", "trackBranchProb=70", "trackVaryProb=20", "trackVaryIntensity=40",
                                    "chkInactiveColor=1", "colorPicker=#102030", "chkEliminateIsolated=1"})});
    // A typed property at its default leaves the look's value (impasto's variation probability
    // stays 35); one that differs changes it; the settings text comes last.
    cases.push_back(
        {"look_then_properties_then_settings",
         {"look=impasto", "vary-probability=0", "max-iterations=30", "branching=80", "settings=trackBranchProb=10"},
         HostArguments({"--preset=impasto", "edItera=30", "trackBranchProb=10"})});
    return cases;
}

class GeglPaints : public GeglProgram, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(GeglPaints, AsTheHost) {
    const PaintCase &row = GetParam();
    const ProgramRun gegl =
        Gegl(In(), Path("gegl.png"), QStringList(row.properties) << QStringLiteral("seed=%1").arg(kSeed));
    ASSERT_EQ(gegl.exitCode, 0) << gegl.err.toStdString();
    EXPECT_FALSE(gegl.err.contains(QStringLiteral("morvalen:paint"))) << gegl.err.toStdString();
    const ProgramRun host = Host(In(), Path("host.png"), row.hostArguments);
    ASSERT_EQ(host.exitCode, 0) << host.err.toStdString();
    const QImage painted = Decoded(Path("gegl.png"));
    EXPECT_EQ(Difference(painted, Decoded(Path("host.png"))), "");
    EXPECT_NE(Difference(painted, Decoded(In())), "") << "nothing was painted";
}

INSTANTIATE_TEST_SUITE_P(Cases, GeglPaints, ::testing::ValuesIn(PaintCases()),
                         [](const ::testing::TestParamInfo<PaintCase> &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(GeglProgram, KeepsAlphaExactly) {
    const QImage translucent = TranslucentCrop(40, 30);
    ASSERT_TRUE(translucent.save(Path("translucent.png"), "PNG"));
    const ProgramRun gegl = Gegl(Path("translucent.png"), Path("gegl.png"), {QStringLiteral("look=mosaic")});
    ASSERT_EQ(gegl.exitCode, 0) << gegl.err.toStdString();
    const QImage painted = Decoded(Path("gegl.png"));
    ASSERT_EQ(painted.size(), translucent.size());
    int changed = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) {
            ASSERT_EQ(qAlpha(painted.pixel(x, y)), qAlpha(translucent.pixel(x, y))) << x << "," << y;
            changed += qAlpha(painted.pixel(x, y)) != 0 && painted.pixel(x, y) != translucent.pixel(x, y);
        }
    EXPECT_GT(changed, 0) << "nothing was painted";
}

TEST_F(GeglProgram, BadSettingsLeaveThePictureAndNameTheSetting) {
    const ProgramRun gegl = Gegl(In(), Path("gegl.png"),
                                 {QStringLiteral("look=impasto"), QStringLiteral("max-iterations=20"),
                                  QStringLiteral("settings=edItera=300 nosuchcontrol=1")});
    ASSERT_EQ(gegl.exitCode, 0) << gegl.err.toStdString();
    EXPECT_TRUE(gegl.err.contains(QStringLiteral("nosuchcontrol"))) << gegl.err.toStdString();
    EXPECT_EQ(Difference(Decoded(Path("gegl.png")), Decoded(In())), "");
}

TEST_F(GeglProgram, TinyPicturesPaintAsTheHost) {
    for (const QSize size : {QSize(1, 1), QSize(2, 1), QSize(1, 3)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        ASSERT_TRUE(SampleCrop(size.width(), size.height()).save(In(), "PNG"));
        const ProgramRun gegl = Gegl(In(), Path("gegl.png"), {QStringLiteral("seed=%1").arg(kSeed)});
        ASSERT_EQ(gegl.exitCode, 0) << gegl.err.toStdString();
        const ProgramRun host = Host(In(), Path("host.png"), {});
        ASSERT_EQ(host.exitCode, 0) << host.err.toStdString();
        EXPECT_EQ(Difference(Decoded(Path("gegl.png")), Decoded(Path("host.png"))), "");
    }
}

}  // namespace
