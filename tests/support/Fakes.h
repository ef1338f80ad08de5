/*
 * Declares the in-memory and recording fakes behind TestPlatform, which bundles one of each over a
 * VirtualRunLoop and a temporary folder and hands them out as a Platform. Most fakes keep what the
 * code under test sends in public fields. Their change, sleep or wake calls replay a platform
 * event through the handler the code installed. Dialogs answer from queues and speech reports
 * completion through the run loop, so tests queue replies before acting and run the loop to see
 * speech finish.
 */
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "support/FakeHttpClient.h"
#include "support/FakeInterfaceCounters.h"
#include "support/VirtualRunLoop.h"

namespace vantorel::test {

class MemoryPreferencesStore final : public PreferencesStore {
public:
    std::optional<pl::Value> object(std::string_view key) const override
    {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        // Returns a copy of the stored value.
        return it->second;
    }
    void set(std::string_view key, pl::Value value) override { values[std::string(key)] = std::move(value); }
    void remove(std::string_view key) override
    {
        // Removing a missing key does nothing.
        if (auto it = values.find(key); it != values.end()) values.erase(it);
    }
    pl::Dict values;
};

// Records every line; thread-safe like the real loggers.
class RecordingLogger final : public Logger {
public:
    void log(LogLevel level, std::string_view message) override
    {
        std::lock_guard lock(mutex);
        lines.emplace_back(level, std::string(message));
    }
    bool contains(std::string_view fragment) const
    {
        std::lock_guard lock(mutex);
        // Plain substring search across lines of every level.
        for (const auto& [level, line] : lines)
            if (line.find(fragment) != std::string::npos) return true;
        return false;
    }
    mutable std::mutex mutex;
    std::vector<std::pair<LogLevel, std::string>> lines;
};

// Answers alerts and panels from scripted queues and records every question. An alert with no
// scripted answer gets its unattended button, as the headless program would answer.
class ScriptedDialogs final : public Dialogs {
public:
    int runModalAlert(const AlertRequest& alert) override
    {
        // Recorded before the hook runs, so whileAsking can see this alert as alerts.back().
        alerts.push_back(alert);
        // A real modal alert runs the event loop until the user answers.
        if (whileAsking) whileAsking(alert);
        // Buttons count up from kAlertFirstButtonReturn, so an unattendedButton of 1 answers with
        // the second button.
        if (alertAnswers.empty()) return kAlertFirstButtonReturn + static_cast<int>(alert.unattendedButton);
        const int answer = alertAnswers.front();
        alertAnswers.pop_front();
        return answer;
    }
    std::optional<std::filesystem::path> runSavePanel(const FileRequest& request) override { return nextPath(request); }
    std::optional<std::filesystem::path> runOpenPanel(const FileRequest& request) override { return nextPath(request); }
    std::optional<std::filesystem::path> chooseFolder(const FileRequest& request) override { return nextPath(request); }

