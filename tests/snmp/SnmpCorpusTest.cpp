// Saved decoder inputs (malformed replies, and whatever the fuzz runs found worth keeping) must
// keep decoding exactly as recorded beside them.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "snmp/SnmpDecoder.h"

namespace vantorel {
namespace {

std::string readFile(const std::filesystem::path& path)
{
    // Binary mode keeps every byte of the saved datagram, including zero bytes and line-ending
    // bytes.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SnmpCorpusTest, EverySavedInputDecodesAsRecorded)
{
    // Every .bin file in SNMP_CORPUS_DIR is decoded, and its describeSnmpResponse text must equal
    // the .expected file beside it exactly.
    const std::filesystem::path corpus = SNMP_CORPUS_DIR;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() != ".bin") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++count;
        const std::string bytes = readFile(entry.path());
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const SnmpResponse response = decodeSnmpDatagram({data, bytes.size()});
        auto expected = entry.path();
        expected.replace_extension(".expected");
        // ASSERT stops the whole test at the first input without a recording.
        ASSERT_TRUE(std::filesystem::exists(expected)) << "no recorded decoding; see bench/snmp/run-snmp-fuzz";
        EXPECT_EQ(describeSnmpResponse(response), readFile(expected));
    }
    // Keeps a wrong or empty directory from passing with zero checks.
    EXPECT_GE(count, 10);
}

}  // namespace
}  // namespace vantorel
