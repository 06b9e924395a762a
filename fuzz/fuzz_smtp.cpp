// The SMTP client's reading of server replies: a loopback server sends the input as everything it
// says, while the client greets, upgrades or logs in when the replies offer it, and sends one mail.
// The first byte of the input chooses whether STARTTLS and a login are asked for.
#include "FuzzCommon.h"

#include "SmtpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

int g_listener = -1;
int g_port = 0;

void Listen() {
    g_listener = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(g_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(g_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(g_listener, 4) != 0)
        abort();
    socklen_t length = sizeof address;
    getsockname(g_listener, reinterpret_cast<sockaddr*>(&address), &length);
    g_port = ntohs(address.sin_port);
}

// Sends the whole script, then reads whatever the client says until it closes.
void Serve(const QByteArray script) {
    const int peer = accept(g_listener, nullptr, nullptr);
    if (peer < 0)
        return;
    qsizetype sent = 0;
    while (sent < script.size()) {
        const ssize_t n = send(peer, script.constData() + sent, size_t(script.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    shutdown(peer, SHUT_WR);
    char buffer[4096];
    while (recv(peer, buffer, sizeof buffer, 0) > 0) {
    }
    close(peer);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    Listen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t options = fuzz::TakeByte(data, size);
    const QByteArray script(reinterpret_cast<const char*>(data), qsizetype(size));
    std::thread server(Serve, script);
    {
        TSmtpClient client;
        client.SetHost(QStringLiteral("127.0.0.1"));
        client.SetPort(g_port);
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
