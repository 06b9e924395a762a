// The POP3 client's reading of server replies: a loopback server sends the input as everything it
// says, while the client logs in, asks for the count, the UIDL listing, one message and a deletion.
#include "FuzzCommon.h"
#include "FuzzScriptServer.h"

#include "Pop3Client.h"
#include "TMailReceiver.h"

#include <QBuffer>

KELTRA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray script(reinterpret_cast<const char*>(data), qsizetype(size));
    std::thread server = fuzz::ScriptServer().Serve(script);
    {
        TPop3Client client;
        client.SetHost(QStringLiteral("127.0.0.1"));
        client.SetPort(fuzz::ScriptServer().Port());
        client.SetUsername(QStringLiteral("taro"));
        client.SetPassword(QStringLiteral("secret"));
        client.SetAutoLogin(true);
        client.SetConnectTimeout(2000);
        client.SetReadTimeout(2000);
        client.SetMaxLineLength(4096);
        client.SetMaxMessageSize(1 << 20);
        try {
            client.Connect();
            client.CheckMessages();
            QStringList lines;
            if (client.UidlAll(lines))
                ParseUidlList(lines);
            QBuffer message;
            message.open(QIODevice::WriteOnly);
            client.Retrieve(1, message);
            client.Delete(1);
        } catch (const Exception&) {
        }
        client.Disconnect();
    }
    server.join();
    return 0;
}
