// The SNMP window on a manager with scripted agents in virtual time: nothing leaves the process.
#include "ui/routers/SnmpWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "SnmpManagerFixture.h"

namespace vantorel::test {
namespace {

// The base fixture provides the manager, its settings, the virtual loop, the scripted agents, the
// fake dialogs, the HTTP fake and the host store used below.
class SnmpWindowTest : public SnmpManagerTest {
protected:
    // The window is made on first use, so a test can fill the settings first and the window reads
    // them when it is built.
    SnmpWindow& window()
    {
        if (!window_) {
            window_ = std::make_unique<SnmpWindow>(manager());
            window_->bringToFront();
        }
        return *window_;
    }
    // cell and popup use window_ directly, so window() must have been called before either of
    // them.
    QString cell(int row, int column) const { return window_->table()->item(row, column)->text(); }
    QComboBox* popup(int row) const
    {
        // The interface column holds a combo box as its cell widget, and this cast relies on that.
        return static_cast<QComboBox*>(window_->table()->cellWidget(row, SnmpWindow::kInterface));
    }
    // The row is selected first because the key handlers act on the table's selection.
    void press(int row, Qt::Key key)
    {
        window().table()->selectRow(row);
        QTest::keyClick(window().table(), key);
    }
    // The window goes before the fixture's own members, since TearDown runs before the fixture is
    // destroyed.
    void TearDown() override { window_.reset(); }

