#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/HttpClient.h"

namespace vantorel {

// Told when a survey walk has fetched every document.
class UPnPSurveyDelegate {
public:
    virtual ~UPnPSurveyDelegate() = default;
    virtual void reviewDeviceSurvey(const std::string& surveyText) = 0;
};

// Walks a gateway's description and every service document it names, one fetch at a time, and
// hands the collected texts to its delegate. A failed fetch ends the walk without a report.
class UPnP_Surveyor {
public:
    static constexpr double kFetchTimeout = 30.0;

    UPnP_Surveyor(HttpClient& http, UPnPSurveyDelegate& delegate);
    ~UPnP_Surveyor();
    UPnP_Surveyor(const UPnP_Surveyor&) = delete;
    UPnP_Surveyor& operator=(const UPnP_Surveyor&) = delete;

    void getProfileFromLocationURL(const std::string& location);
    bool walking() const { return theConnection_ != nullptr; }

    // Each element's end starts a new line: the line breaks between an end tag and the next tag
    // are replaced by one CR LF before that tag.
    static std::string standardizeLineTerminationsAfterEndTags(const std::string& text);
    // Adds the service documents a description names to the list (relative ones joined to its
    // base: "URLBase", else the fetched URL's scheme, host and port).
    void parseRouterDescription(const std::string& text, const std::string& defaultBaseURL);

    const std::deque<std::string>& URLsToParse() const { return URLsToParse_; }
    const std::string& foundURLs() const { return foundURLs_; }
    const std::string& profilesString() const { return profilesString_; }
    const std::string& lastSurveyText() const { return lastSurveyText_; }

private:
    void UPnPWalk();
    void didFinish();

    HttpClient& http_;
    UPnPSurveyDelegate& delegate_;
    std::deque<std::string> URLsToParse_;
    std::string receivedData_;
    std::unique_ptr<HttpRequestHandle> theConnection_;
    std::string foundURLs_;
    std::string profilesString_;
    std::string lastSurveyText_;
};

}  // namespace vantorel
