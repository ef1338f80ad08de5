// The UPnP window on a manager with a fake SSDP socket and scripted HTTP in virtual time: no
// search leaves the process.
#include "ui/routers/UPnPWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "UPnPFakes.h"

namespace vantorel::test {
namespace {

// The device key is the host and port of this description location.
constexpr const char* kLocation = "http://192.168.1.1:5000/rootDesc.xml";
constexpr const char* kKey = "192.168.1.1:5000";

// The base fixture is built before the window member, so `manager` exists when the window takes
// it.
class UPnPWindowTest : public ::testing::Test, protected UPnPManagerFixture {
protected:
    UPnPWindowTest() { window.bringToFront(); }

    // Switched on from the window, one gateway found and described.
    void describedGateway()
    {
        window.monitoringSwitch()->click();
        network.open->deliver(ssdpAnswer(kLocation));
        http.complete(http.lastIndex(), 200, gatewayDescription());
    }
    QString cell(int row, int column) const { return window.table()->item(row, column)->text(); }
    void press(int row, Qt::Key key)
    {
        window.table()->selectRow(row);
        QTest::keyClick(window.table(), key);
    }

    UPnPWindow window{manager};
};

TEST_F(UPnPWindowTest, SwitchReachesTheManagerAndTheLogShowsDiscovery)
{
    window.monitoringSwitch()->click();
    EXPECT_TRUE(manager.upnpStatus());
    EXPECT_TRUE(settings.on);
    ASSERT_EQ(network.sent.size(), 1u);
    // One search goes out, to the SSDP multicast group address.
    EXPECT_EQ(network.sent[0].host, "239.255.255.250");

    network.open->deliver(ssdpAnswer(kLocation));
    EXPECT_EQ(window.discoveryLog()->toPlainText().toStdString(), std::string("Device Detected: ") + kKey + "\n");
    ASSERT_EQ(window.table()->rowCount(), 1);

    // Switching off closes the socket and clears both the table and the discovery log.
    window.monitoringSwitch()->click();
    EXPECT_FALSE(manager.upnpStatus());
    EXPECT_FALSE(settings.on);
    EXPECT_EQ(network.open, nullptr);
    EXPECT_EQ(window.table()->rowCount(), 0);
    EXPECT_TRUE(window.discoveryLog()->toPlainText().isEmpty());
}

TEST_F(UPnPWindowTest, TableShowsNameKeyStatusAndPlot)
{
    describedGateway();
    window.refresh();
    ASSERT_EQ(window.table()->rowCount(), 1);
    EXPECT_EQ(cell(0, UPnPWindow::kName), "Gateway 2");
    EXPECT_EQ(cell(0, UPnPWindow::kDeviceKey), kKey);
    // The status cell matches the manager's text for that row, which is not the "-" placeholder.
    EXPECT_EQ(cell(0, UPnPWindow::kStatus).toStdString(), manager.statusForRow(0));
    EXPECT_NE(cell(0, UPnPWindow::kStatus), "-");
    EXPECT_EQ(window.table()->item(0, UPnPWindow::kPlot)->checkState(), Qt::Checked);

    // Unchecking Plot turns off plotInGraph and shows Monitoring paused. Checking it again shows
    // Monitoring restarted.
    window.table()->item(0, UPnPWindow::kPlot)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(manager.deviceForKey(kKey)->plotInGraph);
    EXPECT_EQ(cell(0, UPnPWindow::kStatus), "Monitoring paused");
    window.table()->item(0, UPnPWindow::kPlot)->setCheckState(Qt::Checked);
    EXPECT_TRUE(manager.deviceForKey(kKey)->plotInGraph);
    EXPECT_EQ(cell(0, UPnPWindow::kStatus), "Monitoring restarted");
}

TEST_F(UPnPWindowTest, ReturnOpensThePropertyPanelAndSaveStoresIt)
{
    describedGateway();
    press(0, Qt::Key_Return);
    UPnPPropertyPanel* panel = window.propertyPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->nameField()->text(), "Gateway 2");
    EXPECT_EQ(panel->controlURLField()->text(), "ctl/CmnIfCfg");

    panel->nameField()->setText("Basement");
    panel->inCommandField()->setText("GetIn");
    panel->invertBox()->setChecked(true);
    panel->save();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(cell(0, UPnPWindow::kName), "Basement");
    // The panel is saved as a string dictionary under the device key, with the invert flag stored
    // as "1". The rename is recorded on the host as well.
    const pl::Dict& stored = *host.profiles.at(kKey).asDict();
    EXPECT_EQ(*stored.at("UPnPDataInCommand").asString(), "GetIn");
    EXPECT_EQ(*stored.at("invertInOut").asString(), "1");
    // The SOAP pieces keep their spaces.
    EXPECT_EQ(*stored.at("SOAP3Text").asString(), " xmlns:u=\"");
    EXPECT_EQ(host.renames.back(), std::make_pair(std::string(kKey), std::string("Basement")));
}

TEST_F(UPnPWindowTest, DeleteKeyDeletesTheSelectedGateway)
{
    describedGateway();
    press(0, Qt::Key_Delete);
    EXPECT_EQ(window.table()->rowCount(), 0);
    EXPECT_TRUE(manager.UPnP_Devices.empty());
}

TEST_F(UPnPWindowTest, DKeySurveysTheGatewayAndOpensTheReviewWindow)
{
    describedGateway();
    // D fetches the location URL again. Completing that fetch opens the review, with the discovery
    // response and the location in the report.
    const std::size_t before = http.count();
    press(0, Qt::Key_D);
    ASSERT_EQ(http.count(), before + 1);
    EXPECT_EQ(http.request(http.lastIndex()).url, kLocation);
    http.complete(http.lastIndex(), 200, "<root><modelName>Gateway 2</modelName></root>");
    RouterReviewWindow* review = window.reviewWindow();
    ASSERT_NE(review, nullptr);
    EXPECT_TRUE(review->isVisible());
    EXPECT_TRUE(review->reportView()->toPlainText().contains("UPnP Discovery Response:"));
    EXPECT_TRUE(review->reportView()->toPlainText().contains(kLocation));
    EXPECT_TRUE(review->makeField()->text().isEmpty());
}

TEST_F(UPnPWindowTest, PSurveysOnlyAGatewayNotKnownToWorkAndDAlways)
{
    describedGateway();
    const std::size_t before = http.count();
    // Never answered a traffic request: P surveys as D does.
    press(0, Qt::Key_P);
    EXPECT_EQ(http.count(), before + 1);
    EXPECT_TRUE(dialogs.alerts.empty());

    // A gateway known to report traffic: P only says so, D surveys anyway.
    manager.deviceForKey(kKey)->anyNonZeroTrafficDataEverReceived = true;
    press(0, Qt::Key_P);
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, "Router Monitoring in Progress");
    // The P press made no new request, while D still adds one and raises no alert.
    EXPECT_EQ(http.count(), before + 1);
    press(0, Qt::Key_D);
    EXPECT_EQ(http.count(), before + 2);
    EXPECT_EQ(dialogs.alerts.size(), 1u);
}

}  // namespace
}  // namespace vantorel::test
