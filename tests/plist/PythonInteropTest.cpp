// Files we write load in Python's plistlib and files plistlib writes load here. Both sides build
// the same values and compare values, not bytes.
#include "plist/XmlPlist.h"
#include "support/Fakes.h"

#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char** environ;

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

Date date(double seconds) { return Date(seconds); }

Data pattern(std::size_t length)
{
    Data data(length);
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>((i * 7 + i / 256) % 256);
    return data;
}

Dict expectedValues()
{
    const double kInf = std::numeric_limits<double>::infinity();
    Data all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return Dict{
        {"integers", Array{0, 1, -1, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                           std::uint64_t{1} << 63, std::numeric_limits<std::uint64_t>::max(), std::int64_t{1} << 32}},
        {"reals", Array{0.0, 0.1, 1.0 / 3.0, 1e-300, 5e-324, 1.7976931348623157e308, 123456.789, -2.5, kInf, -kInf, 1e100}},
        {"negativeZero", -0.0},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"booleans", Array{true, false}},
        {"dates", Array{date(0), date(820000000), date(-978307200), date(-63113904000), date(-1)}},
        {"data", Array{Data{}, Data{0}, Data{'a', 'b'}, all, Data(1000), pattern(10000)}},
        {"strings", Array{"", "plain", "&<>", "a & b < c > d ]]>", "Grüße, 漢字, 🙂", "tab\tand\nnewline", "  spaces  "}},
        {"nested", Array{Array{1, Array{2, Dict{{"x", Array{}}, {"y", Dict{}}}}}, Dict{},
                         Dict{{"deeper", Dict{{"deepest", Array{true}}}}}}},
        {"key with &<> and ключ", "value"},
        {"", "empty key"},
    };
}

struct Outcome {
    int status = -1;
    std::string output;
};

// Runs python3 without a shell, its output collected in a file.
Outcome runPython(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> all{"python3", "-c", kScript};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Outcome outcome;
    const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        outcome.output = "cannot start python3";
        return outcome;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(outputFile);
    std::ostringstream text;
    text << in.rdbuf();
    outcome.output = text.str();
    return outcome;
}

class PythonInteropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Outcome probe = runPython({"probe", "/dev/null"}, folder.path() / "probe.txt");
        if (probe.output == "cannot start python3") GTEST_SKIP() << "python3 is not installed";
    }
    test::TemporaryFolder folder;
};

TEST_F(PythonInteropTest, PlistlibLoadsWhatWeWrite)
{
    const auto path = folder.path() / "ours.plist";
    std::string error;
    ASSERT_TRUE(writeXmlFileAtomically(path, expectedValues(), &error)) << error;
    const Outcome outcome = runPython({"check", path.string()}, folder.path() / "check.txt");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
}

TEST_F(PythonInteropTest, WeLoadWhatPlistlibWrites)
{
    const auto path = folder.path() / "theirs.plist";
    const Outcome outcome = runPython({"write", path.string()}, folder.path() / "write.txt");
    ASSERT_EQ(outcome.status, 0) << outcome.output;

    ReadResult result = readXmlFile(path);
    ASSERT_TRUE(result) << result.error;
    Dict loaded = *result.value->asDict();
    Dict expected = expectedValues();

    // NaN never equals itself and -0.0 equals 0.0, so these two are checked by hand.
    ASSERT_TRUE(loaded["nan"].asReal());
    EXPECT_TRUE(std::isnan(*loaded["nan"].asReal()));
    ASSERT_TRUE(loaded["negativeZero"].asReal());
    EXPECT_TRUE(std::signbit(*loaded["negativeZero"].asReal()));
    for (auto* dict : {&loaded, &expected}) {
        dict->erase("nan");
        dict->erase("negativeZero");
    }
    for (const auto& [key, value] : expected) EXPECT_EQ(loaded[key], value) << "key " << key;
    EXPECT_EQ(loaded.size(), expected.size());
}

}  // namespace
}  // namespace vantorel::pl
