#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

#include "connection/TestRegime.h"
#include "plist/XmlPlist.h"

namespace vantorel::test {

// Writes a regime file at `relative` under the regimes folder, making its subfolders.
inline void writeRegimeFile(const std::filesystem::path& regimesFolder, const std::filesystem::path& relative,
                            const TestRegime& regime)
{
    std::filesystem::create_directories((regimesFolder / relative).parent_path());
    ASSERT_TRUE(pl::writeXmlFileAtomically(regimesFolder / relative, regime.toPropertyList()));
}

// The regime in the file at `relative`, or none when it is missing or not a regime.
inline std::optional<TestRegime> readRegimeFile(const std::filesystem::path& regimesFolder,
                                                const std::filesystem::path& relative)
{
    auto read = pl::readXmlFile(regimesFolder / relative);
    if (!read) return std::nullopt;
    return TestRegime::fromPropertyList(*read.value);
}

}  // namespace vantorel::test
