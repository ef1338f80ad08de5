/*
 * Fetches a gateway's description, then every service document it names, one at a time, collecting
 * the texts into one survey. getProfileFromLocationURL resets the state and queues the first URL,
 * and UPnPWalk fetches whatever URL is at the front of the queue. didFinish records the document,
 * queues any service URLs found in it, and either fetches the next one or hands the collected text
 * to the delegate. The callbacks capture `this` and theConnection_ holds the fetch in flight; a
 * failure clears both the handle and the queue.
 */
#include "upnp/UPnP_Surveyor.h"

#include <utility>

#include "upnp/UPnPText.h"

namespace vantorel {

UPnP_Surveyor::UPnP_Surveyor(HttpClient& http, UPnPSurveyDelegate& delegate) : http_(http), delegate_(delegate) {}

UPnP_Surveyor::~UPnP_Surveyor() = default;

void UPnP_Surveyor::getProfileFromLocationURL(const std::string& location)
{
    // Starting over drops the queue, the found URLs and the text of any earlier survey.
    URLsToParse_.clear();
    foundURLs_.clear();
    profilesString_.clear();
    URLsToParse_.push_back(location);
    UPnPWalk();
}

void UPnP_Surveyor::UPnPWalk()
{
    // With an empty queue nothing is fetched and the delegate is never called.
    if (URLsToParse_.empty()) return;
    HttpRequest request;
    request.method = HttpMethod::Get;
    request.url = URLsToParse_.front();
    request.timeout = kFetchTimeout;
    // The buffer is also emptied on each new response, so only the body of the last response is
    // kept.
    receivedData_.clear();
    theConnection_ = http_.start(
        std::move(request),
        HttpCallbacks{
            .didReceiveResponse = [this](const HttpResponse&) { receivedData_.clear(); },
            .didReceiveData = [this](std::string_view data) { receivedData_.append(data); },
            .didFinishLoading = [this] { didFinish(); },
            .didFailWithError =
                [this](const std::string&) {
                    // Clearing the queue stops the walk; the text collected so far stays in
                    // profilesString_, but no report is sent.
                    theConnection_.reset();
                    URLsToParse_.clear();
                },
        });
}

void UPnP_Surveyor::didFinish()
{
    // The handle is released before a next fetch can be started in its place.
    theConnection_.reset();
    const std::string url = URLsToParse_.front();
    // The buffer is moved out, then cleared, because a moved-from string is not guaranteed to be
    // empty.
    const std::string text = std::move(receivedData_);
    receivedData_.clear();
    profilesString_ += url + "\n\n" + standardizeLineTerminationsAfterEndTags(text) + "\n\n\n";
    parseRouterDescription(text, urlHostAndPort(url).value_or(std::string()));
    // The fetched URL is popped only after parsing, so new URLs go behind the others still
    // waiting.
    URLsToParse_.pop_front();
    if (!URLsToParse_.empty()) {
        UPnPWalk();
        return;
    }
    // The queue is empty at this point, so the text holds every fetched document in the order they
    // were fetched.
    lastSurveyText_ = profilesString_;
    // The delegate may destroy the surveyor.
    delegate_.reviewDeviceSurvey(lastSurveyText_);
}

std::string UPnP_Surveyor::standardizeLineTerminationsAfterEndTags(const std::string& text)
{
    std::string out;
    // About one extra byte in eight is reserved for the CR LF pairs that get added.
    out.reserve(text.size() + text.size() / 8);
    std::size_t at = 0;
    while (at < text.size()) {
        // Text is copied up to each end tag's '>', then the CR and LF before the next '<' are
        // dropped and one CR LF is added. "<a>1</a>\n  <b>2</b>" becomes "<a>1</a>  \r\n<b>2</b>":
        // the blanks stay, only the line break moves.
        const std::size_t endTag = text.find("</", at);
        if (endTag == std::string::npos) break;
        const std::size_t close = text.find('>', endTag);
        if (close == std::string::npos) break;
        out.append(text, at, close + 1 - at);
        at = close + 1;
        const std::size_t nextTag = text.find('<', at);
        if (nextTag == std::string::npos) break;
        for (std::size_t i = at; i < nextTag; ++i)
            if (text[i] != '\r' && text[i] != '\n') out += text[i];
        out += "\r\n";
        at = nextTag;
    }
    // Whatever follows the last handled tag, or the point where a search failed, is copied as it
    // stands.
    out.append(text, at, std::string::npos);
    return out;
}

void UPnP_Surveyor::parseRouterDescription(const std::string& text, const std::string& defaultBaseURL)
{
    // A missing or empty URLBase falls back to the fetched URL's host, and trailing slashes are
    // then cut, so the join below adds exactly one.
    std::string base = valueForTag("urlbase", text).value_or(defaultBaseURL);
    if (base.empty()) base = defaultBaseURL;
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string_view rest = text;
    while (true) {
        const std::size_t open = findNoCase(rest, "<scpdurl>");
        if (open == std::string_view::npos) break;
        // The value is read from the open tag just found, so each pass takes the next entry.
        std::optional<std::string> value = valueForTag("scpdurl", rest.substr(open));
        if (!value) break;
        // Nine characters is the length of "<scpdurl>"; moving past it lets the next search find
        // the following entry.
        rest.remove_prefix(open + 9);
        std::string path = *value;
        if (path.starts_with('/')) path.erase(0, 1);
        const std::string url = findNoCase(path, "http") != std::string_view::npos ? path : base + "/" + path;
        URLsToParse_.push_back(url);
        foundURLs_ += url + "\n";
    }
}

}  // namespace vantorel
