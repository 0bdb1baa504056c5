// The command line's options for presets, growth animations and worker processes.
#include "CommandLine.h"

#include <gtest/gtest.h>

using host::ParseCommandLine;

namespace {

// Builds the list ParseCommandLine takes, converting each word from UTF-8 and keeping the given
// order; the list starts with the first option, with no program name in front.
QStringList Args(std::initializer_list<const char *> words) {
    QStringList list;
    for (const char *word : words) list << QString::fromUtf8(word);
    return list;
}

// --preset appears both as a separate value and as --preset=value, and the expected list shows
// each one is appended to presets in command-line order, the second not replacing the first.
TEST(CommandLineLooks, ReadsPresetsAnimationAndJobs) {
    const auto parsed = ParseCommandLine(
        Args({"--batch", "a.png", "-o", "b.png", "--preset", "mosaic", "--preset=x.preset", "--set", "edItera=5",
              "--animation", "g.webp", "--frames", "f", "--frame-count", "12", "-j", "3"}));
    ASSERT_TRUE(parsed.error.isEmpty()) << qPrintable(parsed.error);
    EXPECT_EQ(parsed.options.presets, Args({"mosaic", "x.preset"}));
    EXPECT_EQ(parsed.options.animation, QStringLiteral("g.webp"));
    EXPECT_EQ(parsed.options.framesFolder, QStringLiteral("f"));
    EXPECT_EQ(parsed.options.frameCount, 12);
    EXPECT_EQ(parsed.options.jobs, 3);
    // With no -j the test only demands at least one job, because the default follows the machine's
    // core count and has no fixed value.
    EXPECT_GE(ParseCommandLine(Args({"--batch", "a.png", "-o", "b.png"})).options.jobs, 1)
        << "one job per core by default";
    // None of these three lines names --batch, an input or an output, yet each parses without
    // error: saving a preset and listing controls or looks need no picture.
    EXPECT_TRUE(ParseCommandLine(Args({"--preset", "p", "--save-preset", "q.preset"})).error.isEmpty());
    EXPECT_TRUE(ParseCommandLine(Args({"--list-controls", "--preset", "p"})).error.isEmpty());
    EXPECT_TRUE(ParseCommandLine(Args({"--list-looks"})).error.isEmpty());
}

TEST(CommandLineLooks, RefusesWhatCannotWork) {
    // Each case pairs arguments with a fragment the error must contain; the values 1 for
    // --frame-count and 0 for --jobs sit just below their ranges, and the other cases break one
    // rule each.
    const struct {
        std::initializer_list<const char *> arguments;
        const char *message;
    } cases[] = {
        {{"--batch", "a.png", "-o", "b.png", "--animation", "g.gif"}, "name a .webp file"},
        {{"--batch", "a.png", "c.png", "-o", "out", "--animation", "g.webp"}, "one input picture"},
        {{"--batch", "a.png", "-o", "b.png", "--frame-count", "1"},
         "--frame-count takes a whole number from 2 to 1000"},
        {{"--batch", "a.png", "-o", "b.png", "--jobs", "0"}, "--jobs takes a whole number from 1 to 256"},
        {{"a.png", "--preset", "mosaic"}, "need --batch"},
        {{"--save-preset", "x.preset", "a.png"}, "--save-preset takes no pictures"},
        {{"--save-preset", "a", "--save-preset", "b"}, "--save-preset takes one file"},
    };
    for (const auto &c : cases) {
        const auto parsed = ParseCommandLine(Args(c.arguments));
        // An accepted command line leaves the error empty, which never contains a non-empty
        // fragment, so a case that parses fails here too.
        EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(c.message)))
            << c.message << " -> " << qPrintable(parsed.error);
    }
}

}  // namespace
