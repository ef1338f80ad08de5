/*
 * Builds shared fixture data for the session file and export tests: four result samples (HTTP
 * success, HTTP failure, ping success and ping failure), a configuration, and a session save that
 * ties them together. sessionSave keeps the address of the samples array it is given, so the
 * caller must keep that array alive for as long as the save is used.
 */
#pragma once

#include "plist/Value.h"
#include "urlmonitor/URLMonitorConfig.h"
#include "urlmonitor/URLMonitorSessionFile.h"

namespace vantorel::test {

// One sample of each kind, as a running monitor makes them.
inline pl::Array sessionSamples()
{
    // Most values are strings, as a running monitor writes them; the dates are plain numbers. In
    // the success sample the header arrives 0.5 s after the request and the data 6 s after that,
    // and 1500000 bytes over 6 s gives the 250000 bytes per second that it records. The failure
    // samples carry no header date or size.
    return pl::Array{
        pl::Dict{{"URL", "http://shop.test/"},
                 {"uniqueURL", "http://shop.test/?uniqifyingToken=abcdefghij0123456789"},
                 {"HeaderStatusCode", "200"},
                 {"requestStartDate", 800000000.25},
                 {"headerEndDate", 800000000.75},
                 {"dataEndDate", 800000006.75},
                 {"dataSize", "1500000"},
                 {"bytesPerSecond", "250000.000"},
                 {"testProtocolType", "http"}},
        pl::Dict{{"URL", "http://shop.test/"},
                 {"HeaderStatusCode", "503"},
                 {"requestStartDate", 800000030.0},
                 {"dataEndDate", 800000060.0},
                 {"urlFailure", "YES"},
                 {"networkUp", "1"},
                 {"error", "The request timed out."},
                 {"testProtocolType", "http"}},
        pl::Dict{{"URL", "192.168.1.1"},
                 {"secondaryURLResponded", "1"},
                 {"requestStartDate", 800000090.0},
                 {"dataEndDate", 800000090.0125},
                 {"testProtocolType", "ping"}},
        pl::Dict{{"URL", "192.168.1.1"},
                 {"requestStartDate", 800000100.0},
                 {"urlFailure", "YES"},
                 {"networkUp", "0"},
                 {"failureMessage", "Ping timed out"},
                 {"testProtocolType", "ping"}},
    };
}

inline URLMonitorConfig sessionConfig()
{
    URLMonitorConfig config;
    config.primaryURL = "http://shop.test/";
    config.secondaryURL = "http://isp.test/";
    config.serverOutageAnnouncement = "Shop down";
    config.emailAlertTargets = {"ops@shop.test"};
    config.windowFrame = {10, 20, 640, 480};
    return config;
}

inline URLMonitorSessionSave sessionSave(const pl::Array& samples)
{
    URLMonitorSessionSave save;
    // The configuration goes into the save as a dictionary, not as the struct.
    save.configuration = monitorConfigToDict(sessionConfig());
    save.sessionWasActiveWhenLastSaved = true;
    // Only a pointer is stored, so the argument must outlive the returned save.
    save.testResults = &samples;
    save.activityLogText = "Activity, newest first\n";
    save.websiteOutageLogText = "May 09 6:13:20 AM  Device Outage Log Started\n";
    // This matches the slowest sample: the HTTP success, from request to data end, is 800000006.75
    // - 800000000.25 = 6.5 s.
    save.longestResponseTime = 6.5;
    save.graphYTimeSeconds = 8.45;
    // This is the same as the bytesPerSecond recorded in the success sample.
    save.peakRequestBytesPerSecond = 250000;
    return save;
}

}  // namespace vantorel::test
