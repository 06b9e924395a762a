#pragma once
// Turns the protocol traffic of a send into short lines for the status label and the send log: one
// line per change of direction, client lines after "> ", the mail itself as ".".
#include "TSendMailer.h"

#include <QString>

namespace sender {

// Shows and records one line.
class TSendMailLogger {
public:
    virtual void Log(const QString& text) = 0;

protected:
    ~TSendMailLogger() = default;
};

class TFormSendMailEvent : public TIdSMTPStatusEvent {
public:
    explicit TFormSendMailEvent(TSendMailLogger& logger) : FLogger(logger) {}

    void Sent(TSendMailer* sender, const QString& time, const QString& data) override;
    void Received(TSendMailer* sender, const QString& time, const QString& data) override;

    // The protocol log's text with its line breaks restored and blanks trimmed at both ends.
    static QString Unescape(const QString& text);

private:
    enum class Direction { None, Received, Sent };
    TSendMailLogger& FLogger;
    Direction FLastDirection = Direction::None;
    QString FLastSentLine;
};

} // namespace sender
