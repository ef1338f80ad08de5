#include "plist/XmlPlist.h"

// Placeholder until the reader and writer land.
namespace vantorel::pl {
ReadResult parseXml(std::string_view) { return {std::nullopt, "not implemented"}; }
ReadResult readXmlFile(const std::filesystem::path&) { return {std::nullopt, "not implemented"}; }
bool writeXml(const Value&, std::ostream&) { return false; }
std::string toXmlString(const Value&) { return {}; }
bool writeXmlFileAtomically(const std::filesystem::path&, const Value&, std::string*) { return false; }
}  // namespace vantorel::pl
