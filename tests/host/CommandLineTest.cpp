// The command line: what is accepted, and a clear message for everything that is not.
#include "CommandLine.h"

#include <gtest/gtest.h>

using host::ParseCommandLine;

namespace {

// Converts each word from UTF-8 into a QStringList in order, the form ParseCommandLine takes, with
// no program name before the first word.
QStringList Args(std::initializer_list<const char *> words) {
    QStringList list;
    for (const char *word : words) list << QString::fromUtf8(word);
    return list;
}

// Options come both as separate words and as --name=value (--set=, --module=, --quality=), short
// -o and -q stand beside long names, and one parse has to accept all of them together.
TEST(CommandLine, ReadsABatchJobWithEveryOption) {
    const auto parsed = ParseCommandLine(Args({"--batch",
                                               "a.png",
                                               "b.jpg",
                                               "-o",
                                               "out",
                                               "--set",
                                               "edItera=5",
                                               "--set=listSack=0,2",
                                               "--seed",
                                               "42",
                                               "--contours",
                                               "--tile",
                                               "t.png",
                                               "--module=m.ppi",
                                               "--max-megapixels",
                                               "0.5",
                                               "--png-level",
                                               "9",
                                               "--quality=70",
                                               "--overwrite",
                                               "--timings",
                                               "-q"}));
    // Stopping here on any error keeps the field checks below from running against a result the
    // parser refused.
    ASSERT_TRUE(parsed.error.isEmpty()) << qPrintable(parsed.error);
    const host::HostOptions &o = parsed.options;
    EXPECT_TRUE(o.batch && o.contours && o.overwrite && o.timings && o.quiet);
    EXPECT_EQ(o.inputs, Args({"a.png", "b.jpg"}));
    EXPECT_EQ(o.output, QStringLiteral("out"));
    // The two --set forms land in one list in the order given; the text after the first = is kept
    // whole, so a value with a comma such as 0,2 stays one assignment.
    EXPECT_EQ(o.assignments, Args({"edItera=5", "listSack=0,2"})) << "in command-line order";
    EXPECT_EQ(o.seed, 42);
    EXPECT_EQ(o.tile, QStringLiteral("t.png"));
    EXPECT_EQ(o.module, QStringLiteral("m.ppi"));
    // The megapixel limit is a double read from "0.5", so it is compared with a floating-point
    // tolerance.
    EXPECT_DOUBLE_EQ(o.maxMegapixels, 0.5);
    EXPECT_EQ(o.write.pngLevel, 9);
    EXPECT_EQ(o.write.quality, 70);
}

// Without --batch a lone picture is the editor form; the checks pin the defaults of 100
// megapixels, PNG level 1 and no seed.
TEST(CommandLine, DefaultsAndTheEditorForm) {
    const auto parsed = ParseCommandLine(Args({"picture.png", "--contours"}));
    ASSERT_TRUE(parsed.error.isEmpty()) << qPrintable(parsed.error);
    EXPECT_FALSE(parsed.options.batch);
    EXPECT_EQ(parsed.options.inputs, Args({"picture.png"}));
    EXPECT_DOUBLE_EQ(parsed.options.maxMegapixels, 100.0);
    EXPECT_EQ(parsed.options.write.pngLevel, 1);
    EXPECT_FALSE(parsed.options.seed.has_value());
    // --batch with neither input nor output would be an error, but --help is still reported, so
    // help is read before the missing arguments are judged.
    EXPECT_TRUE(ParseCommandLine(Args({"--batch", "--help"})).options.help) << "help wins over missing arguments";
}

TEST(CommandLine, RejectsBadUsageWithAMessageNamingTheProblem) {
    // The cases probe each bound: a trailing -o with no value, a negative and a non-numeric seed,
    // a zero megapixel limit, PNG level 10 and quality 101 just past their ranges, a value on a
    // flag, and editor-form lines that need --batch.
    const struct {
        std::initializer_list<const char *> args;
        const char *message;
    } cases[] = {
        {{"--batch", "-o", "x.png"}, "needs at least one input"},
        {{"--batch", "a.png"}, "needs an output"},
        {{"--batch", "a.png", "-o"}, "-o needs a value"},
        {{"--batch", "a.png", "-o", "x.png", "-o", "y.png"}, "only one output"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--batch", "a.png", "-o", "x.png", "--set", "edItera"}, "NAME=VALUE"},
        {{"--batch", "a.png", "-o", "x.png", "--seed", "-3"}, "--seed"},
        {{"--batch", "a.png", "-o", "x.png", "--seed", "many"}, "--seed"},
        {{"--batch", "a.png", "-o", "x.png", "--max-megapixels", "0"}, "--max-megapixels"},
        {{"--batch", "a.png", "-o", "x.png", "--png-level", "10"}, "0 to 9"},
        {{"--batch", "a.png", "-o", "x.png", "--quality", "101"}, "0 to 100"},
        {{"--contours=1"}, "takes no value"},
        {{"a.png", "-o", "x.png"}, "need --batch"},
        {{"a.png", "b.png"}, "one picture"},
    };
    for (const auto &c : cases) {
        const auto parsed = ParseCommandLine(Args(c.args));
        // On failure the arguments are printed joined by spaces beside the error actually
        // produced, so the failing case can be told apart.
        EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(c.message)))
            << Args(c.args).join(QLatin1Char(' ')).toStdString() << " -> " << parsed.error.toStdString();
    }
}

// After "--" a word starting with '-' is taken as an input, not an option, while -o given before
// it still sets the output.
TEST(CommandLine, DoubleDashEndsOptions) {
    const auto parsed = ParseCommandLine(Args({"--batch", "-o", "out", "--", "-odd-name.png"}));
    ASSERT_TRUE(parsed.error.isEmpty());
    EXPECT_EQ(parsed.options.inputs, Args({"-odd-name.png"}));
}

}  // namespace
