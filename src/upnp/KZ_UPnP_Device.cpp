/*
 * Polls a UPnP gateway for traffic counters and turns them into per-second and per-interval rates.
 * Each poll starts in requestCurrentStats, which sends either the per-direction counter commands
 * (mode 1: an in request, then an out request) or one combined request (mode 2). The reply ends in
 * connectionDidFinishLoading or connectionDidFailWithError, which parse it, set the status string
 * and schedule the next poll through prepareForNextStatPollWithDelay. Until nonzero traffic
 * arrives, the mode switches after kPollsPerMode polls and polling stops after kMaxModeTrials
 * switches; after kFailuresBeforeForgetting consecutive failures the device asks its owner to
 * forget it.
 */
#include "upnp/KZ_UPnP_Device.h"

#include <cmath>
#include <utility>

#include "base/MainThreadCheck.h"
#include "traffic/SpeedUnits.h"
#include "upnp/UPnPText.h"

namespace vantorel {

KZ_UPnP_Device::KZ_UPnP_Device(UPnPDeviceOwner& owner, HttpClient& http, RunLoop& runLoop, double sampleInterval,
                               std::int64_t trackingScheme)
    : routerTrackingScheme(trackingScheme), sampleIntervalInSeconds(sampleInterval), owner_(owner), http_(http),
      runLoop_(runLoop)
{
}

KZ_UPnP_Device::~KZ_UPnP_Device() = default;

void KZ_UPnP_Device::setUserVisibleStatusString(std::string status)
{
    // An unchanged status does not notify the owner.
    if (status == userVisibleStatusString_) return;
    userVisibleStatusString_ = std::move(status);
    owner_.deviceStatusChanged(*this);
}

void KZ_UPnP_Device::setSampleInterval(double seconds)
{
    // Only fills an interval still at zero; a nonzero interval from the constructor is never
    // replaced.
    if (sampleIntervalInSeconds == 0.0) sampleIntervalInSeconds = seconds;
}

void KZ_UPnP_Device::revertToDefaultProfile()
{
    profile = UPnPRequestProfile();
    // The name falls back to the address when no model is known.
    name = model.empty() ? ipPort : model;
}

void KZ_UPnP_Device::cancelActivity()
{
    requestConnection_.reset();
    requestTimer_.reset();
    statsRequestsUnderway = false;
}

void KZ_UPnP_Device::requestCurrentStats()
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    // Checked first, and the return follows at once because no member may be touched once the
    // owner has destroyed this device.
    if (consecutiveRequestFailures >= kFailuresBeforeForgetting) {
        cancelActivity();
        // The manager destroys this device inside the call.
        owner_.deviceForgetRequest(ipPort);
        return;
    }
    // A mode-1 pair still underway is not restarted.
    if (statsRequestsUnderway) return;
    // Each poll before the first nonzero reading counts toward switching mode, shown e.g. as
    // "Mode: 1 Poll: 3".
    if (!anyNonZeroTrafficDataEverReceived) {
        ++currentStatModePollingAttempts;
        setUserVisibleStatusString("🚫 Mode: " + std::to_string(upnpPollingMode) +
                                   " Poll: " + std::to_string(currentStatModePollingAttempts));
        reload();
    }
    // A fresh mode-1 poll always starts with the in request.
    if (upnpPollingMode == 1) {
        statsRequestType = 1;
        getStats();
    } else {
        pollCommonLinkProperties();
    }
}

void KZ_UPnP_Device::getStats()
{
    // With no control URL or an unexpected request type nothing is sent and a retry is scheduled
    // after kRetryDelay.
    if (WANControlURL.empty() || (statsRequestType != 1 && statsRequestType != 2)) {
        prepareForNextStatPollWithDelay(kRetryDelay);
        return;
    }
    const std::string& command = statsRequestType == 1 ? profile.UPnPDataInCommand : profile.UPnPDataOutCommand;
    const HttpRequest request = standardCounterRequest(profile, ipPort, WANControlURL, command);
    // Only the first request of each method is kept for debugging.
    if (!soapDebuggingRequestURLMethod1) {
        soapDebuggingRequestURLMethod1 = request.url;
        soapDebuggingBodyMethod1 = request.body;
    }
    startTransfer(request);
    statsRequestsUnderway = true;
    // 1 marks a request sent; connectionDidFinishLoading sets 2 once an answer arrives.
    upnpDebuggingDeviceEverRespondedToStatRequestOnMethod1 = 1;
}

