// The temporary files of the safe writer (SafeWriter.h): names that say which process made them,
// the list of those this process has open, which a signal handler removes, and the removal of
// those that processes now ended left behind.
#ifndef MORVALEN_HOST_TEMPORARY_FILES_H
#define MORVALEN_HOST_TEMPORARY_FILES_H

#include <QByteArray>

namespace host {

// The prefix of every temporary file's name.
inline constexpr char kTemporaryPrefix[] = ".morvalen-host-";

// A name not yet taken, probably, in `folder` for a temporary file of this process:
// .morvalen-host-PID-START-RANDOM, START being the process's start time in clock ticks after boot.
QByteArray TemporaryName(const QByteArray &folder);

// Puts a temporary file on the list the signal handler removes; the slot to release it by, or -1
// when the list is full (the file is then removed by a later run if this process dies first).
// Registered before the file is made and released after it is renamed or removed.
int RegisterTemporary(const QByteArray &path);
void ReleaseTemporary(int slot);

// Removes, once per folder in this process, the temporary files of processes that have ended.
void RemoveStaleTemporariesOnce(const QByteArray &folder);

}  // namespace host

#endif
