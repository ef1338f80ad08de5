#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Date.h"
#include "base/ObserverList.h"
#include "base/TaskQueue.h"
#include "platform/InterfaceCounters.h"
#include "platform/Platform.h"
#include "plist/Value.h"
#include "traffic/HistoryGraphModel.h"
#include "traffic/HistoryStorage.h"
#include "traffic/InterfaceEntry.h"
#include "traffic/RealtimeWindow.h"
#include "traffic/RouterSampler.h"
#include "traffic/StatusMenuModel.h"
#include "traffic/TrafficObserver.h"
#include "traffic/TrafficParameters.h"

namespace vantorel {

// What the monitor asks of the controller and the windows. Every call comes on the main thread.
class TrafficMonitorDelegate {
public:
    virtual ~TrafficMonitorDelegate() = default;
    // The displayed interface's speeds for the status item (only while the item is shown).
    virtual void drawSpeedInStatusItemWithFirstString(std::string_view firstString, std::string_view secondString)
    {
        (void)firstString;
        (void)secondString;
    }
    virtual void markHistoryGraphNeedsDisplay() {}
    virtual void markRealtimeGraphNeedsDisplay() {}
    // The history-length tag in force (the pop-up's selection), -1 when none.
    virtual std::int64_t selectedHistoryLengthTag() { return -1; }
    // Applies a history length (computes the capacity, then calls cutSampleBuffersToCapacity).
    virtual void set_maxHistoryGraphSamplesFromMenuTag(std::int64_t tag) { (void)tag; }
    virtual void beep() {}
};

// Interface sampling, the interface entries and their history buffers, the status menu's
// interface items, and the model the history graph draws from. Owned by the application
// controller; everything runs on the main thread (the history graph's peak scans run on a worker
// pool while the main thread waits).
class TrafficMonitor {
public:
    using InterfaceTable = vantorel::InterfaceTable;

    TrafficMonitor(Platform& platform, InterfaceCounters& counters, TrafficParameters initialParameters,
                   TrafficMonitorDelegate* delegate = nullptr);
    ~TrafficMonitor();
    TrafficMonitor(const TrafficMonitor&) = delete;
    TrafficMonitor& operator=(const TrafficMonitor&) = delete;

    void setDelegate(TrafficMonitorDelegate* delegate) { delegate_ = delegate ? delegate : &noDelegate_; }
    // Router samplers whose packages join each round: UPnP first, then SNMP (a later entry with
    // the same key replaces an earlier one). Either may be none.
    void setRouterSamplers(RouterSampler* upnpSampler, RouterSampler* snmpSampler);
    // Watchers of the samples and of removed interfaces, for as long as the handle lives.
    [[nodiscard]] ObserverHandle addObserver(TrafficObserver& observer) { return observers_.add(observer); }

    // --- Interface sampling ---
    // One pre-made entry per interface the system knows, replacing every current entry.
    void buildNetworkInterfaceNameLookupList();
    // One sampling round (the statTimer's action, without re-arming the timer).
    void getSamplesFromNetworkDevices();
    CollectedSampleSet collectRealtimeNICStats();
    // The single entry for a traffic sample. Byte counts cover one testInterval.
    void processTrafficSampleForNetKey(const std::string& key, double downBytes, double upBytes, double sampleInterval,
                                       Date sampleDate, const std::optional<std::string>& ip_Interface);
    std::optional<std::string> masterNIClookupDeviceNameForKey(std::string_view key) const;
    void renameDeviceWithIP_Port(const std::string& key, const std::string& name);
    void removeDeviceWithName(std::string key);
    bool deviceIsProtectedFromDeletion(std::string_view key);
    std::vector<std::string> nicKeysSortedByMostViewed() const;
    std::vector<std::string> topXnicKeysSortedByMostViewedAndTrimmedTo(std::int64_t count) const;

    // --- Status menu (its interface items) ---
    void addNICToStatusMenu(const std::string& key);
    bool removeNICFromStatusMenu(std::string_view key);
    std::int64_t statusMenuTagForBSDName(std::string_view key) const;
    void chooseNICforStatusMenu(std::int64_t tag);
    StatusMenuModel& statusMenu() { return statusMenu_; }
    const StatusMenuModel& statusMenu() const { return statusMenu_; }
    // The status item texts of the last sample of the displayed interface.
    std::string_view statusItemFirstString() const { return statusItemFirstString_; }
    std::string_view statusItemSecondString() const { return statusItemSecondString_; }

    // --- History buffers ---
    HistoryStorage& historyStorage() { return historyStorage_; }
    const HistoryStorage& historyStorage() const { return historyStorage_; }

