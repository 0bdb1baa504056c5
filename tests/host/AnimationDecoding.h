// Reading back an animated WebP as a player shows it.
#ifndef MORVALEN_TESTS_HOST_ANIMATION_DECODING_H
#define MORVALEN_TESTS_HOST_ANIMATION_DECODING_H

#include <QByteArray>
#include <QImage>
#include <QList>

namespace host_testing {

// Every frame as RGB32, each composed over the ones before; empty when the file is no animation.
QList<QImage> DecodeAnimation(const QByteArray &file);

}  // namespace host_testing

#endif
