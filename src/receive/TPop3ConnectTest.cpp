/*
 * Tries one connection with a copy of the account and keeps the outcome as text. AddLine feeds
 * both logs and OnLine, while the two protocol handlers write to the detail log only, sent lines
 * led by ">".
 */
#include "TPop3ConnectTest.h"

#include "UserInteraction.h"

TPop3ConnectTest::TPop3ConnectTest(const TPop3Config& account) : FAccount(account) {}

TPop3ConnectTest::~TPop3ConnectTest() {
    Disconnect();
}

void TPop3ConnectTest::AddLine(const QString& text) {
    FSummary.append(text);
    FDetail.append(text);
    if (OnLine)
        OnLine(text);
}

void TPop3ConnectTest::Run() {
    FClient = FAccount.CreatePop3([this](const QString& line) { FDetail.append(QStringLiteral(">") + line); },
                                  [this](const QString& line) { FDetail.append(line); });
    FClient->SetOnStatus([this](const QString& text) { AddLine(text); });
    IUserInteraction& ui = UserInteraction();
    ui.BeginWaitCursor();
    try {
        FClient->Connect();
        AddLine(QStringLiteral("接続に成功しました。"));
        const int count = FClient->CheckMessages();
        AddLine(QString::number(count) + QStringLiteral("通のメールがあります。"));
        FClient->Disconnect();
    } catch (const Exception& e) {
        AddLine(QStringLiteral("エラー：") + e.Message());
        AddLine(QStringLiteral("接続に失敗しました。"));
    }
    ui.EndWaitCursor();
    // Detached on success and failure alike, so a later Disconnect, even from the destructor, adds
    // no status lines and does not reach OnLine.
    FClient->SetOnStatus({});
}

void TPop3ConnectTest::Disconnect() {
    if (FClient)
        FClient->Disconnect();
}
