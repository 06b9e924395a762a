#include "TFormSendMailEvent.h"

#include "StringList.h"

namespace sender {

QString TFormSendMailEvent::Unescape(const QString& text) {
    QString s = text;
    s.replace(QLatin1String("<CR><LF>"), QLatin1String("\r\n"));
    s = Platform::TrimBlank(s);
    s.replace(QLatin1String("<EOL>"), QLatin1String("\r\n"));
    return Platform::TrimBlank(s);
}

void TFormSendMailEvent::Sent(TSendMailer*, const QString&, const QString& data) {
    if (FLastDirection == Direction::Sent)
        return;
    FLastDirection = Direction::Sent;
    // The first data after DATA is the mail itself. The password of a login reaches here already
    // masked by the client, which knows what it sends.
    const QString line = FLastSentLine.compare(QLatin1String("DATA"), Qt::CaseInsensitive) == 0
                             ? QStringLiteral(".")
                             : Unescape(data);
    FLogger.Log(QStringLiteral("> ") + line);
    FLastSentLine = line;
}

void TFormSendMailEvent::Received(TSendMailer*, const QString&, const QString& data) {
    if (FLastDirection == Direction::Received)
        return;
    FLastDirection = Direction::Received;
    FLogger.Log(Unescape(data));
}

} // namespace sender
