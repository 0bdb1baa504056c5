// File names as the system keeps them: bytes, usually but not always UTF-8. The host holds names
// as QString for messages and string work, decoded so that the exact bytes come back: valid UTF-8
// becomes its characters, and every byte outside valid UTF-8 becomes the lone code unit
// U+DC80 + byte (never produced by valid UTF-8). Everything that touches the file system goes
// through NativeName, never through Qt's own conversion, which would replace such bytes.
#ifndef MORVALEN_HOST_FILE_NAMES_H
#define MORVALEN_HOST_FILE_NAMES_H

#include <QByteArray>
#include <QString>

namespace host {

// A name from the system (an argument, a directory entry) as the host holds it.
QString NameFromNative(const QByteArray &bytes);
// The bytes of a name for the system; the inverse of NameFromNative.
QByteArray NativeName(const QString &name);

// The system's text for an errno value ("No space left on device").
QString SystemReason(int error);

// What a file of this mode is, when it is not a regular file: "is a folder", "not a regular file
// (a fifo)", ... for messages.
QString NotRegularReason(unsigned mode);

}  // namespace host

#endif