    std::unique_ptr<SnmpWindow> window_;
};

TEST_F(SnmpWindowTest, SwitchesAndFieldsReachTheManagerAndItsStoredSettings)
{
    // The four texts are start, end, community and port. The last two are empty, so the defaults
    // "public" and "161" appear.
    settings.texts = {"10.0.0.1", "10.0.0.2", std::nullopt, std::nullopt};
    settings.scanRateTag = 3;
    window();
    // Stored texts fill the fields; the community and port have their defaults.
    EXPECT_EQ(window().startField()->text(), "10.0.0.1");
    EXPECT_EQ(window().endField()->text(), "10.0.0.2");
    EXPECT_EQ(window().communityField()->text(), "public");
    EXPECT_EQ(window().portField()->text(), "161");
    EXPECT_EQ(window().scanRatePopup()->currentIndex(), 3);

    // Emitting activated(2) stores tag 2 and gives the manager a scan rate of 0.1.
    window().scanRatePopup()->activated(2);
    EXPECT_EQ(settings.scanRateTag, 2);
    EXPECT_DOUBLE_EQ(manager().SNMPScanRate(), 0.1);

    // The typed community and port are found in the stored settings once the switch is on.
    window().communityField()->setText("private");
    window().portField()->setText("1161");
    window().onOffSwitch()->click();
    EXPECT_TRUE(manager().snmpStatus());
    EXPECT_EQ(settings.state, true);
    EXPECT_EQ(settings.texts.communityString, "private");
    EXPECT_EQ(settings.texts.snmpPort, "1161");

    window().scanSwitch()->click();
    EXPECT_TRUE(manager().snmpScanStatus());
    EXPECT_EQ(settings.scanState, true);
    // After 0.05 s of virtual time, the status shows the first address of the range being checked.
    // By 0.5 s, an agent for that address exists and was reached with the typed community and
    // port.
    loop.advance(0.05);
    window().refresh();
    EXPECT_EQ(window().statusLine()->text(), "Checking: 10.0.0.1\n");
    loop.advance(0.5);
    ASSERT_TRUE(agents.contains("10.0.0.1"));
    EXPECT_EQ(agents["10.0.0.1"].community, "private");
    EXPECT_EQ(agents["10.0.0.1"].port, 1161);

    window().scanSwitch()->click();
    EXPECT_FALSE(manager().snmpScanStatus());
    EXPECT_EQ(settings.scanState, false);
    EXPECT_EQ(window().statusLine()->text(), "IP SNMP Scanning stopped");

    window().onOffSwitch()->click();
    EXPECT_FALSE(manager().snmpStatus());
    EXPECT_EQ(settings.state, false);
    EXPECT_EQ(window().statusLine()->text(), "SNMP Monitoring Off");
    EXPECT_FALSE(window().onOffSwitch()->isChecked());
}

TEST_F(SnmpWindowTest, InvalidScanAddressShowsTheAlertAndScansNothing)
{
    window().onOffSwitch()->click();
    // The start address has only three parts, so the alert names it and the loop creates no agent
    // even after 5 s.
    window().startField()->setText("10.0.0");
    window().endField()->setText("10.0.0.9");
    window().scanSwitch()->click();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, "Invalid IP Address: 10.0.0");
    loop.advance(5.0);
    EXPECT_TRUE(agents.creationOrder.empty());
}

TEST_F(SnmpWindowTest, TableShowsEveryRowWithItsColumns)
{
    // A manual device for interface 2 is stored before the window exists, so it is row 0 and the
    // discovered gateway is row 1.
    storeManualDevice("10.0.0.9", "2");
    window().onOffSwitch()->click();
    window().startField()->setText("10.0.0.1");
    window().endField()->setText("10.0.0.1");
    window().scanSwitch()->click();
    loop.advance(0.1);
    std::vector<std::string> names;
    // Eleven interfaces, eth1 to eth11, so the popup has 11 items.
    for (int i = 1; i <= 11; ++i) names.push_back("eth" + std::to_string(i));
    discover("10.0.0.1", "gateway", names);
    // Two poll replies are sent 2 s apart, so the status can show a measured rate.
    agents.reply("10.0.0.1", pollReply("1", 100000, 1000, 2000));
    loop.advance(2.0);
    agents.reply("10.0.0.1", pollReply("1", 100200, 3000, 6000));
    window().refresh();

    RouterDeviceTable& table = *window().table();
    ASSERT_EQ(table.rowCount(), 2);
    // The manual device has no discovered name yet, so its name shows "-" and its key.
    EXPECT_EQ(cell(0, SnmpWindow::kName), "- : 10.0.0.9#2");
    EXPECT_EQ(cell(0, SnmpWindow::kAddress), "10.0.0.9");
    EXPECT_EQ(cell(1, SnmpWindow::kName), "gateway : eth1");
    EXPECT_EQ(cell(1, SnmpWindow::kAddress), "10.0.0.1");
    EXPECT_TRUE(cell(1, SnmpWindow::kStatus).startsWith("✅ In: ")) << cell(1, SnmpWindow::kStatus).toStdString();
    EXPECT_EQ(table.item(1, SnmpWindow::kPlot)->checkState(), Qt::Checked);
    // The popup lists the interfaces by number, not by text.
    ASSERT_EQ(popup(1)->count(), 11);
    // Item i reads "i+1: name", for example index 1 is "2: eth2".
    EXPECT_EQ(popup(1)->itemText(1), "2: eth2");
    EXPECT_EQ(popup(1)->itemText(10), "11: eth11");
    EXPECT_EQ(popup(1)->currentText(), "1: eth1");
    // The manual device has not answered: its row shows its key.
    EXPECT_EQ(popup(0)->currentText(), "10.0.0.9#2");

    // Switching monitoring off removes the discovered row. The manual device stays and is shown as
    // Manually Added.
    window().onOffSwitch()->click();
    window().refresh();
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(cell(0, SnmpWindow::kStatus), "Manually Added");
}

TEST_F(SnmpWindowTest, InterfacePopupAndPlotColumnAct)
{
    window().onOffSwitch()->click();
    window().startField()->setText("10.0.0.1");
    window().endField()->setText("10.0.0.1");
    window().scanSwitch()->click();
    loop.advance(0.1);
    discover("10.0.0.1", "gateway", {"eth1", "eth2", "eth3"});
    window().refresh();
    ASSERT_EQ(window().table()->rowCount(), 1);

    popup(0)->activated(2);
    QCoreApplication::processEvents();
    ASSERT_EQ(window().table()->rowCount(), 2);
    EXPECT_EQ(cell(1, SnmpWindow::kName), "gateway : eth3");

    // Unchecking Plot pauses that interface in the manager and shows Paused, and checking it again
    // clears the pause.
    window().table()->item(1, SnmpWindow::kPlot)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(manager().SNMP_InterfaceForKey("10.0.0.1#3")->monitoringUserPaused);
    EXPECT_EQ(cell(1, SnmpWindow::kStatus), "Paused");
    window().table()->item(1, SnmpWindow::kPlot)->setCheckState(Qt::Checked);
    EXPECT_FALSE(manager().SNMP_InterfaceForKey("10.0.0.1#3")->monitoringUserPaused);
}

TEST_F(SnmpWindowTest, AddDeviceWindowAddsAManualDevice)
{
    window().addDeviceButton()->click();
    SnmpAddDeviceWindow* add = window().addDeviceWindow();
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isVisible());

