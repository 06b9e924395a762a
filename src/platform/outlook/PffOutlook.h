#pragma once
// Outlook over its data files (.pst, .ost), read-only through libpff. The profile is a list of
// locations, each a data file or a folder whose data files are taken in name order. Starting the
// application opens every file as one top-level store, named by the store's display name; quitting
// closes them, and objects obtained before then raise EOleSysError afterwards.
#include "OutlookApi.h"

#include <QStringList>

namespace OutlookApi::Pff {

class TPffApplication;

class TPffServer : public Server {
public:
    // The locations of the profile: KELTRA_OUTLOOK_DATA when set (several separated by ":"), else
    // the folder "Orbanis/Keltra/Outlook" in the user's data folder ($XDG_DATA_HOME).
    TPffServer();
    explicit TPffServer(const QStringList& locations);
    ~TPffServer() override;

    std::shared_ptr<Application> GetActiveObject() override;
    std::shared_ptr<Application> CreateObject() override;

    static QStringList DefaultLocations();
    const QStringList& Locations() const { return locations_; }

private:
    QStringList locations_;
    // Held while it runs, as a running program outlives the references to it.
    std::shared_ptr<TPffApplication> running_;
};

} // namespace OutlookApi::Pff
