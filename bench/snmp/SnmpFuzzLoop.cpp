// The fuzz target without libFuzzer: a deterministic mutation loop over a seed corpus, for
// machines without clang. Also writes the recorded decodings of the saved corpus.
//
//   snmp_fuzz_loop --runs N [--seed S] CORPUS_DIR...
//   snmp_fuzz_loop --describe FILE...     prints each file's decoding
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "snmp/SnmpDecoder.h"

// Defined by the fuzz target that this loop is linked with.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as bytes. An unreadable file gives an empty vector.
Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A xorshift generator (shifts 13, 7, 17). Seed 0 is replaced with a fixed nonzero value, because
// xorshift started from zero stays at zero forever.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    std::uint64_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // n == 0 returns 0 instead of taking a remainder by zero. Any other n gives a value from 0 to
    // n − 1.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

private:
    std::uint64_t state_;
};

// Bytes that matter to a BER walk: tags, length forms, continuation bits.
constexpr std::uint8_t kInteresting[] = {0x00, 0x01, 0x02, 0x04, 0x05, 0x06, 0x2B, 0x30, 0x41, 0x43,
                                         0x7F, 0x80, 0x81, 0x82, 0x84, 0x88, 0x89, 0xA0, 0xA2, 0xFF};

// Applies one to four random edits. Each edit picks a position from 0 to size inclusive, so
// inserting at the end is possible. Edits that overwrite or erase a byte do nothing when the
// position is the end.
void mutate(Bytes& input, const std::vector<Bytes>& corpus, Random& random)
{
    const int steps = 1 + static_cast<int>(random.below(4));
    for (int s = 0; s < steps; ++s) {
        const std::size_t at = random.below(input.size() + 1);
        switch (random.below(7)) {
        case 0:
            if (at < input.size()) input[at] ^= static_cast<std::uint8_t>(1u << random.below(8));
            break;
        case 1:
            if (at < input.size()) input[at] = kInteresting[random.below(sizeof kInteresting)];
            break;
        case 2:
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), kInteresting[random.below(sizeof kInteresting)]);
            break;
        case 3:
            if (at < input.size()) input.erase(input.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 4:
            // Truncates at the chosen position. At position 0 the input becomes empty.
            input.resize(at);
            break;
        case 5: {
            // The corpus is never empty here, because main adds a seed before any mutation.
            const Bytes& other = corpus[random.below(corpus.size())];
            const std::size_t from = random.below(other.size() + 1);
            // `from` and `count` keep the slice inside `other`. Example: with size 10 and from 7,
            // count is 0 to 3.
            const std::size_t count = random.below(other.size() - from + 1);
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), other.begin() + static_cast<std::ptrdiff_t>(from),
                         other.begin() + static_cast<std::ptrdiff_t>(from + count));
            break;
        }
        default:
            if (at < input.size()) input[at] = static_cast<std::uint8_t>(random.next());
            break;
        }
    }
    // Capped at 2,048 bytes, so repeated inserts cannot make inputs grow without bound.
    if (input.size() > 2048) input.resize(2048);
}

// Arguments from index 2 on are files. Each file is decoded and the decoding printed; no checks
// are run.
int describe(int argc, char** argv)
{
    for (int i = 2; i < argc; ++i) {
        const Bytes bytes = readFile(argv[i]);
        std::fputs(vantorel::describeSnmpResponse(vantorel::decodeSnmpDatagram(bytes)).c_str(), stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--describe") == 0) return describe(argc, argv);
    long long runs = 100000;
    std::uint64_t seed = 1;
    std::vector<Bytes> corpus;
    // Any word that is not a recognised option is treated as a corpus folder. Only regular .bin
    // files are loaded, the names SnmpBench's --dump writes.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoll(argv[++i]);
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
                if (entry.is_regular_file() && entry.path().extension() == ".bin") corpus.push_back(readFile(entry.path()));
            }
        }
    }
    // With no seeds found, a two-byte empty SEQUENCE is used, so corpus indexing always has an
    // element.
    if (corpus.empty()) corpus.push_back({0x30, 0x00});
    Random random(seed);
    const auto start = std::chrono::steady_clock::now();
    // Every seed is first run unchanged.
    for (const Bytes& input : corpus) LLVMFuzzerTestOneInput(input.data(), input.size());
    Bytes input;
    for (long long run = 0; run < runs; ++run) {
        // Each run starts from a fresh copy of a seed, so mutations never pile up across runs.
        input = corpus[random.below(corpus.size())];
        mutate(input, corpus, random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Reaching this line means no check failed, because a failing check aborts the process.
    std::printf("mutation loop: %lld inputs from %zu seeds (seed %llu) in %.2f s, no failure\n", runs,
                corpus.size(), static_cast<unsigned long long>(seed), seconds);
    return 0;
}
