/*
 * Answers dialogs without a user by each request's unattended policy and logs both question and
 * answer.
 */
#include "platform/HeadlessDialogs.h"

namespace vantorel {

int HeadlessDialogs::runModalAlert(const AlertRequest& alert)
{
    const std::size_t count = alert.buttons.empty() ? 1 : alert.buttons.size();
    // An out-of-range unattendedButton falls back to the last button: with two buttons and index
    // 5, index 1 is chosen and 1001 returned; with no buttons, "OK" answers 1000.
    const std::size_t index = alert.unattendedButton < count ? alert.unattendedButton : count - 1;
    const std::string button = alert.buttons.empty() ? "OK" : alert.buttons[index];
    log_.info("question \"" + alert.messageText + "\" (" + alert.informativeText + ") answered without a user: \"" +
              button + "\"");
    return kAlertFirstButtonReturn + static_cast<int>(index);
}

std::optional<std::filesystem::path> HeadlessDialogs::answerFileRequest(const char* kind, const FileRequest& request)
{
    // The proposal is taken only when allowed and non-empty; otherwise the request counts as
    // cancelled.
    if (request.unattendedTakesProposal && !request.proposedPath.empty()) {
        log_.info(std::string(kind) + " \"" + request.title +
                  "\" answered without a user: " + request.proposedPath.string());
        return request.proposedPath;
    }
    log_.info(std::string(kind) + " \"" + request.title + "\" answered without a user: Cancel");
    return std::nullopt;
}

std::optional<std::filesystem::path> HeadlessDialogs::runSavePanel(const FileRequest& request)
{
    return answerFileRequest("save panel", request);
}

std::optional<std::filesystem::path> HeadlessDialogs::runOpenPanel(const FileRequest& request)
{
    return answerFileRequest("open panel", request);
}

std::optional<std::filesystem::path> HeadlessDialogs::chooseFolder(const FileRequest& request)
{
    return answerFileRequest("folder chooser", request);
}

}  // namespace vantorel
