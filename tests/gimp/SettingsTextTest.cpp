// The settings text of the plug-in's procedure: items, separators, quotes and what is refused.
#include "SettingsText.h"

#include <gtest/gtest.h>

namespace {

// One input text and the items it must split into.
struct Case {
    const char *text;
    QStringList items;
};

TEST(SettingsText, SplitsItemsOnAnyWhitespaceAndKeepsQuotedSpaces) {
    const Case cases[] = {
        {"", {}},
        {"  \n\t ", {}},
        {"edItera=40", {"edItera=40"}},
        {" edItera=40   chkContourFix=1\nlistSack=0,2\r\n\ttrackSeedRange=40:180 ",
         {"edItera=40", "chkContourFix=1", "listSack=0,2", "trackSeedRange=40:180"}},
        {"listSack.currentRow=3 Shape2=0", {"listSack.currentRow=3", "Shape2=0"}},
        {R"(cxMaskEdit5="- 2" "labStage.text=a b")", {"cxMaskEdit5=- 2", "labStage.text=a b"}},
        {R"(name="say \"hi\" \\ ")", {R"(name=say "hi" \ )"}},
        {"empty= other=\"\"", {"empty=", "other="}},
        {"a=b=c", {"a=b=c"}},
    };
    for (const Case &c : cases) {
        // The list starts non-empty, so the check below also proves SplitSettings replaces the
        // list rather than adding to it.
        QStringList items{"left over"};
        QString error;
        EXPECT_TRUE(host::SplitSettings(QString::fromUtf8(c.text), &items, &error))
            << c.text << ": " << qPrintable(error);
        EXPECT_EQ(items, c.items) << c.text;
    }
}

TEST(SettingsText, JoinedItemsSplitBackAsTheyWere) {
    // The items hold spaces, quotes, a backslash and an empty value, so JoinSettings has to quote
    // and escape them for the split to give them back.
    const QStringList items{"edItera=40", "empty=", "cxMaskEdit5=- 2", R"(labStage.text=say "hi" \ )",
                            "trackSeedRange=40:180"};
    const QString text = host::JoinSettings(items);
    QStringList back;
    QString error;
    ASSERT_TRUE(host::SplitSettings(text, &back, &error)) << qPrintable(error);
    EXPECT_EQ(back, items);
}

TEST(SettingsText, RefusesItemsWithoutANameAndOpenQuotesNamingTheItem) {
    const struct {
        const char *text;
        const char *named;
    } cases[] = {
        {"edItera=40 oops", "'oops'"},
        {"=5", "'=5'"},
        {"edItera=40 name=\"open", "'name=open'"},
    };
    // Each text has one bad item: no =, an empty name, or a quote left open.
    for (const auto &c : cases) {
        QStringList items;
        QString error;
        EXPECT_FALSE(host::SplitSettings(QString::fromUtf8(c.text), &items, &error)) << c.text;
        // The error names the bad item as it reads once its quotes are taken out, e.g.
        // 'name=open'.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.named))) << c.text << ": " << qPrintable(error);
        // On failure nothing is returned, not even the items before the bad one.
        EXPECT_TRUE(items.isEmpty()) << c.text;
    }
}

}  // namespace
