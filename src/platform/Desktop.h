#pragma once

#include <string>

namespace vantorel {

// Hands URLs to the desktop: "file://" pages to the default browser, "mailto:" to the mail program.
class Desktop {
public:
    virtual ~Desktop() = default;
    // Returns false when nothing could open the URL.
    virtual bool openUrl(const std::string& url) = 0;
};

}  // namespace vantorel
