#pragma once
// A server on loopback that says the fuzz input: for the targets that drive a network client.
#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace fuzz {

class TScriptServer {
public:
    // Listens on a free loopback port for the whole run.
    TScriptServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 4) != 0)
            abort();
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    int Port() const { return port_; }

    // On a thread of its own: takes one connection, sends the whole script, then reads whatever the
    // client says until it closes. The caller joins the thread after its client is done.
    std::thread Serve(const QByteArray& script) const {
        return std::thread([listener = listener_, script] {
            const int peer = accept(listener, nullptr, nullptr);
            if (peer < 0)
                return;
            qsizetype sent = 0;
            while (sent < script.size()) {
                const ssize_t n =
                    send(peer, script.constData() + sent, size_t(script.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
            shutdown(peer, SHUT_WR);
            char buffer[4096];
            while (recv(peer, buffer, sizeof buffer, 0) > 0) {
            }
            close(peer);
        });
    }

private:
    int listener_ = -1;
    int port_ = 0;
};

// The one server of the run, made on first use.
inline const TScriptServer& ScriptServer() {
    static const TScriptServer server;
    return server;
}

} // namespace fuzz