    // An address with three parts raises the alert. The window stays open and no row is added.
    add->addressField()->setText("192.168.1");
    add->addDevice();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, "Invalid IP address.");
    EXPECT_TRUE(add->isVisible());
    EXPECT_EQ(window().table()->rowCount(), 0);

    add->addressField()->setText("192.168.1.1");
    add->communityField()->setText("secret");
    add->portField()->setText("1161");
    add->addDevice();
    EXPECT_FALSE(add->isVisible());
    ASSERT_EQ(window().table()->rowCount(), 1);
    EXPECT_EQ(cell(0, SnmpWindow::kAddress), "192.168.1.1");
    EXPECT_EQ(cell(0, SnmpWindow::kStatus), "Manually Added");
    // The manual list key is the address with interface 1, and the typed port "1161" is stored as
    // an integer.
    ASSERT_TRUE(settings.manualList.contains("192.168.1.1#1"));
    const pl::Dict& record = *settings.manualList.at("192.168.1.1#1").asDict();
    EXPECT_EQ(record.at("communityString"), pl::Value("secret"));
    EXPECT_EQ(record.at("port"), pl::Value(1161));

    // The same address again: the alert, the window closes, no second row.
    window().addDeviceButton()->click();
    // A duplicate address raises its alert and closes the window without adding a second row.
    add->addressField()->setText("192.168.1.1");
    add->addDevice();
    EXPECT_EQ(dialogs.alerts.back().messageText, "IP address already exists.");
    EXPECT_FALSE(add->isVisible());
    EXPECT_EQ(window().table()->rowCount(), 1);
}

TEST_F(SnmpWindowTest, ReturnEditsTheSelectedRow)
{
    storeManualDevice("10.0.0.9", "2");
    press(0, Qt::Key_Return);
    SnmpPropertyPanel* panel = window().propertyPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->shown().ipAddress, "10.0.0.9");
    EXPECT_EQ(panel->portField()->text(), "161");

    panel->interfaceCustomNameField()->setText("Uplink");
    panel->deviceCustomNameField()->setText("Basement");
    panel->invertBox()->setChecked(true);
    panel->save();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(cell(0, SnmpWindow::kName), "Basement : Uplink");
    EXPECT_TRUE(manager().SNMP_InterfaceForKey("10.0.0.9#2")->invertInOut);
    // The stored properties hold the interface name and the invert flag as the string "1", but not
    // the device custom name, although the row shows it.
    EXPECT_EQ(
        host.properties.at("10.0.0.9#2"),
        pl::Value(pl::Dict{{"deviceType", "SNMP_Interface"}, {"interfaceCustomName", "Uplink"}, {"invertInOut", "1"}}));
}

TEST_F(SnmpWindowTest, DeleteKeyDeletesTheSelectedRows)
{
    storeManualDevice("10.0.0.8");
    storeManualDevice("10.0.0.9");
    // Select all and Delete remove both rows. The stored manual list and the manager's device
    // dictionary empty too.
    window().table()->selectAll();
    QTest::keyClick(window().table(), Qt::Key_Delete);
    EXPECT_EQ(window().table()->rowCount(), 0);
    EXPECT_TRUE(settings.manualList.empty());
    EXPECT_TRUE(manager().SNMP_Devices_Dict().empty());
    loop.advance(0.1);
}

