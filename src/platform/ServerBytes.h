#pragma once
// Text that a server sends as bytes and that must stay one to one with them (UIDLs): valid UTF-8
// reads as UTF-8; each byte that is no part of valid UTF-8 becomes the lone surrogate U+DC80 to
// U+DCFF, which valid UTF-8 never decodes to. Two different byte strings never give the same text,
// and text compares exactly as the bytes do.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace Platform {

QString DecodeServerBytes(QByteArrayView bytes);
// The bytes again; for text that holds no such byte, its UTF-8.
QByteArray EncodeServerBytes(QStringView text);
// Whether the text holds a byte that is no part of valid UTF-8.
bool HasRawServerBytes(QStringView text);
// For logs and messages: each such byte as "\xHH"; the rest as it is.
QString ShowServerText(QStringView text);

} // namespace Platform