void KZ_UPnP_Device::pollCommonLinkProperties()
{
    const HttpRequest request = addonInfosRequest(ipPort);
    if (!soapDebuggingRequestURLMethod2) {
        soapDebuggingRequestURLMethod2 = request.url;
        soapDebuggingBodyMethod2 = request.body;
    }
    startTransfer(request);
    upnpDebuggingDeviceEverRespondedToStatRequestOnMethod2 = 1;
}

void KZ_UPnP_Device::startTransfer(const HttpRequest& request)
{
    // Each response also empties the buffer, so only the last response's body is parsed.
    receivedDescriptionData_.clear();
    requestConnection_ = http_.start(
        request, HttpCallbacks{
                     .didReceiveResponse = [this](const HttpResponse&) { receivedDescriptionData_.clear(); },
                     .didReceiveData = [this](std::string_view data) { receivedDescriptionData_.append(data); },
                     .didFinishLoading = [this] { connectionDidFinishLoading(); },
                     .didFailWithError = [this](const std::string&) { connectionDidFailWithError(); },
                 });
}

void KZ_UPnP_Device::connectionDidFinishLoading()
{
    const bool method1 = upnpPollingMode == 1;
    (method1 ? upnpDebuggingDeviceEverRespondedToStatRequestOnMethod1
             : upnpDebuggingDeviceEverRespondedToStatRequestOnMethod2) = 2;
    const std::string text = std::move(receivedDescriptionData_);
    receivedDescriptionData_.clear();
    consecutiveRequestFailures = 0;
    requestConnection_.reset();
    double delay = sampleIntervalInSeconds;

    auto& capture = method1 ? soapDebuggingUpnpResponseMethod1 : soapDebuggingUpnpResponseMethod2;
    if (!capture) capture = text;
    anyResponseEverReceived = true;

    if (method1)
        parseIndependentlyPolledUPnPStatsResponse(text);
    else
        parseCommonLinkPropertiesUPnPStatsResponse(text);

    // A reply without a nonzero sample keeps polling at the interval without marking support. The
    // first reading of a counter always lands here: with previous 0 and total 5000, previous
    // becomes 5000 and the delta is 0.
    if (bytesInLastSample < 1 && bytesOutLastSample < 1) {
        prepareForNextStatPollWithDelay(delay);
        return;
    }
    UPnP_CommandSupportFound = true;
    anyNonZeroTrafficDataEverReceived = true;
    setUserVisibleStatusString("✅ In: " + speedString(static_cast<double>(bytesInPerSecond)) +
                               "  Out: " + speedString(static_cast<double>(bytesOutPerSecond)));
    reload();
    // An in answer (type 1) switches to type 2 with delay 0, so the out request goes at once; an
    // out answer switches back to 1 and waits the full interval.
    if (method1) {
        // The out request follows each in answer at once; the pair repeats every interval.
        if (statsRequestType != 2) {
            statsRequestType = 2;
            delay = 0.0;
        } else {
            statsRequestType = 1;
        }
    }
    prepareForNextStatPollWithDelay(delay);
}

void KZ_UPnP_Device::connectionDidFailWithError()
{
    requestConnection_.reset();
    receivedDescriptionData_.clear();
    // Capped at the forgetting threshold, which requestCurrentStats compares with `>=`.
    if (consecutiveRequestFailures < kFailuresBeforeForgetting) ++consecutiveRequestFailures;
    // Zeros until the next answer, whose delta is then 0.
    bytesInLastSampleNormalizedToTestInterval = 0;
    bytesOutLastSampleNormalizedToTestInterval = 0;
    lastBytesReceived = 0;
    lastBytesSent = 0;
    statsRequestsUnderway = false;
    // A failed pair starts again with its in request, so the next poll runs the failure count's
    // check (an out request on its own would retry without end).
    statsRequestType = 1;
    setUserVisibleStatusString("🚫 Request to device failed");
    reload();
    prepareForNextStatPollWithDelay(kRetryDelay);
}

KZ_UPnP_Device::Direction KZ_UPnP_Device::inDirection()
{
    // Direction holds this direction's fields by reference, so readTotal writes through it into
    // the device.
    return {lastBytesReceivedDate,
            profile.UPnPDataInParseCommand,
            bytesReceived,
            lastBytesReceived,
            bytesInLastSample,
            bytesInPerSecond,
            bytesInLastSampleNormalizedToTestInterval};
}

