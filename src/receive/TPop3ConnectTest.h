#pragma once
// The connection test of a POP3 account: connect and log in, count the messages, disconnect, and
// keep two logs of it: the summary lines and the detail lines (the conversation as well).
#include "TPop3Config.h"

#include <QStringList>

#include <functional>
#include <memory>

class TPop3ConnectTest {
public:
    explicit TPop3ConnectTest(const TPop3Config& account);
    ~TPop3ConnectTest();

    // Told of every summary line as it is added.
    std::function<void(const QString&)> OnLine;

    // Runs once on the calling thread; a failure becomes the lines "エラー：<message>" and
    // "接続に失敗しました。". The connection of a failed test stays open until Disconnect.
    void Run();
    void Disconnect();

    const QStringList& SummaryLines() const { return FSummary; }
    const QStringList& DetailLines() const { return FDetail; }

private:
    void AddLine(const QString& text);

    TPop3Config FAccount;
    std::unique_ptr<TPop3Client> FClient;
    QStringList FSummary;
    QStringList FDetail;
};
