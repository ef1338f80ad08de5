// Files we write load in Python's plistlib and files plistlib writes load here. Both sides build
// the same values and compare values, not bytes.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "plist/XmlPlist.h"
#include "support/Fakes.h"
#include "support/Subprocess.h"

namespace vantorel::pl {
namespace {

// Builds the same values as expectedValues() below; "check" compares a file with them and
// "write" writes them with plistlib.
constexpr const char* kScript = R"PY(
import datetime, math, plistlib, sys

def date(seconds):
    return datetime.datetime(2001, 1, 1) + datetime.timedelta(seconds=seconds)

def pattern(length):
    return bytes((i * 7 + i // 256) % 256 for i in range(length))

def expected():
    return {
        "integers": [0, 1, -1, -(1 << 63), (1 << 63) - 1, 1 << 63, (1 << 64) - 1, 1 << 32],
        "reals": [0.0, 0.1, 1 / 3, 1e-300, 5e-324, 1.7976931348623157e308, 123456.789, -2.5,
                  math.inf, -math.inf, 1e100],
        "negativeZero": -0.0,
        "nan": math.nan,
        "booleans": [True, False],
        "dates": [date(0), date(820000000), date(-978307200), date(-63113904000), date(-1)],
        "data": [b"", b"\x00", b"ab", bytes(range(256)), bytes(1000), pattern(10000)],
        "strings": ["", "plain", "&<>", "a & b < c > d ]]>", "Grüße, 漢字, 🙂",
                    "tab\tand\nnewline", "  spaces  "],
        "nested": [[1, [2, {"x": [], "y": {}}]], {}, {"deeper": {"deepest": [True]}}],
        "key with &<> and ключ": "value",
        "": "empty key",
    }

def same(a, b, where="root"):
    if type(a) is not type(b):
        return f"{where}: type {type(a).__name__} != {type(b).__name__}"
    if isinstance(a, float):
        if math.isnan(a) and math.isnan(b):
            return None
        if a != b or math.copysign(1, a) != math.copysign(1, b):
            return f"{where}: {a!r} != {b!r}"
        return None
    if isinstance(a, dict):
        if sorted(a) != sorted(b):
            return f"{where}: keys {sorted(a)} != {sorted(b)}"
        for key in a:
            problem = same(a[key], b[key], f"{where}[{key!r}]")
            if problem:
                return problem
        return None
    if isinstance(a, list):
        if len(a) != len(b):
            return f"{where}: length {len(a)} != {len(b)}"
        for i, (x, y) in enumerate(zip(a, b)):
            problem = same(x, y, f"{where}[{i}]")
            if problem:
                return problem
        return None
    return None if a == b else f"{where}: {a!r} != {b!r}"

mode, path = sys.argv[1], sys.argv[2]
if mode == "write":
    with open(path, "wb") as f:
        plistlib.dump(expected(), f, fmt=plistlib.FMT_XML)
else:
    with open(path, "rb") as f:
        loaded = plistlib.load(f)
    problem = same(loaded, expected())
    if problem:
        print(problem)
        sys.exit(1)
)PY";

// Seconds are counted from 2001-01-01, as in the script's date(), so date(0) is that midnight on
// both sides.
Date date(double seconds) { return Date(seconds); }

// This is the same formula as the script's pattern(). For example, i = 300 gives (2100 + 1) % 256
// = 53.
Data pattern(std::size_t length)
{
    Data data(length);
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>((i * 7 + i / 256) % 256);
    return data;
}

// Every entry must equal its counterpart in the script's expected(), because each direction
// compares the loaded file with these values.
Dict expectedValues()
{
    const double kInf = std::numeric_limits<double>::infinity();
    // This holds every byte value once, like the script's bytes(range(256)).
    Data all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    // The integers include 1 << 63 and the largest 64-bit unsigned value, both above the signed
    // range, so they exercise the unsigned path.
    return Dict{
        {"integers", Array{0, 1, -1, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                           std::uint64_t{1} << 63, std::numeric_limits<std::uint64_t>::max(), std::int64_t{1} << 32}},
        {"reals",
         Array{0.0, 0.1, 1.0 / 3.0, 1e-300, 5e-324, 1.7976931348623157e308, 123456.789, -2.5, kInf, -kInf, 1e100}},
        {"negativeZero", -0.0},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"booleans", Array{true, false}},
        {"dates", Array{date(0), date(820000000), date(-978307200), date(-63113904000), date(-1)}},
        {"data", Array{Data{}, Data{0}, Data{'a', 'b'}, all, Data(1000), pattern(10000)}},
        {"strings",
         Array{"", "plain", "&<>", "a & b < c > d ]]>", "Grüße, 漢字, 🙂", "tab\tand\nnewline", "  spaces  "}},
        {"nested", Array{Array{1, Array{2, Dict{{"x", Array{}}, {"y", Dict{}}}}}, Dict{},
                         Dict{{"deeper", Dict{{"deepest", Array{true}}}}}}},
        {"key with &<> and ключ", "value"},
        {"", "empty key"},
    };
}

// SetUp skips each test when the interpreter cannot be started, and folder gives each test its own
// place for files.
class PythonInteropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only whether the process started is looked at. "probe" takes the script's reading branch
        // on an empty file, and its exit status is ignored.
        const test::CommandResult probe = test::runPython(kScript, {"probe", "/dev/null"});
        if (!probe.started) GTEST_SKIP() << "python3 is not installed";
    }
    test::TemporaryFolder folder;
};

// The file is written by our atomic writer, and the script's "check" mode exits 0 only when same()
// finds no difference; otherwise its printed path to the mismatch becomes the failure message.
TEST_F(PythonInteropTest, PlistlibLoadsWhatWeWrite)
{
    const auto path = folder.path() / "ours.plist";
    std::string error;
    ASSERT_TRUE(writeXmlFileAtomically(path, expectedValues(), &error)) << error;
    const test::CommandResult outcome = test::runPython(kScript, {"check", path.string()});
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.output;
}

// plistlib writes the file here, and our reader must turn it into values equal to
// expectedValues().
TEST_F(PythonInteropTest, WeLoadWhatPlistlibWrites)
{
    const auto path = folder.path() / "theirs.plist";
    const test::CommandResult outcome = test::runPython(kScript, {"write", path.string()});
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.output;

    // The script's root is a dict, so the loaded value is read as one.
    ReadResult result = readXmlFile(path);
    ASSERT_TRUE(result) << result.error;
    Dict loaded = *result.value->asDict();
    Dict expected = expectedValues();

    // NaN never equals itself and -0.0 equals 0.0, so these two are checked by hand.
    ASSERT_TRUE(loaded["nan"].asReal());
    EXPECT_TRUE(std::isnan(*loaded["nan"].asReal()));
    ASSERT_TRUE(loaded["negativeZero"].asReal());
    EXPECT_TRUE(std::signbit(*loaded["negativeZero"].asReal()));
    // Both keys are removed from both sides after the checks by hand, so the loop below can
    // compare what remains with ==.
    for (auto* dict : {&loaded, &expected}) {
        dict->erase("nan");
        dict->erase("negativeZero");
    }
    // The loop walks the expected keys, so each failure names the key that differs.
    for (const auto& [key, value] : expected) EXPECT_EQ(loaded[key], value) << "key " << key;
    // The size check catches keys that exist only in the loaded dict, which the loop over expected
    // keys would not visit.
    EXPECT_EQ(loaded.size(), expected.size());
}

}  // namespace
}  // namespace vantorel::pl