TEST_F(SnmpWindowTest, DAndPKeysReviewTheRecordedRepliesOrSayWhyNot)
{
    storeManualDevice("10.0.0.9");
    press(0, Qt::Key_D);
    // With monitoring off the device has not answered, so D gives the alert and opens no review.
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, "Router is not responding");
    EXPECT_EQ(window().reviewWindow(), nullptr);

    window().onOffSwitch()->click();
    loop.advance(0.5);
    // The recorded replies are set on the agent's channel after monitoring has run for 0.5 s. The
    // review shows them as a quoted key and value pair.
    agents["10.0.0.9"].channel->recorded = {{"10.0.0.9,1.3.6.1.2.1.1.5.0", "<30 82>"}};
    press(0, Qt::Key_P);
    RouterReviewWindow* review = window().reviewWindow();
    ASSERT_NE(review, nullptr);
    EXPECT_TRUE(review->isVisible());
    // The command line uses the default community public, since none was set.
    EXPECT_EQ(review->commandLineField()->text(), "snmpwalk -c public -O n 10.0.0.9");
    EXPECT_TRUE(review->reportView()->toPlainText().contains("\"10.0.0.9,1.3.6.1.2.1.1.5.0\" : \"<30 82>\""));
    EXPECT_TRUE(review->makeField()->text().isEmpty());
    EXPECT_EQ(dialogs.alerts.size(), 1u);

    // Once the device is known to report traffic, P only says so; D still reviews.
    review->hide();
    // The flag is set directly, standing in for traffic that was received.
    manager().deviceForAddress("10.0.0.9")->anyNonZeroTrafficDataEverReceived = true;
    press(0, Qt::Key_P);
    EXPECT_EQ(dialogs.alerts.back().messageText, "Router Monitoring in Progress");
    EXPECT_FALSE(review->isVisible());
    press(0, Qt::Key_D);
    EXPECT_TRUE(review->isVisible());
    EXPECT_EQ(dialogs.alerts.size(), 2u);
}

TEST_F(SnmpWindowTest, SendClosesTheReviewAndSendsTheReviewedTextWithTheFields)
{
    storeManualDevice("10.0.0.9");
    window().onOffSwitch()->click();
    loop.advance(0.5);
    agents["10.0.0.9"].channel->recorded = {{"10.0.0.9,1.3.6.1.2.1.1.5.0", "<30 82>"}};
    press(0, Qt::Key_D);
    RouterReviewWindow* review = window().reviewWindow();
    ASSERT_NE(review, nullptr);
    // The spaces around " Maker " are gone in the sent body, which reads rmak=Maker.
    review->makeField()->setText(" Maker ");
    review->modelField()->setText("R7");
    review->emailField()->setText("me@example.test");
    QPushButton* send = nullptr;
    for (QPushButton* button : review->findChildren<QPushButton*>())
        if (button->text() == "Send") send = button;
    ASSERT_NE(send, nullptr);
    send->click();
    EXPECT_FALSE(review->isVisible());
    ASSERT_EQ(http.count(), 1u);
    EXPECT_EQ(http.request(0).url, "http://alerts.test/rrpt.php");
    // The body is form-encoded: %7B%0A%20%20%22 is an opening brace, a newline, two spaces and a
    // quote, and @ becomes %40.
    EXPECT_TRUE(http.request(0).body.starts_with("rrpt=%7B%0A%20%20%2210.0.0.9%2C1.3.6.1.2.1.1.5.0%22"));
    EXPECT_TRUE(http.request(0).body.ends_with("&rmak=Maker&rmod=R7&addr=me%40example.test&"));
    http.complete(0, 200, "Mail Sent.");
    // The reply is completed and the pending loop work runs before the success alert is checked.
    loop.runPending();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, "Sent successfully!");
}

}  // namespace
}  // namespace vantorel::test
