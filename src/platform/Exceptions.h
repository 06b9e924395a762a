#pragma once
// The failure classes the engine raises. Each carries the message shown to the user.
#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(const QString& message, int helpContext = 0)
        : message_(message), utf8_(message.toUtf8()), helpContext_(helpContext) {}
    const QString& Message() const noexcept { return message_; }
    int HelpContext() const noexcept { return helpContext_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
    int helpContext_;
};

#define KELTRA_EXCEPTION_CLASS(Name, Base)                                                                   \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
    }

KELTRA_EXCEPTION_CLASS(EConvertError, Exception);
KELTRA_EXCEPTION_CLASS(EInOutError, Exception);
KELTRA_EXCEPTION_CLASS(EArgumentException, Exception);
// A mail larger than any mail may be: the run skips it and goes on.
KELTRA_EXCEPTION_CLASS(EMailTooLargeError, EInOutError);
// Memory ran out for one piece of work; what holds it was let go.
KELTRA_EXCEPTION_CLASS(EOutOfMemory, Exception);
KELTRA_EXCEPTION_CLASS(EIniFileException, Exception);
// A list index outside the list.
KELTRA_EXCEPTION_CLASS(EStringListError, Exception);
// A regular expression that does not compile.
KELTRA_EXCEPTION_CLASS(ERegularExpressionError, Exception);
// A code page there is no conversion for.
KELTRA_EXCEPTION_CLASS(EEncodingError, Exception);
