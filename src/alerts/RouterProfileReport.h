#pragma once

#include <memory>
#include <string>

#include "alerts/AlertServerClient.h"
#include "platform/Dialogs.h"

namespace vantorel {

// How sending a router profile report ended, as the user is told: sent, with the support address
// to follow up at, or not sent, with the address to mail the report to by hand.
AlertRequest routerProfileReportAlert(const AlertServerReply& reply, const std::string& supportAddress);

// Sends a router profile report to the alert server, once, and shows routerProfileReportAlert when
// it ends. Asynchronous: the alert comes on a later main-thread turn, also when no server is
// configured. Destroying the returned request cancels it, and no alert follows.
// Main thread; `dialogs` must outlive the request.
std::unique_ptr<AlertServerRequest> sendRouterProfileReportAndTell(AlertServerClient& alertServer, Dialogs& dialogs,
                                                                   const std::string& supportAddress,
                                                                   const std::string& report, const std::string& make,
                                                                   const std::string& model,
                                                                   const std::string& userEmail);

}  // namespace vantorel