    // --- History graph ---
    HistoryGraphModel& historyGraph() { return historyGraph_; }
    const HistoryGraphModel& historyGraph() const { return historyGraph_; }
    // Rebuilds the draw buffers for the displayed interface, when it has an entry.
    void updateDrawingArraysForCurrentHistoryGraph();

    // --- State (the controller's variables of these subsystems) ---
    TrafficParameters parameters;
    // Device names and the profiles the user made, keyed by interface key.
    pl::Dict ipToDeviceNameDictionary;
    pl::Dict userAssignedDevicePropertiesDict;
    InterfaceTable masterNIClookup;
    struct LastCounters {
        std::uint64_t lastSampleInTotalBytes = 0;
        std::uint64_t lastSampleOutTotalBytes = 0;
    };
    // Absent until the first round, which therefore reports no local interface.
    std::optional<std::map<std::string, LastCounters, std::less<>>> lastStatsDict;
    std::map<std::string, RealtimeWindow, std::less<>> realtimeDisplaySamplesDict;
    std::optional<Date> lastSampleDate;
    std::int64_t selectedNICTag = 0;
    std::string selectedPeaksNetworkBSDName;
    // The local interface that carried a default route at the last reading, if any.
    std::string primaryInterfaceKey;
    std::int64_t nicMenuResetCount = 0;
    std::int64_t menuTagCount = 0;
    bool weHaveEnoughSamplesForGraphDrawing = false;
    // Width of the real-time graph in points (the window sets it; headless keeps the default).
    double networkGraphWidth = 100.0;

private:
    // The interface whose menu tag is the selected one. Until one is chosen both are 0, so every
    // interface without a menu item counts as displayed: a new interface at its first sample, a
    // silent router interface, a loaded interface until its next sample with traffic. They gather
    // viewing time and write the status item's speeds until the choice is made.
    bool isDisplayed(const InterfaceEntry& entry) const { return entry.menuTag == selectedNICTag; }
    void rankInto(std::vector<const InterfaceTable::value_type*>& ranked) const;
    void buildStatusItemStrings(bool traffic, double downValue, std::int32_t downIndex, double upValue,
                                std::int32_t upIndex, const std::optional<std::string>& ip_Interface);
    void logCounterError(const std::string& error);

    // The steps of a sampling round and of one sample.
    void rememberPrimaryInterface(const InterfaceCounterSnapshot& snapshot);
    void addLocalInterfaceSamples(const InterfaceCounterSnapshot& snapshot, CollectedSampleSet& samples);
    void addRouterSamples(CollectedSampleSet& samples);
    // The entry of `key`; the first sample of an unknown key creates it with empty history buffers,
    // under the name the user gave the device, if any.
    InterfaceEntry& entryForSample(const std::string& key, const std::optional<std::string>& ip_Interface);
    // Writes the sample's record into both history buffers and answers the new add index, which
    // the caller stores last. A full buffer records nothing; the index still advances.
    std::int64_t appendToHistory(InterfaceEntry& entry, double down, double up, double sampleInterval, Date sampleDate,
                                 bool displayed);
    // While no interface is displayed: the machine's main interface is chosen at once, others
    // after more samples.
    void chooseDisplayedInterfaceWhileNoneIs(const std::string& key);
    // Counts samples since the last traffic; removes an interface silent for too long unless it is
    // among the most viewed, and one whose removal was requested.
    void countSilenceOrExpire(const std::string& key, InterfaceEntry& entry);

    Platform& platform_;
    InterfaceCounters& counters_;
    TrafficMonitorDelegate noDelegate_;
    TrafficMonitorDelegate* delegate_;
    RouterSampler* upnpSampler_ = nullptr;
    RouterSampler* snmpSampler_ = nullptr;
    StatusMenuModel statusMenu_;
    std::vector<const InterfaceTable::value_type*> rankingScratch_;
    char statusItemFirstString_[64] = {};
    char statusItemSecondString_[64] = {};
    std::string lastCounterError_;
    // The storage ranks and removes interfaces and shortens the history through the monitor.
    class StorageHost final : public HistoryStorageHost {
    public:
        explicit StorageHost(TrafficMonitor& monitor) : monitor_(monitor) {}
        std::vector<std::string> nicKeysSortedByMostViewed() const override;
        void removeDeviceWithName(std::string key) override;
        std::int64_t selectedHistoryLengthTag() override;
        void set_maxHistoryGraphSamplesFromMenuTag(std::int64_t tag) override;

    private:
        TrafficMonitor& monitor_;
    };
    StorageHost storageHost_{*this};
    HistoryGraphModel historyGraph_;
    HistoryStorage historyStorage_;
    ObserverList<TrafficObserver> observers_;
};

}  // namespace vantorel