KZ_UPnP_Device::Direction KZ_UPnP_Device::outDirection()
{
    return {lastBytesSentDate,
            profile.UPnPDataOutParseCommand,
            bytesSent,
            lastBytesSent,
            bytesOutLastSample,
            bytesOutPerSecond,
            bytesOutLastSampleNormalizedToTestInterval};
}

void KZ_UPnP_Device::readTotal(const Direction& d, const std::string& text, bool fromUnroundedQuotient)
{
    const Date now = runLoop_.now();
    // The first reading has no earlier date and counts as one sample interval.
    double elapsed = d.lastDate ? now.timeIntervalSince(*d.lastDate) : sampleIntervalInSeconds;
    d.lastDate = now;
    // Two readings at the same instant would divide by zero; they count as one interval apart.
    if (!(elapsed > 0.0)) elapsed = sampleIntervalInSeconds > 0.0 ? sampleIntervalInSeconds : 1.0;

    const std::optional<std::string> value = valueForTagUntrimmed(d.element, text);
    // A reply without the tag leaves the totals and lastHeardFromDate unchanged, though the
    // direction's date has already moved on.
    if (!value) return;
    const std::int64_t total = leadingInteger(*value);
    d.total = total;
    // A counter that wrapped or a gateway that restarted gives no delta for this reading.
    if (d.previous == 0 || d.previous > total) d.previous = total;
    d.delta = total - d.previous;
    d.previous = total;
    // E.g. previous 1,000,000, total 1,250,000, 2.5 s elapsed, interval 2 s: delta 250,000,
    // 100,000 per second, normalized 200,000. Mode 2 normalizes from the unrounded quotient, mode
    // 1 from the truncated rate.
    const double quotient = static_cast<double>(d.delta) / elapsed;
    d.perSecond = static_cast<std::int64_t>(std::trunc(quotient));
    d.normalized = fromUnroundedQuotient
                       ? static_cast<std::int64_t>(std::trunc(quotient * sampleIntervalInSeconds))
                       : static_cast<std::int64_t>(std::trunc(static_cast<double>(d.perSecond) * sampleIntervalInSeconds));
    lastHeardFromDate = now;
}

void KZ_UPnP_Device::parseIndependentlyPolledUPnPStatsResponse(const std::string& text)
{
    readTotal(statsRequestType == 2 ? outDirection() : inDirection(), text, false);
}

void KZ_UPnP_Device::parseCommonLinkPropertiesUPnPStatsResponse(const std::string& text)
{
    // Both directions come from the one reply, each timed against its own last date.
    readTotal(inDirection(), text, true);
    readTotal(outDirection(), text, true);
}

void KZ_UPnP_Device::prepareForNextStatPollWithDelay(double delay)
{
    // Switching happens only before any nonzero data; e.g. mode 1 after kPollsPerMode attempts
    // moves to mode 2 with the retry delay.
    if (!anyNonZeroTrafficDataEverReceived && currentStatModePollingAttempts >= kPollsPerMode) {
        currentStatModePollingAttempts = 0;
        if (upnpPollingMode == 1) {
            upnpPollingMode = 2;
            setUserVisibleStatusString("🚫 1: No stats, trying mode 2");
        } else {
            upnpPollingMode = 1;
            setUserVisibleStatusString("🚫 2: No stats, trying mode 1");
        }
        reload();
        delay = kRetryDelay;
        if (modeTrials < kMaxModeTrials) ++modeTrials;
    }
    // Once the trials run out no timer is scheduled and polling stops.
    if (modeTrials >= kMaxModeTrials) {
        setUserVisibleStatusString("🚫 No UPnP monitoring support found");
        reload();
        requestTimer_.reset();
        return;
    }
    // The out half of a mode-1 pair calls getStats directly, bypassing requestCurrentStats and its
    // failure check, with the underway flag still set.
    if (upnpPollingMode == 1 && statsRequestType == 2) {
        requestTimer_ = runLoop_.scheduleTimer(delay, false, [this] { getStats(); });
        return;
    }
    // The flag is cleared only before a fresh poll, so requestCurrentStats accepts it.
    if (upnpPollingMode == 2 || statsRequestType == 1) statsRequestsUnderway = false;
    requestTimer_ = runLoop_.scheduleTimer(delay, false, [this] { requestCurrentStats(); });
}

}  // namespace vantorel
