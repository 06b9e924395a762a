// The send log's lines made from the protocol traffic.
#include "TFormSendMailEvent.h"

#include <gtest/gtest.h>

using namespace sender;

namespace {

// Keeps the logged lines in order, so a test can compare the whole log at once.
struct TLines : TSendMailLogger {
    void Log(const QString& text) override { lines << text; }
    QStringList lines;
};

TEST(SendMailEventTest, OneLinePerChangeOfDirectionWithTheMailAsADot) {
    TLines log;
    TFormSendMailEvent e(log);
    // The text is escaped first because the handler is given line breaks as markers. The sender is
    // null, so the handler must not use it here.
    auto sent = [&](const QString& raw) { e.Sent(nullptr, "", TSendMailerIndy10::EscapeLineBreaks(raw)); };
    auto received = [&](const QString& raw) {
        e.Received(nullptr, "", TSendMailerIndy10::EscapeLineBreaks(raw));
    };
    received("220 ready\r\n");
    sent("EHLO host\r\n");
    received("250-server\r\n250-AUTH LOGIN\r\n250 STARTTLS\r\n");
    // The direction hasn't changed since the line before, so this piece adds nothing to the log.
    received("a second piece of the same reply\r\n");
    sent("AUTH LOGIN\r\n");
    received("334 VXNlcm5hbWU6\r\n");
    sent("dGFybw==\r\n");
    received("334 UGFzc3dvcmQ6\r\n");
    sent("********\r\n");
    received("235 ok\r\n");
    sent("DATA\r\n");
    received("354 go\r\n");
    // After DATA and its 354 reply, what is sent is the mail. It is logged as "> ." and its next
    // piece not at all, which keeps the content out of the log.
    sent("Subject: x\r\n\r\nbody\r\n.\r\n");
    sent("more of the mail\r\n");
    received("250 queued\r\n");
    sent("QUIT\r\n");
    EXPECT_EQ(log.lines,
              QStringList({"220 ready", "> EHLO host", "250-server\r\n250-AUTH LOGIN\r\n250 STARTTLS",
                           "> AUTH LOGIN", "334 VXNlcm5hbWU6", "> dGFybw==", "334 UGFzc3dvcmQ6", "> ********",
                           "235 ok", "> DATA", "354 go", "> .", "250 queued", "> QUIT"}));
}

TEST(SendMailEventTest, Unescape) {
    // Both spellings of a line break become CR LF, then blanks and breaks at the ends are trimmed.
    EXPECT_EQ(TFormSendMailEvent::Unescape("  a<CR><LF>b<EOL>c<EOL>  "), "a\r\nb\r\nc");
    EXPECT_EQ(TFormSendMailEvent::Unescape("x<CR>y<LF>z"), "x<CR>y<LF>z");
    EXPECT_EQ(TSendMailerIndy10::EscapeLineBreaks("a\r\nb\rc\nd"), "a<EOL>b<CR>c<LF>d");
}

} // namespace
