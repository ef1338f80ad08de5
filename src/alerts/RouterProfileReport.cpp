/*
 * Turns the alert server's reply to a router profile report into a dialog telling the user whether
 * it was sent. sendRouterProfileReportAndTell passes the report on and shows that dialog from the
 * completion.
 */
#include "alerts/RouterProfileReport.h"

namespace vantorel {

AlertRequest routerProfileReportAlert(const AlertServerReply& reply, const std::string& supportAddress)
{
    AlertRequest alert;
    // Both outcomes name the support address, either as the place to follow up or as the place to
    // mail the report by hand.
    if (reply.succeeded) {
        alert.messageText = "Sent successfully!";
        alert.informativeText = "Router profile sent, you can follow up via email at " + supportAddress;
    } else {
        alert.messageText = "Error: Not Sent";
        alert.informativeText =
            "There was a problem sending the router profile.  You can also copy & paste it and email it to: " +
            supportAddress;
    }
    return alert;
}

std::unique_ptr<AlertServerRequest> sendRouterProfileReportAndTell(AlertServerClient& alertServer, Dialogs& dialogs,
                                                                   const std::string& supportAddress,
                                                                   const std::string& report, const std::string& make,
                                                                   const std::string& model,
                                                                   const std::string& userEmail)
{
    return alertServer.sendRouterProfileReport(
        report, make, model, userEmail, [&dialogs, supportAddress](const AlertServerReply& reply) {
            dialogs.runModalAlert(routerProfileReportAlert(reply, supportAddress));
        });
}

}  // namespace vantorel
