// Decoder throughput (bytes per second) and heap allocations per reply, for the replies a
// router poll brings back. Allocations are counted by replacing the global operator new.
//
//   snmp_bench [--seconds S] [--dump DIR]
//
// --dump writes each case's datagram to DIR/<n>.bin (and its name to DIR/<n>.name) for the peer
// measurement beside it.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "snmp/SnmpDecoder.h"
#include "snmp/SnmpEncoder.h"

namespace {
// Counts every call to the replaced operator new below, including allocations made inside the
// decoder and the standard library. Relaxed order is enough, because only the total is read.
std::atomic<std::uint64_t> allocations{0};
}

// A zero-byte request is turned into one byte, because malloc(0) may return null, and null would
// be taken as running out of memory.
void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Array allocations go through the counted scalar version, so each one is counted exactly once.
void* operator new[](std::size_t size) { return operator new(size); }
// Every delete form frees with free, matching the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Bytes = std::vector<std::uint8_t>;

// Encodes a BER tag-length-value. Content under 128 bytes uses the one-byte short length. Anything
// larger uses 0x82 followed by two length bytes, so content must stay under 65,536 bytes. Example:
// 200 bytes of content gives tag, 82, 00, C8.
Bytes tlv(std::uint8_t tag, const Bytes& content)
{
    Bytes out{tag};
    if (content.size() < 0x80) {
        out.push_back(static_cast<std::uint8_t>(content.size()));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<std::uint8_t>(content.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(content.size()));
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Takes `a` by value and appends `b` to it, so the caller's left operand is never changed.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A GetResponse with the bindings of a request for `oids`, each answered by `value`.
Bytes reply(const std::vector<std::string>& oids, const Bytes& value)
{
    // The request is encoded only so its OID elements can be copied into the reply.
    auto request = vantorel::encodeSnmpRequest(vantorel::SnmpPduType::GetRequest, "public", 4242, oids);
    // Re-use our own encoding of the OIDs: pick each OID element out of the request.
    Bytes bindings;
    const Bytes& r = request.value();
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
        // Looks for an OBJECT IDENTIFIER tag (0x06) whose content starts with 0x2B, the BER first
        // byte of an OID beginning 1.3. The scan is positional, so it assumes no earlier byte pair
        // happens to look the same.
        if (r[i] == 0x06 && i + 2 < r.size() && r[i + 2] == 0x2B) {
            // Copies the whole element: the tag, the one-byte length and the content.
            const Bytes oid(r.begin() + static_cast<std::ptrdiff_t>(i),
                            r.begin() + static_cast<std::ptrdiff_t>(i + 2 + r[i + 1]));
            bindings = bindings + tlv(0x30, oid + value);
            // Together with the loop's ++i, this moves i to i + 2 + length, the first byte after
            // the OID.
            i += 1 + r[i + 1];
        }
    }
    // The request ID bytes 00 00 10 92 equal 4242, matching the request above. Error status and
    // error index are both zero.
    const Bytes pdu = tlv(0x02, {0x00, 0x00, 0x10, 0x92}) + tlv(0x02, {0}) + tlv(0x02, {0}) + tlv(0x30, bindings);
    // Version 0, community "public", and the PDU tag 0xA2.
    return tlv(0x30, tlv(0x02, {0}) + tlv(0x04, {'p', 'u', 'b', 'l', 'i', 'c'}) + tlv(0xA2, pdu));
}

struct Case {
    const char* name;
    Bytes datagram;
};

// The first decode warms the decoder up, and its result supplies the key count for the report. The
// second decode sits inside a scope so it is fully destroyed, and only its `new` calls are
// counted. Timing then runs in batches of 1,000 decodes, so the clock is read once per batch. At
// least one batch always runs, even if `seconds` is 0.
void run(const Case& c, double seconds)
{
    // Warm up, and count the allocations of one decode.
    vantorel::SnmpResponse keep = vantorel::decodeSnmpDatagram(c.datagram);
    const std::uint64_t before = allocations.load();
    { const auto once = vantorel::decodeSnmpDatagram(c.datagram); }
    const std::uint64_t perReply = allocations.load() - before;

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::uint64_t count = 0;
    std::size_t keys = 0;
    double elapsed = 0;
    do {
        // The key counts are summed so the decode results are actually used.
        for (int i = 0; i < 1000; ++i) keys += vantorel::decodeSnmpDatagram(c.datagram).size();
        count += 1000;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    // Throughput is decodes × datagram size / elapsed. Example: 2,000,000 decodes of 50 bytes in
    // 1.0 s gives 100 MB/s.
    const double bytesPerSecond = static_cast<double>(count * c.datagram.size()) / elapsed;
    std::printf("%-34s %5zu bytes %3zu keys  %8.1f MB/s  %9.0f replies/s  %3llu allocations/reply\n", c.name,
                c.datagram.size(), keep.size(), bytesPerSecond / 1e6, static_cast<double>(count) / elapsed,
                static_cast<unsigned long long>(perReply));
    if (keys == 0) std::printf("(nothing decoded)\n");
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 1.0;
    std::string dumpFolder;
    // Each option takes the following argument as its value. Unknown words are skipped, and a
    // trailing option without a value is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--dump") == 0) dumpFolder = argv[++i];
    }
    // Uptime plus columns 10 and 16 for interfaces 1 to 4 makes 9 OIDs, the "9-OID" request
    // reported at the end.
    std::vector<std::string> poll{"6.1.2.1.1.3.0"};
    for (int i = 1; i <= 4; ++i) {
        poll.push_back("6.1.2.1.2.2.1.10." + std::to_string(i));
        poll.push_back("6.1.2.1.2.2.1.16." + std::to_string(i));
    }
    std::vector<std::string> bigPoll{"6.1.2.1.1.3.0"};
    // Uptime plus two columns for 20 interfaces makes 41 OIDs. The interface numbers are 7 to 140,
    // so those above 127 need a two-byte sub-identifier.
    for (int i = 1; i <= 20; ++i) {
        bigPoll.push_back("6.1.2.1.2.2.1.10." + std::to_string(i * 7));
        bigPoll.push_back("6.1.2.1.2.2.1.16." + std::to_string(i * 7));
    }
    // A tag 0x41 value with a four-byte body.
    const Bytes counter{0x41, 0x04, 0x7A, 0x12, 0x34, 0x56};
    const std::vector<Case> cases = {
        {"sysName", reply({"6.1.2.1.1.5.0"}, tlv(0x04, Bytes(15, 'r')))},
        {"ifDescr", reply({"6.1.2.1.2.2.1.2.3"}, tlv(0x04, Bytes(5, 'e')))},
        {"poll: uptime + 4 interfaces", reply(poll, counter)},
        {"poll: uptime + 20 interfaces", reply(bigPoll, counter)},
    };

    // Counts the allocations of encoding the 9-OID poll, with request number 1.
    const std::uint64_t before = allocations.load();
    auto request = vantorel::encodeSnmpRequest(vantorel::SnmpPduType::GetRequest, "public", 1, poll);
    const std::uint64_t encodeAllocations = allocations.load() - before;

    if (!dumpFolder.empty()) {
        for (std::size_t n = 0; n < cases.size(); ++n) {
            // Files are named by case index, giving n.bin for the datagram and n.name for its
            // label.
            const std::string base = dumpFolder + "/" + std::to_string(n);
            std::ofstream(base + ".bin", std::ios::binary)
                .write(reinterpret_cast<const char*>(cases[n].datagram.data()),
                       static_cast<std::streamsize>(cases[n].datagram.size()));
            std::ofstream(base + ".name") << cases[n].name;
        }
    }

    std::printf("SNMP decoder, %.1f s per case\n", seconds);
    for (const Case& c : cases) run(c, seconds);
    std::printf("encoding the 9-OID poll request (%zu bytes): %llu allocations\n", request.value().size(),
                static_cast<unsigned long long>(encodeAllocations));
    return 0;
}
