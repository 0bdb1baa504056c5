// Lossless file names.
#include "FileNames.h"

#include <cstring>
#include <sys/stat.h>

namespace host {

namespace {

// Bytes below 0x80 are always valid UTF-8 alone, so only U+DC80..U+DCFF are ever used as escapes.
constexpr char16_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF carry the bytes 0x80..0xFF

// The length of the valid UTF-8 sequence at `at`, or 0 when the bytes there are not one.
int ValidSequence(const unsigned char *at, qsizetype left, char32_t *code) {
    const unsigned char lead = at[0];
    int length = 0;
    char32_t value = 0, lowest = 0;
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    // Leads 0xC0 and 0xC1 could only start overlong forms, and 0xF4 is the last lead that can
    // reach U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, value = lead & 0x1F, lowest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, value = lead & 0x0F, lowest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, value = lead & 0x07, lowest = 0x10000;
    else
        return 0;
    if (left < length) return 0;
    for (int i = 1; i < length; ++i) {
        if ((at[i] & 0xC0) != 0x80) return 0;
        value = value << 6 | (at[i] & 0x3F);
    }
    // Overlong forms, values past U+10FFFF and surrogates are refused; e.g. E0 80 80 decodes to 0,
    // below 0x800, so each of its bytes is escaped.
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code = value;
    return length;
}

void AppendUtf8(QByteArray &bytes, char32_t code) {
    if (code < 0x80) {
        bytes += static_cast<char>(code);
    } else if (code < 0x800) {
        bytes += static_cast<char>(0xC0 | code >> 6);
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes += static_cast<char>(0xE0 | code >> 12);
        bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | code >> 18);
        bytes += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

QString NameFromNative(const QByteArray &bytes) {
    QString name;
    name.reserve(bytes.size());
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t code = 0;
        const int length = ValidSequence(data + i, bytes.size() - i, &code);
        if (length == 0) {
            // Only the first byte is escaped, and decoding resumes at the next one, so a bad lead
            // does not swallow valid bytes after it; e.g. 0xFF gives U+DCFF.
            name += QChar(static_cast<char16_t>(kEscapeBase + data[i]));
            ++i;
            continue;
        }
        const char32_t codes[1] = {code};
        // Codes above U+FFFF come out as a surrogate pair.
        name += QString::fromUcs4(codes, 1);
        i += length;
    }
    return name;
}

QByteArray NativeName(const QString &name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        // A pair is joined before the escape test because its low half can fall in U+DC80..U+DCFF;
        // e.g. U+10080 is D800 DC80, and it must not be read as an escaped byte.
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() && QChar::isLowSurrogate(name[i + 1].unicode())) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(unit, name[i + 1].unicode()));
            ++i;
        } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            bytes += static_cast<char>(unit - kEscapeBase);
        } else if (QChar::isSurrogate(unit)) {
            AppendUtf8(bytes, 0xFFFD);  // a lone surrogate no decoding made: not a name the system has
        } else {
            AppendUtf8(bytes, unit);
        }
    }
    return bytes;
}

// strerror's text is decoded in the locale's encoding.
QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString NotRegularReason(unsigned mode) {
    // A folder gets its own text; a symbolic link or any kind not tested falls to the general
    // text.
    if (S_ISDIR(mode)) return QStringLiteral("is a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("not a regular file (a fifo)");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("not a regular file (a device)");
    if (S_ISSOCK(mode)) return QStringLiteral("not a regular file (a socket)");
    return QStringLiteral("not a regular file");
}

}  // namespace host
