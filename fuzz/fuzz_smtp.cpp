// The SMTP client's reading of server replies: a loopback server sends the input as everything it
// says, while the client greets, upgrades or logs in when the replies offer it, and sends one mail.
// The first byte of the input chooses whether STARTTLS and a login are asked for.
#include "FuzzCommon.h"
#include "FuzzScriptServer.h"

#include "SmtpClient.h"

KELTRA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t options = fuzz::TakeByte(data, size);
    const QByteArray script(reinterpret_cast<const char*>(data), qsizetype(size));
    std::thread server = fuzz::ScriptServer().Serve(script);
    {
        TSmtpClient client;
        client.SetHost(QStringLiteral("127.0.0.1"));
        client.SetPort(fuzz::ScriptServer().Port());
        client.SetConnectTimeout(2000);
        client.SetReadTimeout(2000);
        client.SetUseStartTls(options & 1);
        if (options & 2) {
            client.SetUsername(QStringLiteral("taro"));
            client.SetPassword(QStringLiteral("secret"));
        }
        qsizetype logged = 0;
        client.SetOnSent([&](const QString& text) { logged += text.size(); });
        client.SetOnReceived([&](const QString& text) { logged += text.size(); });
        try {
            client.Connect();
            client.Send("from@example.jp", {"to@example.jp", "cc@example.jp"},
                        "Subject: x\r\n\r\n.line\r\nbody\r\n");
        } catch (const Exception&) {
        }
        client.Disconnect();
    }
    server.join();
    return 0;
}
