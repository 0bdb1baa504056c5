// host/pictures/ (morvalen_host_pictures): reading and writing picture files, for the editor, the
// batch program and the growth animation alike. This header is the room's face; behind it the
// checks made before a picture is decoded (PictureChecks.h), the PNG and PPM decoders and the PNG
// encoder. It writes through host/files/ and knows nothing of the module or the programs.
//
// Reading and writing picture files for the host: the formats Qt's image plug-ins provide, a
// pixel budget checked before anything large is decoded, pictures refused whole when their data
// ends early or is damaged, and writes through the safe writer. Paths are names as FileNames.h holds them; messages
// name the file and the system's reason.
#ifndef MORVALEN_HOST_PICTURE_FILES_H
#define MORVALEN_HOST_PICTURE_FILES_H

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace host {

inline constexpr double kDefaultMaxMegapixels = 100.0;
// zlib level 1: at 12 megapixels the default level 6 alone costs seconds for a few percent less.
inline constexpr int kDefaultPngLevel = 1;
inline constexpr int kDefaultQuality = 90;

struct WriteOptions {
    int pngLevel = kDefaultPngLevel;  // zlib level 0 (none) to 9 (smallest)
    int quality = kDefaultQuality;    // JPEG and WebP, 0 to 100
};

// How decoding went. Every outcome but kDecoded comes with a null picture.
enum class DecodeOutcome {
    kDecoded,
    kNotAPicture,  // empty, or no reader here takes it
    kOverBudget,   // more than the pixel budget
    kDamaged,      // the data ends early or is corrupt: refused whole, never partly decoded
};

struct DecodedPicture {
    QImage picture;
    DecodeOutcome outcome = DecodeOutcome::kNotAPicture;
    QString problem;  // for a user, without the file's name; empty when decoded
};

// Decodes a whole picture file held in memory, applying the orientation it asks for. `nameHint`
// (may be empty) suggests the format by its suffix; the content decides. Every pixel of a
// decoded picture was written by the decoder. Needs no QApplication. Callable from any thread;
// decodes run one at a time (each watches Qt's message handler for its decoder's damage warnings).
DecodedPicture DecodePicture(const QByteArray &bytes, const QString &nameHint, double maxMegapixels);

// The problem DecodePicture names for a picture of `width` x `height` pixels over the budget.
QString OverBudgetProblem(int width, int height, double maxMegapixels);

// Reads a picture file. Returns a null image and sets `error` (naming the file) for a missing,
// unreadable, empty or not regular file, and for every outcome of DecodePicture but kDecoded. A
// binary PPM file goes from the file straight into the picture; every other file is read whole
// and decoded by DecodePicture.
QImage ReadPicture(const QString &path, double maxMegapixels, QString *error);

// The format written for a file name, from its suffix ("png", "jpg", ...); empty when this host
// cannot write that suffix.
QString WriteFormatFor(const QString &path);
// Whether that format keeps an alpha channel (PNG, TIFF, WebP).
bool FormatKeepsAlpha(const QString &format);

// The suffixes this host writes, among png, jpg, jpeg, bmp, tif, tiff and webp.
QStringList WritableSuffixes();
// The suffixes Qt reads here, for file dialogs.
QStringList ReadableSuffixes();

// Writes the picture through the safe writer (SafeWriter.h), in the format its suffix names; PNG
// goes to the file band by band as it is deflated. False and `error` (naming the file and the
// system's reason) when the format is unknown, the target may not be replaced or anything fails;
// the target is then as it was.
bool WritePicture(const QImage &picture, const QString &path, const WriteOptions &options, QString *error);

}  // namespace host

#endif
