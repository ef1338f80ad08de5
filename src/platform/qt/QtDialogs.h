#pragma once

#include "platform/Dialogs.h"

namespace vantorel {

// Modal Qt dialogs, for the program with windows.
class QtDialogs final : public Dialogs {
public:
    int runModalAlert(const AlertRequest& alert) override;
    std::optional<std::filesystem::path> runSavePanel(const FileRequest& request) override;
    std::optional<std::filesystem::path> runOpenPanel(const FileRequest& request) override;
    std::optional<std::filesystem::path> chooseFolder(const FileRequest& request) override;
};

}  // namespace vantorel
