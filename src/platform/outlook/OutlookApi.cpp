#include "OutlookApi.h"

#include "PffOutlook.h"

namespace OutlookApi {

namespace {

std::shared_ptr<Server>& Installed() {
    static std::shared_ptr<Server> server;
    return server;
}

Server& ServerFor(const QString& className) {
    if (className.compare(QStringLiteral("Outlook.Application"), Qt::CaseInsensitive) != 0)
        throw EOleSysError(QStringLiteral("クラス文字列が無効です: %1").arg(className));
    return *CurrentServer();
}

} // namespace

std::shared_ptr<Server> SetServer(std::shared_ptr<Server> server) {
    std::shared_ptr<Server> previous = CurrentServer();
    Installed() = std::move(server);
    return previous;
}

std::shared_ptr<Server> CurrentServer() {
    if (!Installed())
        Installed() = std::make_shared<Pff::TPffServer>();
    return Installed();
}

std::shared_ptr<Application> GetActiveOleObject(const QString& className) {
    return ServerFor(className).GetActiveObject();
}

std::shared_ptr<Application> CreateOleObject(const QString& className) {
    return ServerFor(className).CreateObject();
}

} // namespace OutlookApi
