#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// The texts of the alert server's requests, apart from sending them: the e-mail relay's request
// targets (which the alert controller queues and keeps across restarts), the request bodies, and
// the check of the configured base URL. Plain functions, no state.

// Each value is percent-escaped on its own as UTF-8 (everything but letters, digits and "-._~"),
// so a recipient or URL holding "&", "=", "?" or "#" stays one value and adds no parameter.
std::string escapeAlertValue(std::string_view value);

// --- The e-mail relay: path and query, to be joined to the server's base URL ---------------------
// Query keys come in this order; the test e-mail's query starts with "&" as the server knows it.

// "/tfsm.php?&r=" recipient.
std::string testEmailTarget(std::string_view recipient);
// "/ufsm.php?r=&u=&c=&t=&d=": a URL Monitor's outage. `URL` is sent as given (the caller drops
// its scheme first).
std::string failureEmailTarget(std::string_view recipient, std::string_view URL, std::string_view date,
                               std::string_view time, std::int64_t failures);
// "/srsm.php?": the outage's keys, then "&t2=&d2=&o=": a URL Monitor's outage ended.
std::string urlRestoreEmailTarget(std::string_view recipient, std::string_view URL, std::string_view date,
                                  std::string_view time, std::int64_t failures, std::string_view restoreDate,
                                  std::string_view restoreTime, std::string_view outageDuration);
// "/nrsm.php?r=&n=&c=&t=&d=&t2=&d2=&o=": an Internet connection outage ended.
std::string networkRestoreEmailTarget(std::string_view recipient, std::string_view computerName,
                                      std::string_view date, std::string_view time, std::int64_t failures,
                                      std::string_view restoreDate, std::string_view restoreTime,
                                      std::string_view outageDuration);
// Whether a queued target is one of the four e-mail requests above (a hand-edited or stale queue
// entry is not sent anywhere).
bool isEmailTarget(std::string_view target);

// --- Bodies of the POST requests ----------------------------------------------------------------
// The push key request, with a number from 0 to 999.
std::string pushKeyRequestBody(int randomNumber);
// "email=" the account's address, escaped.
std::string registeredDevicesRequestBody(std::string_view accountEmail);
// "rrpt=&rmak=&rmod=&addr=&": report text, make, model, the user's address, each escaped.
std::string routerProfileReportBody(std::string_view report, std::string_view make, std::string_view model,
                                    std::string_view userEmail);

// --- The base URL ----------------------------------------------------------------------------------

// A usable base URL: "http" or "https", a host with an optional port, and an optional path that
// request paths are joined to; no user name, query or fragment.
struct AlertServerBase {
    std::string url;  // without a trailing "/"; request paths begin with "/"
};

struct AlertServerBaseResult {
    std::optional<AlertServerBase> base;
    std::string error;  // when there is no base: why, in one line
};

AlertServerBaseResult parseAlertServerURL(std::string_view text);

}  // namespace vantorel
