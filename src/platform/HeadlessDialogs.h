#pragma once

#include "base/Logger.h"
#include "platform/Dialogs.h"

namespace vantorel {

// Answers every question by its unattended policy and logs the question and the answer.
class HeadlessDialogs final : public Dialogs {
public:
    explicit HeadlessDialogs(Logger& log) : log_(log) {}
    int runModalAlert(const AlertRequest& alert) override;
    std::optional<std::filesystem::path> runSavePanel(const FileRequest& request) override;
    std::optional<std::filesystem::path> runOpenPanel(const FileRequest& request) override;
    std::optional<std::filesystem::path> chooseFolder(const FileRequest& request) override;

private:
    std::optional<std::filesystem::path> answerFileRequest(const char* kind, const FileRequest& request);
    Logger& log_;
};

}  // namespace vantorel
