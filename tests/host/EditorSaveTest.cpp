// Saving from the editor: the name Save As proposes, Save over the original after one
// confirmation, the quality of JPEG and WebP asked at every save starting from the last one
// given (in this session or an earlier one), and the Save As key.
#include "EditorTestKit.h"
#include "HostFixtures.h"
#include "SaveNames.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using editor_testing::DialogAnswer;
using editor_testing::EditorFixture;

// Checks ProposedSaveName on its own, with no editor: the mark goes before the last suffix only,
// the suffix keeps its case, a name that already carries the mark gets no second one, a format the
// host cannot write becomes .png, and empty stays empty.
TEST(SaveNames, ProposesAPaintedNameBesideTheOriginal) {
    const struct {
        const char *original;
        const char *proposed;
    } cases[] = {
        {"/pictures/coffee.png", "/pictures/coffee-painted.png"},
        {"/pictures/coffee.JPG", "/pictures/coffee-painted.JPG"},
        {"/pictures/coffee-painted.png", "/pictures/coffee-painted.png"},  // no second mark
        {"/pictures/archive.tar.png", "/pictures/archive.tar-painted.png"},
        {"/pictures/anim.gif", "/pictures/anim-painted.png"},  // a format this host does not write
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(host::ProposedSaveName(QString::fromUtf8(c.original)), QString::fromUtf8(c.proposed)) << c.original;
}

// Saves can be done in several file formats.
class EditorSave : public EditorFixture {
protected:
    // Converting to RGB32 lets a file be compared with Current() and Original() whatever pixel
    // format it was stored in.
    QImage OnDisk(const QString &path) const { return QImage(path).convertToFormat(QImage::Format_RGB32); }
};

TEST_F(EditorSave, SaveReplacesTheOriginalAfterOneConfirmation) {
    ASSERT_TRUE(OpenEffectAndRun());
    ASSERT_TRUE(Activate(editor.get()));

    // The first Ctrl+S over the original asks; answering No must leave both the file and the
    // window's modified mark untouched.
    DialogAnswer declined = DialogAnswer::Next(QMessageBox::No);
    QTest::keyClick(editor.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(declined.Seen());
    EXPECT_EQ(OnDisk(picturePath), Original()) << "written although the user said no";
    EXPECT_TRUE(editor->isWindowModified());

    ASSERT_TRUE(Activate(editor.get()));
    DialogAnswer accepted = DialogAnswer::Next(QMessageBox::Yes);
    QTest::keyClick(editor.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(accepted.Seen());
    EXPECT_EQ(OnDisk(picturePath), Current());
    EXPECT_FALSE(editor->isWindowModified());

    // Once agreed, later saves of the same picture ask nothing.
    editor->RunEffect();
    // RunEffect has made the result unsaved again, so this Ctrl+S has something to write, yet it
    // must not ask a second time.
    ASSERT_TRUE(Activate(editor.get()));
    DialogAnswer none = DialogAnswer::Next(QMessageBox::No);
    QTest::keyClick(editor.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(none.Seen());
    EXPECT_EQ(OnDisk(picturePath), Current());
}

TEST_F(EditorSave, SaveAsProposesAPaintedNameAndItsKeyWorks) {
    ASSERT_TRUE(OpenEffectAndRun());
    ASSERT_TRUE(Activate(editor.get()));
    QString proposed;
    // Closes any dialog that is not a file dialog; a file dialog is accepted with the name it
    // proposes, which is noted first.
    DialogAnswer save({[&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files) {
            dialog->close();
            return;
        }
        proposed = files->selectedFiles().value(0);
        static_cast<QDialog *>(files)->accept();  // as the dialog's Save button does
    }});
    QTest::keyClick(editor.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(save.Seen()) << "Ctrl+Shift+S opened no dialog";
    EXPECT_EQ(proposed, dir.filePath(QStringLiteral("coffee-painted.png")));
    EXPECT_EQ(OnDisk(proposed), Current());
    EXPECT_EQ(OnDisk(picturePath), Original()) << "the original was touched";
    // The title now follows the new file, which is why the next Save goes there.
    EXPECT_TRUE(editor->windowTitle().startsWith(QStringLiteral("coffee-painted.png")));

    // Save now goes to the new file without a question.
    editor->RunEffect();
    ASSERT_TRUE(Activate(editor.get()));
    DialogAnswer none = DialogAnswer::Next(QMessageBox::No);
    QTest::keyClick(editor.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(none.Seen());
    EXPECT_EQ(OnDisk(proposed), Current());
}

TEST_F(EditorSave, JpegQualityIsAskedAtEverySaveStartingFromTheLastOne) {
    const QString jpeg = dir.filePath(QStringLiteral("photo.jpg"));
    // The test starts from a JPEG, so every save of this picture asks for a quality.
    ASSERT_TRUE(host_testing::NoisePicture(16, 16, 3).save(jpeg, "JPEG", 95));
    ASSERT_TRUE(editor->OpenPicture(jpeg));
    ASSERT_TRUE(OpenEffectAndRun());
    // Answers the quality question with `quality`, noting what it proposed.
    int asked = -1;
    // Each call builds a dialog answer for one save; asked is shared, so it keeps what the latest
    // question proposed.
    const auto answerQuality = [&asked](int quality) {
        return [&asked, quality](QWidget *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            if (!input) {
                dialog->close();
                return;
            }
            asked = input->intValue();
            input->setIntValue(quality);
            input->accept();
        };
    };
    // Encodes the current picture in memory at the given quality and gives its size in bytes.
    const auto encodedSize = [this](int quality) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        editor->Session().Picture().save(&buffer, "JPEG", quality);
        return bytes.size();
    };
    // Tells which of two qualities wrote the file by whose in-memory size is closer to the file's
    // size; if the file has 5000 bytes and the two encodings take 5100 and 9000, the first quality
    // wins.
    const auto savedWith = [&](int quality, int other) {
        return std::abs(QFileInfo(jpeg).size() - encodedSize(quality)) <
               std::abs(QFileInfo(jpeg).size() - encodedSize(other));
    };

    // The first save over the original needs two answers: Yes to the overwrite question, then the
    // quality.
    DialogAnswer first({DialogAnswer::Click(QMessageBox::Yes), answerQuality(40)});
    FindAction(QStringLiteral("Save"))->trigger();
    ASSERT_EQ(first.Answered(), 2);
    EXPECT_EQ(asked, host::kDefaultQuality);
    EXPECT_TRUE(savedWith(40, host::kDefaultQuality)) << "the quality given was not used";

    editor->RunEffect();
    // Only the quality is asked now, since overwriting was already agreed; it starts from the 40
    // given before.
    DialogAnswer again({answerQuality(70)});
    FindAction(QStringLiteral("Save"))->trigger();
    ASSERT_TRUE(again.Seen()) << "not asked at the second save";
    EXPECT_EQ(asked, 40) << "the last quality is not proposed";
    EXPECT_TRUE(savedWith(70, 40));

    // A cancelled question saves nothing.
    editor->RunEffect();
    const QByteArray before = host_testing::ReadFile(jpeg);
    // Closing the quality question cancels the save: the file keeps its bytes and the result stays
    // unsaved.
    DialogAnswer cancelled({[](QWidget *dialog) { dialog->close(); }});
    FindAction(QStringLiteral("Save"))->trigger();
    ASSERT_TRUE(cancelled.Seen());
    EXPECT_EQ(host_testing::ReadFile(jpeg), before);
    EXPECT_TRUE(editor->isWindowModified());
}

}  // namespace
