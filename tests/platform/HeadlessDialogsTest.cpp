/*
 * Checks that HeadlessDialogs answers without a user. An alert returns the button chosen by its
 * last field and logs both the question and that button's quoted title. A file panel returns the
 * proposed path only while unattendedTakesProposal is set, and nothing otherwise.
 */
#include "platform/HeadlessDialogs.h"

#include <gtest/gtest.h>

#include "support/Fakes.h"

namespace vantorel {
namespace {

TEST(HeadlessDialogsTest, AnswersUnattendedButtonAndLogsQuestionAndAnswer)
{
    test::RecordingLogger log;
    HeadlessDialogs dialogs(log);
    AlertRequest alert{
        "Display User Manual?", "The User Manual can be found under the Help menu.", {"Show", "Cancel"}, 1};
    // The last field, 1, picks the second button, "Cancel", so the result is one past
    // kAlertFirstButtonReturn.
    EXPECT_EQ(dialogs.runModalAlert(alert), kAlertFirstButtonReturn + 1);
    EXPECT_TRUE(log.contains("Display User Manual?"));
    EXPECT_TRUE(log.contains("\"Cancel\""));
}

TEST(HeadlessDialogsTest, FilePanelsTakeProposalOnlyWhenThePolicySaysSo)
{
    test::RecordingLogger log;
    HeadlessDialogs dialogs(log);
    FileRequest request{"Choose Autosave Folder", "/tmp/Vantorel Sessions", {}, true};
    EXPECT_EQ(dialogs.chooseFolder(request), std::filesystem::path("/tmp/Vantorel Sessions"));
    request.unattendedTakesProposal = false;
    EXPECT_EQ(dialogs.runSavePanel(request), std::nullopt);
}

}  // namespace
}  // namespace vantorel
