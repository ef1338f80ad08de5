/*
 * Every sample index gets empty, default-constructed styled text here.
 */
#include "urlmonitor/urlTester.h"
namespace vantorel {
URLMonitorStyledText urlTester::generateDisplayAttriStringForSampleIndex(std::size_t) const { return {}; }
}
