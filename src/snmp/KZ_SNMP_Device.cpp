/*
 * Drives one SNMP agent through a numbered state kept in interfaceBuildState: 0 asks for sysName,
 * 1 for ifNumber, 2 walks the ifDescr column with GetNextRequest, and 3 or above polls sysUpTime
 * and the octet counters of every unpaused row. A repeating timer calls runSNMP_StateMachine,
 * which sends one request per tick for the current state. Only reply handling in snmpResponseFrom
 * moves the state forward, so a lost reply simply repeats the same request on the next tick. Each
 * send raises requestsSinceLastResponse and each reply resets it; that count decides when rows
 * show "Not responding", when a manual device slows down and when any other device is dropped.
 */
#include "snmp/KZ_SNMP_Device.h"

#include <algorithm>
#include <cctype>

#include "snmp/KZ_SNMP_Manager.h"
#include "traffic/SpeedUnits.h"

namespace vantorel {

namespace {

// Request OIDs without their first two arcs; replies are keyed by the full form.
constexpr const char* kSysNameOID = "6.1.2.1.1.5.0";
constexpr const char* kSysNameKey = "1.3.6.1.2.1.1.5.0";
constexpr const char* kIfNumberOID = "6.1.2.1.2.1.0";
constexpr const char* kIfNumberKey = "1.3.6.1.2.1.2.1.0";
// The ifDescr column, walked with GetNextRequest; its entries are keyed by the column and the
// interface number.
constexpr const char* kIfDescrColumnOID = "6.1.2.1.2.2.1.2";
// The trailing dot lets substr after this prefix yield the bare interface number.
constexpr std::string_view kIfDescrKey = "1.3.6.1.2.1.2.2.1.2.";
constexpr const char* kSysUpTimeOID = "6.1.2.1.1.3.0";
constexpr const char* kSysUpTimeKey = "1.3.6.1.2.1.1.3.0";
// The trailing dot lets a row's number be appended directly: "6.1.2.1.2.2.1.10." + "3".
constexpr const char* kIfInOctetsOID = "6.1.2.1.2.2.1.10.";
constexpr const char* kIfInOctetsKey = "1.3.6.1.2.1.2.2.1.10.";
constexpr const char* kIfOutOctetsOID = "6.1.2.1.2.2.1.16.";
constexpr const char* kIfOutOctetsKey = "1.3.6.1.2.1.2.2.1.16.";

// sysUpTime counts hundredths of a second.
constexpr double kSecondsPerTick = 0.01;

// A single OID component as an interface number: decimal digits without a leading zero.
bool isInterfaceNumber(std::string_view text)
{
    // Rejecting leading zeros gives each number one spelling, which InterfaceNumberOrder's
    // size-then-text order needs to match numeric order: "010" would otherwise sort after "9" and
    // also name interface 10 twice.
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text.front() == '0')) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Clears the top bit so any 64-bit counter fits a non-negative int64: 0x8000000000000005 becomes
// 5.
std::int64_t counterValue(std::uint64_t value) { return static_cast<std::int64_t>(value & 0x7FFF'FFFF'FFFF'FFFFull); }

struct DirectionResult {
    double rate = 0.0;
};

// One direction of one row: stores the counter, takes the delta (0 for a first sample or a
// counter that went backwards) and scales it to the nominal interval. When the previous reply's
// count still waits for collection (two replies between two sampling rounds), this one's is
// added to it, so the history loses no bytes to the two clocks drifting apart.
DirectionResult sampleDirection(const SnmpResponse& response, const std::string& key, std::int64_t& current,
                                std::int64_t& previous, std::int64_t& delta, std::int64_t& normalized,
                                bool& freshDataLoaded, bool previousCountPending, double measuredInterval,
                                double nominalInterval)
{
    if (auto value = response.integer(key)) {
        current = counterValue(*value);
        freshDataLoaded = true;
    }
    // A first sample (previous 0) or a counter that went backwards is rebased, so the delta is 0.
    // Example: previous 1000, current 1600, measured 2.0 s, nominal 1.0 s gives delta 600, rate
    // 300 and count 300.
    if (previous == 0 || previous > current) previous = current;
    delta = current - previous;
    previous = current;
    DirectionResult result;
    // With no measured interval the rate is 0 rather than a division by zero.
    result.rate = measuredInterval > 0.0 ? static_cast<double>(delta) / measuredInterval : 0.0;
    const auto count = static_cast<std::int64_t>(nominalInterval * result.rate);
    normalized = previousCountPending ? normalized + count : count;
    return result;
}

}  // namespace

// The initializer list leaves ipPort_ empty; setPort builds it as "address:port".
KZ_SNMP_Device::KZ_SNMP_Device(KZ_SNMP_Manager& manager, std::string ipAddress, double sampleInterval,
                               std::int64_t trackingScheme, std::uint16_t port, std::string community)
    : routerTrackingScheme(trackingScheme), sampleIntervalInSeconds(sampleInterval), manager_(manager),
      ipAddress_(std::move(ipAddress)), port_(port), publicCommunity_(std::move(community))
{
    setPort(port);
}

// The timer's callback captures this, so the timer goes first, before the requestor is cancelled.
KZ_SNMP_Device::~KZ_SNMP_Device()
{
    requestTimer_.reset();
    if (snmpRequestor_) snmpRequestor_->cancelActivity();
}

void KZ_SNMP_Device::setPort(std::uint16_t port)
{
    port_ = port;
    ipPort_ = ipAddress_ + ":" + std::to_string(port);
}

// Does nothing while monitoring is off. The first tick, 0.5 s later, sends the sysName request.
void KZ_SNMP_Device::checkForDevice()
{
    if (!manager_.snmpStatus()) return;
    statsRequestsUnderway = true;
    manager_.showStatusLine("Checking: " + ipAddress_ + "\n");
    interfaceBuildState = 0;
    setNewRequestTimerInterval(kDiscoveryTickInterval);
}

// Resetting before scheduling keeps at most one timer. While monitoring is off the device is left
// with no timer until something schedules one again.
void KZ_SNMP_Device::setNewRequestTimerInterval(double seconds)
{
    currentRequestTimerInterval = seconds;
    requestTimer_.reset();
    if (manager_.snmpStatus())
        requestTimer_ = manager_.runLoop().scheduleTimer(seconds, true, [this] { runSNMP_StateMachine(); });
}

void KZ_SNMP_Device::cancelActivity()
{
    requestTimer_.reset();
    if (snmpRequestor_) snmpRequestor_->cancelActivity();
    snmpRequestor_.reset();
    statsRequestsUnderway = false;
    manager_.reloadTable();
}

void KZ_SNMP_Device::setSampleInterval(double seconds)
{
    // Only a device created with a zero interval takes this value.
    if (sampleIntervalInSeconds == 0.0) sampleIntervalInSeconds = seconds;
}

void KZ_SNMP_Device::newRequestor()
{
    // The old channel is cancelled before it is replaced.
    if (snmpRequestor_) snmpRequestor_->cancelActivity();
    snmpRequestor_.reset();
    snmpRequestor_ = manager_.makeChannel(*this);
}

void KZ_SNMP_Device::updateRequestorAddress()
{
    if (snmpRequestor_) snmpRequestor_->updateIP(ipAddress_, port_, publicCommunity_);
}

void KZ_SNMP_Device::buildRequest(const std::vector<std::string>& oids, SnmpPduType type)
{
    // A request that cannot be built leaves an empty package, which is not sent; the missing
    // reply then counts like any other.
    if (snmpRequestor_) (void)snmpRequestor_->buildRequestWithOIDs(oids, type);
}

void KZ_SNMP_Device::rebuildPollRequestWhilePolling()
{
    // Discovery ticks build their own requests, so only polling needs the package rebuilt when the
    // row set or pause flags change.
    if (interfaceBuildState == 3) buildRequest(generateOIDsForCurrentMonitoredInterfaces());
}

// Rows 3 and 5 with 5 paused give sysUpTime, ".10.3" and ".16.3"; with every row paused only
// sysUpTime is asked.
std::vector<std::string> KZ_SNMP_Device::generateOIDsForCurrentMonitoredInterfaces() const
{
    std::vector<std::string> oids{kSysUpTimeOID};
    for (const auto& row : snmpInterfaces_) {
        if (row->monitoringUserPaused) continue;
        oids.push_back(kIfInOctetsOID + row->interfaceNumber());
        oids.push_back(kIfOutOctetsOID + row->interfaceNumber());
    }
    return oids;
}

void KZ_SNMP_Device::runSNMP_StateMachine()
{
    if (!manager_.snmpStatus()) return;
    switch (interfaceBuildState) {
    case 0:
        // Before the send, so that a silent device shows "Not responding" instead.
        if (snmpInterfaces_.size() == 1) setRowStatus(*snmpInterfaces_.front(), "Requesting Name..");
        // State 0 starts from a fresh channel, so a rediscovery drops anything still queued on the
        // old one.
        newRequestor();
        buildRequest({kSysNameOID});
        sendSNMPRequest();
        break;
    case 1:
        buildRequest({kIfNumberOID});
        sendSNMPRequest();
        break;
    case 2:
        // The walk ends when the agent signals it or after ifNumber steps. Marking a response here
        // raises the give-up limit from 2 to 11.
        if (walkEnded_ || interfaceNumCounter >= numberOfInterfaces) {
            interfaceBuildState = 3;
            anyResponseEverReceived = true;
            if (snmpInterfaces_.empty())
                deployDefaultInterface();
            else
                refreshRowNames();
            // No request this tick: polling starts on the next one, still at the discovery
            // interval until the first good poll reply.
            break;
        }
        // The next entry after the last one learnt, whatever its number: agents number their
        // interfaces by their own index, which need not run from 1 to ifNumber. A missed reply
        // just asks from the same place again on the next tick.
        buildRequest({walkCursor_.empty() ? std::string(kIfDescrColumnOID)
                                          : std::string(kIfDescrColumnOID) + "." + walkCursor_},
                     SnmpPduType::GetNextRequest);
        sendSNMPRequest();
        break;
    default:
        buildRequest(generateOIDsForCurrentMonitoredInterfaces());
        sendSNMPRequest();
        break;
    }
    reportStatusChanges();
}

void KZ_SNMP_Device::refreshRowNames()
{
    // Rows deployed before the walk get their ifDescr name here; rows whose number was not learnt
    // keep their current name.
    for (const auto& row : snmpInterfaces_) {
        auto found = deviceInterfaceNameDictionary.find(row->interfaceNumber());
        if (found != deviceInterfaceNameDictionary.end()) row->interfaceName = found->second;
        row->buildDisplayName();
        manager_.host().setDeviceNameForKey(row->ip_InterfaceNumber(), row->displayName());
    }
}

void KZ_SNMP_Device::sendSNMPRequest()
{
    // The count before this send. Before discovery a silent non-manual device sends at counts 0
    // and 1 and is dropped on the third tick, when the count is 2.
    const std::int32_t unanswered = requestsSinceLastResponse;
    if (!deleteProof) {
        const std::int32_t limit = anyResponseEverReceived ? kGiveUpAfterDiscovery : kGiveUpBeforeDiscovery;
        if (unanswered >= limit) {
            cancelActivity();
            // The device and its rows leave the table; it is destroyed after this call returns.
            for (const auto& row : snmpInterfaces_) row->freshDataLoaded = false;
            manager_.deviceForgetRequest(ipAddress_, "no reply to " + std::to_string(unanswered) + " requests");
            snmpInterfaces_.clear();
            return;
        }
    }
    // Non-manual devices are dropped at 2 or 11, so only a manual device ever reaches 15 and slows
    // to one request every 20 s.
    if (unanswered >= 2) {
        setEveryRowStatus("Not responding");
        manager_.reloadTable();
        if (unanswered == kSlowDownAfter) setNewRequestTimerInterval(kSilentRequestInterval);
    }
    // Checked after the give-up test: with monitoring off nothing is sent and the count does not
    // grow.
    if (!manager_.snmpStatus()) return;
    ++requestsSinceLastResponse;
    if (snmpRequestor_) (void)snmpRequestor_->sendOID_RequestPackage();
}

void KZ_SNMP_Device::snmpResponseFrom(const SnmpResponse& response)
{
    // Any reply resets the count, an error reply included.
    requestsSinceLastResponse = 0;
    const std::optional<std::uint64_t> code = response.errorCode();
    if (manager_.snmpStatus() && code) {
        if (interfaceBuildState == 2 && response.hasErrorStatus(SnmpErrorStatus::noSuchName)) {
            // How a version 1 agent says that nothing follows the last interface: the walk is
            // done, and the next tick starts polling.
            walkEnded_ = true;
        } else if (*code != 0) {
            handleSNMPErrorResponse();
            // An error reply keeps the state, so the same request is repeated, at half the
            // discovery interval.
            setNewRequestTimerInterval(manager_.routerDiscoveryInterval() / 2.0);
        } else {
            handleGoodSNMPResponse(response);
            // The comparison keeps later poll replies from rescheduling the timer, which would
            // restart its phase each time.
            if (interfaceBuildState == 3 && currentRequestTimerInterval != sampleIntervalInSeconds)
                setNewRequestTimerInterval(sampleIntervalInSeconds);
        }
    }
    reportStatusChanges();
    manager_.reloadTable();
}

void KZ_SNMP_Device::handleGoodSNMPResponse(const SnmpResponse& response)
{
    switch (interfaceBuildState) {
    case 0:
        if (const std::string* sysName = response.string(kSysNameKey)) {
            name = *sysName;
            model = *sysName;
            interfaceBuildState = 1;
        } else {
            // The state stays 0, so the next tick asks for sysName again, on a fresh channel.
            deployDefaultInterface();
            setEveryRowStatus("Response received: SysName error");
            setNewRequestTimerInterval(manager_.routerDiscoveryInterval());
        }
        break;
    case 1:
        // A missing value reads as 0 and the state stays 1, so ifNumber is asked again. The mask
        // keeps the count within 31 bits.
        numberOfInterfaces = static_cast<std::int64_t>(response.integer(kIfNumberKey).value_or(0) & 0x7FFF'FFFF);
        if (numberOfInterfaces == 0) {
            name = "\U0001F6AB Bad SNMP Response: #Interfaces";
        } else {
            // The walk's state is cleared before the first GetNextRequest, so a rediscovery starts
            // from the column's beginning.
            interfaceBuildState = 2;
            interfaceNumCounter = 0;
            walkCursor_.clear();
            walkEnded_ = false;
            deviceInterfaceNameDictionary.clear();
        }
        break;
    case 2:
        learnNextInterface(response);
        break;
    default:
        if (response.errorCode().value_or(0) < 1)
            populateInterfacesWithOID_TrafficData(response);
        else
            setEveryRowStatus("\U0001F6AB Invalid stats response");
        break;
    }
}

void KZ_SNMP_Device::learnNextInterface(const SnmpResponse& response)
{
    const std::vector<std::string>& oids = response.varBindOIDs();
    if (oids.empty()) {
        // Nothing to walk on from: keep what was learnt.
        setEveryRowStatus("Bad SNMP Response: Interfaces");
        walkEnded_ = true;
        return;
    }
    const std::string& oid = oids.front();
    if (!oid.starts_with(kIfDescrKey)) {
        // The entry after the last interface belongs to the next column or beyond.
        walkEnded_ = true;
        return;
    }
    const std::string number = oid.substr(kIfDescrKey.size());
    // The cursor must move forward in InterfaceNumberOrder: "" to "1" and "9" to "10" pass, while
    // "10" after "10" ends the walk.
    if (!isInterfaceNumber(number) || !InterfaceNumberOrder{}(walkCursor_, number)) {
        // A walk that does not move forward would never end.
        setEveryRowStatus("Bad SNMP Response: Interfaces");
        walkEnded_ = true;
        return;
    }
    // A missing description records nothing, but the cursor still moves past this entry.
    if (const std::string* description = response.string(oid))
        deviceInterfaceNameDictionary[number] = *description;
    else
        setEveryRowStatus("Bad SNMP Response: Interfaces");
    walkCursor_ = number;
    // Counts steps, including those without a description, against numberOfInterfaces.
    ++interfaceNumCounter;
}

void KZ_SNMP_Device::handleSNMPErrorResponse()
{
    if (snmpInterfaces_.empty()) deployDefaultInterface();
    static constexpr const char* kTexts[] = {
        "\U0001F6AB Error response for: SysName",
        "\U0001F6AB Error response for: # of Interfaces",
        "\U0001F6AB Error response for: Interface Name",
        "\U0001F6AB Error response for: Octets IN/OUT",
    };
    // States above 3 also get the octets text.
    setEveryRowStatus(kTexts[std::clamp<std::int64_t>(interfaceBuildState, 0, 3)]);
}

void KZ_SNMP_Device::populateInterfacesWithOID_TrafficData(const SnmpResponse& response)
{
    // The nominal interval is used unless sysUpTime shows the agent's clock moving forward.
    lastSampleInterval = sampleIntervalInSeconds;
    if (auto ticks = response.integer(kSysUpTimeKey)) {
        // Example: 123400 ticks is 1234.0 s; a previous 1232.0 s gives a 2.0 s interval. After a
        // reboot the clock goes back, the nominal interval is used and the new time is kept as the
        // base.
        currentSampleRouterTimeSeconds = static_cast<double>(*ticks) * kSecondsPerTick;
        // The agent's own clock, whenever it moved forward; the nominal interval otherwise.
        if (lastSampleRouterTimeSeconds != 0.0 && currentSampleRouterTimeSeconds > lastSampleRouterTimeSeconds)
            lastSampleInterval = currentSampleRouterTimeSeconds - lastSampleRouterTimeSeconds;
        lastSampleRouterTimeSeconds = currentSampleRouterTimeSeconds;
    }
    for (const auto& rowPointer : snmpInterfaces_) {
        SNMP_Interface& row = *rowPointer;
        if (row.monitoringUserPaused) {
            setRowStatus(row, "Paused");
            continue;
        }
        const std::string& number = row.interfaceNumber();
        // Read once for both directions: the out call sets freshDataLoaded, so reading it again
        // for the in call would wrongly treat this reply's count as pending.
        const bool pending = row.freshDataLoaded;
        const DirectionResult out = sampleDirection(
            response, kIfOutOctetsKey + number, row.bytesSent, row.lastBytesSent, row.bytesOutLastSample,
            row.bytesOutLastSampleNormalizedToTestInterval, row.freshDataLoaded, pending, lastSampleInterval,
            sampleIntervalInSeconds);
        const DirectionResult in = sampleDirection(
            response, kIfInOctetsKey + number, row.bytesReceived, row.lastBytesReceived, row.bytesInLastSample,
            row.bytesInLastSampleNormalizedToTestInterval, row.freshDataLoaded, pending, lastSampleInterval,
            sampleIntervalInSeconds);
        // The test uses counter totals, not rates, so a row whose counters did not move this round
        // still gets the check mark, with 0 rates.
        if (row.bytesSent > 0 || row.bytesReceived > 0) {
            row.anyNonZeroTrafficDataEverReceived = true;
            anyNonZeroTrafficDataEverReceived = true;
            setRowStatus(row, "\u2705 In: " + speedString(in.rate) + "  Out: " + speedString(out.rate));
        } else {
            setRowStatus(row, "\U0001F6AB Responding but no traffic reported.");
        }
    }
}

void KZ_SNMP_Device::setEveryRowStatus(const std::string& status)
{
    for (const auto& row : snmpInterfaces_) setRowStatus(*row, status);
}

void KZ_SNMP_Device::setRowStatus(SNMP_Interface& row, std::string status)
{
    row.setUserVisibleStatusString(std::move(status));
}

void KZ_SNMP_Device::reportStatusChanges()
{
    // takeStatusChange consumes each row's change flag, so each change is reported once.
    for (const auto& row : snmpInterfaces_)
        if (row->takeStatusChange()) manager_.rowStatusChanged(*row);
}

SNMP_Interface* KZ_SNMP_Device::interfaceWithNumber(const std::string& interfaceNumber) const
{
    // Linear search; the first row with the number, or nullptr.
    for (const auto& row : snmpInterfaces_)
        if (row->interfaceNumber() == interfaceNumber) return row.get();
    return nullptr;
}

bool KZ_SNMP_Device::isLoopbackInterfaceName(std::string_view name)
{
    std::string lower;
    for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("loopback") != std::string::npos) return true;
    if (!lower.starts_with("lo")) return false;
    // An empty remainder passes all_of, so "lo" alone counts; "lo0" and "LO12" pass, while "lower"
    // and "eth0" do not.
    return std::all_of(lower.begin() + 2, lower.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string KZ_SNMP_Device::defaultInterfaceNumber() const
{
    // The map runs in numeric order, so {1: "lo", 2: "eth0"} gives "2". An empty map gives "1".
    for (const auto& [number, description] : deviceInterfaceNameDictionary)
        if (!isLoopbackInterfaceName(description)) return number;
    return deviceInterfaceNameDictionary.empty() ? std::string("1") : deviceInterfaceNameDictionary.begin()->first;
}

std::vector<std::pair<std::string, std::string>> KZ_SNMP_Device::interfacePopupEntries() const
{
    // A copy, in the map's numeric order.
    return {deviceInterfaceNameDictionary.begin(), deviceInterfaceNameDictionary.end()};
}

void KZ_SNMP_Device::deployDefaultInterface() { deployInterface(defaultInterfaceNumber(), 0); }

void KZ_SNMP_Device::deployInterface(const std::string& interfaceNumber, std::int64_t position)
{
    std::string interfaceName;
    auto found = deviceInterfaceNameDictionary.find(interfaceNumber);
    if (found != deviceInterfaceNameDictionary.end()) {
        interfaceName = found->second;
    } else if (deleteProof) {
        interfaceName = ipAddress_ + "#" + interfaceNumber;
    } else {
        return;
    }
    auto row = std::make_unique<SNMP_Interface>(*this, interfaceNumber, std::move(interfaceName));
    const pl::Dict& properties = manager_.host().userAssignedDevicePropertiesDict();
    // The stored record is keyed by the row's ip_InterfaceNumber. A custom name needs at least two
    // characters, and inversion needs an integer value of exactly 1.
    if (auto stored = properties.find(row->ip_InterfaceNumber());
        stored != properties.end() && stored->second.asDict()) {
        const pl::Dict& record = *stored->second.asDict();
        auto custom = record.find("interfaceCustomName");
        if (custom != record.end() && custom->second.asString() && custom->second.asString()->size() >= 2)
            row->customName = *custom->second.asString();
        auto invert = record.find("invertInOut");
        if (invert != record.end() && invert->second.integerValue() == 1) row->invertInOut = true;
    }
    row->buildDisplayName();
    // The reference is taken before the move empties row; the row itself keeps its address inside
    // the vector.
    SNMP_Interface& added = *row;
    snmpInterfaces_.push_back(std::move(row));
    manager_.insertRow(added, position);
    manager_.host().setDeviceNameForKey(added.ip_InterfaceNumber(), added.displayName());
    rebuildPollRequestWhilePolling();
}

void KZ_SNMP_Device::removeInterface(SNMP_Interface& row)
{
    // The table is told first, because erasing the owner destroys the row and leaves the reference
    // dangling. A device that loses its last row is forgotten.
    manager_.removeRow(row);
    std::erase_if(snmpInterfaces_, [&row](const auto& candidate) { return candidate.get() == &row; });
    if (snmpInterfaces_.empty()) {
        cancelActivity();
        manager_.deviceForgetRequest(ipAddress_, "its last row was deleted");
        return;
    }
    rebuildPollRequestWhilePolling();
}

void KZ_SNMP_Device::pauseInterface(SNMP_Interface& row)
{
    setRowStatus(row, "Paused");
    row.monitoringUserPaused = true;
    rebuildPollRequestWhilePolling();
    // Checked after this row is paused; when all rows are paused the timer and channel stop until
    // a row resumes.
    const bool allPaused = std::all_of(snmpInterfaces_.begin(), snmpInterfaces_.end(),
                                       [](const auto& candidate) { return candidate->monitoringUserPaused; });
    reportStatusChanges();
    if (allPaused) cancelActivity();
}

void KZ_SNMP_Device::unPauseInterface(SNMP_Interface& row)
{
    // Pausing the last row dropped the channel, so a new one is made. The 0.1 s tick gives a quick
    // first poll, then the first good poll reply switches to the sample interval.
    newRequestor();
    setRowStatus(row, "Resuming");
    row.monitoringUserPaused = false;
    rebuildPollRequestWhilePolling();
    setNewRequestTimerInterval(kResumeTickInterval);
    reportStatusChanges();
    manager_.reloadTable();
}

void KZ_SNMP_Device::revertToDefaultProfile()
{
    customName.clear();
    userAssignedName = false;
    // With no model, the name falls back to the address.
    name = model.empty() ? ipAddress_ : model;
}

}  // namespace vantorel
