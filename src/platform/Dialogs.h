#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// Answers of a modal alert: the first button answers 1000, the second 1001, and so on.
inline constexpr int kAlertFirstButtonReturn = 1000;

struct AlertRequest {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;  // "OK" when empty
    // The button a run without a user answers: the one that keeps data and opens nothing.
    std::size_t unattendedButton = 0;
};

struct FileRequest {
    std::string title;
    std::filesystem::path proposedPath;  // folder, or file for save panels
    std::vector<std::string> extensions;  // allowed extensions without the dot; empty: any
    // Whether a run without a user takes `proposedPath` as the answer (else it answers none).
    bool unattendedTakesProposal = false;
};

// Modal questions. The window implementation shows Qt dialogs; the headless one answers by the
// request's unattended policy without blocking and logs question and answer.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual int runModalAlert(const AlertRequest& alert) = 0;
    virtual std::optional<std::filesystem::path> runSavePanel(const FileRequest& request) = 0;
    virtual std::optional<std::filesystem::path> runOpenPanel(const FileRequest& request) = 0;
    virtual std::optional<std::filesystem::path> chooseFolder(const FileRequest& request) = 0;
};

}  // namespace vantorel