    std::deque<int> alertAnswers;
    std::function<void(const AlertRequest&)> whileAsking;
    std::deque<std::optional<std::filesystem::path>> pathAnswers;
    std::function<void(const FileRequest&)> whileChoosing;
    std::vector<AlertRequest> alerts;
    std::vector<FileRequest> fileRequests;

private:
    // The save, open and folder panels share one answer queue and one record, so answers must be
    // queued in the order the panels will be asked.
    std::optional<std::filesystem::path> nextPath(const FileRequest& request)
    {
        fileRequests.push_back(request);
        // A real panel runs the event loop until the user answers.
        if (whileChoosing) whileChoosing(request);
        // With no queued answer the panel returns no path; a queued nullopt gives the same result.
        if (pathAnswers.empty()) return std::nullopt;
        auto answer = pathAnswers.front();
        pathAnswers.pop_front();
        return answer;
    }
};

class FakeSystemInfo final : public SystemInfo {
public:
    std::string computerName() const override { return name; }
    unsigned activeProcessorCount() const override { return processors; }
    std::string operatingSystemVersion() const override { return version; }
    std::string name = "testhost";
    unsigned processors = 4;
    std::string version = "Linux 6.1";
};

class FakePowerEvents final : public PowerEvents {
public:
    void setHandlers(std::function<void(Date)> willSleep, std::function<void(Date)> didWake) override
    {
        sleepHandler = std::move(willSleep);
        wakeHandler = std::move(didWake);
    }
    void sleep(Date when)
    {
        if (sleepHandler) sleepHandler(when);
    }
    void wake(Date when)
    {
        if (wakeHandler) wakeHandler(when);
    }
    std::function<void(Date)> sleepHandler, wakeHandler;
};

class RecordingDesktop final : public Desktop {
public:
    bool openUrl(const std::string& url) override
    {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

// Speaks instantly: records each text and reports it finished on the next turn of the loop.
class RecordingSpeech final : public Speech {
public:
    // The run loop must outlive this fake; in TestPlatform, runLoop is declared earlier.
    explicit RecordingSpeech(RunLoop& runLoop) : runLoop_(runLoop) {}
    void speak(const std::string& text) override
    {
        spoken.push_back(text);
        speaking_ = true;
        // speaking_ stays true until the loop runs this closure, which captures this, so the fake
        // must outlive the posted work.
        runLoop_.post([this] {
            speaking_ = false;
            if (finished_) finished_();
        });
    }
    bool isSpeaking() const override { return speaking_; }
    void setFinishedHandler(std::function<void()> handler) override { finished_ = std::move(handler); }
    std::vector<std::string> spoken;

private:
    RunLoop& runLoop_;
    bool speaking_ = false;
    std::function<void()> finished_;
};

class RecordingNotifier final : public Notifier {
public:
    void post(const std::string& title, const std::string& text) override { posted.emplace_back(title, text); }
    // The handler is stored in a public field so a test can invoke activate directly.
    void setActivationHandler(std::function<void()> handler) override { activate = std::move(handler); }
    std::vector<std::pair<std::string, std::string>> posted;
    std::function<void()> activate;
};

// Reachability the test changes by hand.
class FakeReachability final : public Reachability {
public:
    explicit FakeReachability(std::string target) : target_(std::move(target)) {}
    const std::string& target() const override { return target_; }
    ReachabilityFlags flags() override { return current; }
    void setChangeHandler(std::function<void(const ReachabilityFlags&)> handler) override
    {
        handler_ = std::move(handler);
    }
    void change(ReachabilityFlags flags)
    {
        current = std::move(flags);
        // The handler receives the stored flags after current is updated.
        if (handler_) handler_(current);
    }
    ReachabilityFlags current;

private:
    std::string target_;
    std::function<void(const ReachabilityFlags&)> handler_;
};

// A desktop whose scheme the test changes by hand.
class FakeAppearance final : public Appearance {
public:
    ColorScheme colorScheme() const override { return scheme; }
    void setChangeHandler(std::function<void(ColorScheme)> handler) override { handler_ = std::move(handler); }
    void change(ColorScheme to)
    {
        // Stored before the handler runs, so colorScheme() inside the handler already returns the
        // new value.
        scheme = to;
        if (handler_) handler_(to);
    }
    ColorScheme scheme = ColorScheme::Dark;

private:
    std::function<void(ColorScheme)> handler_;
};

// A temporary folder removed with its contents when the test ends.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A complete platform of fakes over the virtual run loop, with its folders in a temporary folder.
struct TestPlatform {
    TestPlatform();
    VirtualRunLoop runLoop;
    MemoryPreferencesStore preferences;
    // Declared before files, whose constructor takes this folder's path.
    TemporaryFolder folder;
    Files files;
    ScriptedDialogs dialogs;
    FakeSystemInfo systemInfo;
    FakePowerEvents powerEvents;
    RecordingDesktop desktop;
    RecordingLogger log;
    FakeInterfaceCounters interfaceCounters;
    // Records requests and answers none until the test does.
    FakeHttpClient http;
    // Takes runLoop, which is declared and therefore constructed earlier.
    RecordingSpeech speech{runLoop};
    RecordingNotifier notifier;
    // The two reachability fakes differ only by target: the default route for internet and the
    // link-local address for Wi-Fi.
    FakeReachability internetReachability{Reachability::kDefaultRouteAddress};
    FakeReachability wifiReachability{Reachability::kLinkLocalAddress};
    FakeAppearance appearance;
    Platform platform()
    {
        // Builds a new Platform from these members on each call.
        return Platform{runLoop,           files, dialogs, systemInfo, powerEvents,          desktop,         log,
                        interfaceCounters, http,  speech,  notifier,   internetReachability, wifiReachability, appearance};
    }
};

}  // namespace vantorel::test
