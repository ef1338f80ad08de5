/*
 * These tests drive the test regime tab over a connectionTester that runs on a fake platform, and
 * check both the widgets and the tester state behind them. The fixture can write regime property
 * lists into the "Test Regimes" data folder and set preferences. The tests do that before makeTab,
 * which builds the tester and then the tab over it. Widgets are found by object name, and clicks
 * go through QTest or through emitted signals. The private main forces the offscreen platform so
 * that no display is needed.
 */
#include "ui/regimes/TestRegimeTab.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "app/Settings.h"
#include "connection/connectionTester.h"
#include "plist/XmlPlist.h"
#include "support/Fakes.h"
#include "ui/regimes/RegimeEditorWindow.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// Builds a record dictionary under the keys a, t, s and f. The tab shows the address in column 0,
// the total in column 1 and the failed count in column 3. For example, record("example.org", 143,
// 139, 4) shows 143 and 4.
AddressRecord record(const std::string& address, std::int64_t total, std::int64_t successful, std::int64_t failed)
{
    return AddressRecord{{"a", address}, {"t", total}, {"s", successful}, {"f", failed}};
}

class TestRegimeTabTest : public ::testing::Test {
protected:
    // Writes the regime as an XML property list named `name`. A failed write stops only this
    // helper, as gtest fatal assertions do in a void function, and the test runs on.
    void writeRegime(const std::string& name, const TestRegime& regime)
    {
        const fs::path folder = tp.files.layout().applicationDataDirectory / "Test Regimes";
        fs::create_directories(folder);
        ASSERT_TRUE(pl::writeXmlFileAtomically(folder / name, regime.toPropertyList()));
    }

    void makeTab()
    {
        // A fresh tester is made on each call. The tab holds a reference to it, so `tester` is
        // declared before `tab` and is destroyed after it.
        tester = std::make_unique<connectionTester>(platform, settings, log, nullptr, PingEngineFactory{});
        tab = std::make_unique<TestRegimeTab>(*tester);
        // The tab is shown and pending events are processed so that isVisible checks on the
        // buttons reflect the layout.
        tab->resize(760, 480);
        tab->show();
        QApplication::processEvents();
    }

    template <typename T>
    T* child(const char* name)
    {
        // The search is recursive by object name. A missing widget is reported with its name but
        // still returns null.
        T* found = tab->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // These helpers read the table model rather than the painted view.
    QTableView* table() { return child<QTableView>("regimeTable"); }
    int rows() { return table()->model()->rowCount(); }
    QString cell(int row, int column) { return table()->model()->index(row, column).data().toString(); }
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }

    // Members are built in declaration order, so tp exists before platform, settings and log take
    // their parts from it.
    test::TestPlatform tp;
    Platform platform = tp.platform();
    Settings settings{tp.preferences};
    ActivityLog log{tp.runLoop};
    std::unique_ptr<connectionTester> tester;
    std::unique_ptr<TestRegimeTab> tab;
};

TEST_F(TestRegimeTabTest, RendersAUserRegime)
{
    // The first list has four records and the other lists one each. The table is expected to show
    // exactly the four records of the first list.
    writeRegime("Home Network", TestRegime{std::nullopt,
                                           {record("example.com", 120, 118, 2), record("example.net", 96, 96, 0),
                                            record("example.org", 143, 139, 4), record("iana.org", 57, 57, 0)},
                                           {record("example.edu", 30, 29, 1)},
                                           {record("192.0.2.53", 12, 12, 0)}});
    tp.preferences.set("currentTestRegimeName", "Home Network");
    makeTab();

    auto* popup = child<QComboBox>("regimePopup");
    // Two entries: the built-in Default regime and the one written above.
    ASSERT_EQ(popup->count(), 2);
    EXPECT_EQ(popup->currentText(), "Home Network");
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(cell(2, 0), "example.org");
    EXPECT_EQ(cell(2, 1), "143");
    EXPECT_EQ(cell(2, 3), "4");
    EXPECT_EQ(child<QLabel>("addressCount")->text(), "4 addresses");
    EXPECT_TRUE(child<QPushButton>("editRegime")->isVisible());
    EXPECT_TRUE(child<QPushButton>("deleteRegime")->isVisible());
    // Row deletion is offered only once rows are selected, so the button starts hidden.
    EXPECT_FALSE(child<QPushButton>("deleteRows")->isVisible());

    table()->selectRow(1);
    QApplication::processEvents();
    EXPECT_TRUE(child<QPushButton>("deleteRows")->isVisible());

    // Screenshot for a reviewer, in the build folder.
    const QPixmap shot = tab->grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save("screenshot-test-regime-tab.png"));
}

TEST_F(TestRegimeTabTest, ShowDefaultProtocolsSortingAndDeleteRows)
{
    makeTab();
    EXPECT_EQ(child<QComboBox>("regimePopup")->currentText(), "Default");
    EXPECT_EQ(rows(), 0);
    // Before showDefault is clicked, the count label already gives the Default regime's size while
    // the table stays empty.
    EXPECT_EQ(child<QLabel>("addressCount")->text(), "7589 addresses");
    EXPECT_FALSE(child<QPushButton>("editRegime")->isVisible());

    click("showDefault");
    EXPECT_EQ(rows(), 7589);
    EXPECT_TRUE(child<QPushButton>("editRegime")->isVisible());
    // The built-in regime can be edited but offers no delete.
    EXPECT_FALSE(child<QPushButton>("deleteRegime")->isVisible());

    // Choosing protocol 2 sets it on the tester and narrows the list from 7589 to 16 addresses.
    click("protocolSegment2");
    EXPECT_EQ(tester->currentTestProtocol(), 2);
    EXPECT_EQ(rows(), 16);
    EXPECT_EQ(child<QLabel>("addressCount")->text(), "16 addresses");

    // A click on the address header sorts the tester's list, not just the view.
    QHeaderView* header = table()->horizontalHeader();
    // The click lands 5 px inside section 0 at half the header height, so it hits the address
    // column's header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionPosition(0) + 5, header->height() / 2));
    ASSERT_EQ(header->sortIndicatorSection(), 0);
    std::vector<std::string> shown;
    for (int row = 0; row < rows(); ++row) shown.push_back(cell(row, 0).toStdString());
    std::vector<std::string> walked;
    for (const auto& entry : tester->pingIPAddressArray()) walked.push_back(recordAddress(entry));
    EXPECT_EQ(shown, walked);
    // Either order passes because the sort direction of a first header click is not asserted.
    EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()) || std::is_sorted(walked.rbegin(), walked.rend()));

    table()->selectRow(0);
    QApplication::processEvents();
    ASSERT_TRUE(child<QPushButton>("deleteRows")->isVisible());
    // The address is kept before deletion, so the check can show that the first row really left
    // the list: 16 rows become 15.
    const std::string first = walked.front();
    click("deleteRows");
    EXPECT_EQ(rows(), 15);
    EXPECT_NE(cell(0, 0).toStdString(), first);
    EXPECT_FALSE(child<QPushButton>("deleteRows")->isVisible());
}

TEST_F(TestRegimeTabTest, EditorCreatesARegime)
{
    makeTab();
    click("newRegime");
    RegimeEditorWindow* editor = tab->editorWindow();
    ASSERT_TRUE(editor->isVisible());

    QString text;
    // Ten lines, host0.example to host9.example. The chop drops the final newline so that no empty
    // last line follows.
    for (int i = 0; i < 10; ++i) text += QString("host%1.example\n").arg(i);
    text.chop(1);
    for (int list = 0; list < kTestRegimeListCount; ++list)
        editor->findChild<QPlainTextEdit*>(QString("regimeText%1").arg(list))->setPlainText(text);
    EXPECT_EQ(editor->findChild<QLabel*>("regimeCount0")->text(), "10 addresses");
    editor->findChild<QLineEdit*>("regimeName")->setText("Loopback Lab");
    EXPECT_TRUE(editor->grab().save("screenshot-test-regime-editor.png"));

    // The fake dialog queue answers the alert that Create raises, so the click does not wait for a
    // user.
    tp.dialogs.alertAnswers.push_back(kAlertFirstButtonReturn + 1);  // "Continue Anyway"
    QTest::mouseClick(editor->findChild<QPushButton*>("regimeCreate"), Qt::LeftButton);
    QApplication::processEvents();

    EXPECT_FALSE(editor->isVisible());
    auto* popup = child<QComboBox>("regimePopup");
    EXPECT_EQ(popup->currentText(), "Loopback Lab");
    EXPECT_EQ(rows(), 10);
    EXPECT_TRUE(child<QPushButton>("deleteRegime")->isVisible());

    // Back to the built-in regime through the pop-up, as a user would choose it.
    popup->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so it
    // is emitted here to run the tab's handler.
    Q_EMIT popup->activated(0);
    EXPECT_EQ(tester->currentTestRegimeName(), "Default");
    EXPECT_EQ(rows(), 0);
}

TEST_F(TestRegimeTabTest, TheEditorSaysSaveWhenItsNameIsAnExistingRegime)
{
    writeRegime("Home Network", TestRegime{std::nullopt,
                                           {record("example.com", 1, 1, 0)},
                                           {record("example.edu", 0, 0, 0)},
                                           {record("192.0.2.53", 0, 0, 0)}});
    tp.preferences.set("currentTestRegimeName", "Home Network");
    makeTab();
    RegimeEditorWindow* editor = tab->editorWindow();
    // The editor window exists before it is shown, so its children can be looked up once and
    // reused for the edit and new flows.
    auto* confirm = editor->findChild<QPushButton*>("regimeCreate");
    auto* name = editor->findChild<QLineEdit*>("regimeName");

    click("editRegime");
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(name->text(), "Home Network");
    // The confirm button says Save only when the typed name matches an existing user regime.
    EXPECT_EQ(confirm->text(), "Save");
    // Another name makes another regime; the built-in one is never replaced.
    name->setText("Home Network 2");
    EXPECT_EQ(confirm->text(), "Create");
    name->setText("Default");
    EXPECT_EQ(confirm->text(), "Create");
    editor->close();

    click("newRegime");
    EXPECT_EQ(confirm->text(), "Create");
    name->setText("Home Network");  // replaces that regime when confirmed
    EXPECT_EQ(confirm->text(), "Save");
}

TEST_F(TestRegimeTabTest, TestingControlsDriveTheTesterAndTheFullHttpRule)
{
    makeTab();
    auto* method = tab->methodPopup();
    auto* interval = tab->intervalPopup();
    // Interval tag 4 is the starting choice with the default method.
    EXPECT_EQ(interval->currentData().toInt(), 4);
    EXPECT_TRUE(tab->testingSwitch()->isChecked());

    // Tag 4 is found by item data, not by index, and activated is emitted by hand as above.
    method->setCurrentIndex(method->findData(4));
    Q_EMIT method->activated(method->currentIndex());
    EXPECT_EQ(tester->ACT_TestMethod(), 4);
    EXPECT_EQ(interval->currentData().toInt(), 6);  // 180 s
    auto* items = qobject_cast<QStandardItemModel*>(interval->model());
    // With method 4 the short interval tags and tags 10 and 13 are disabled in the model, while
    // tag 9 stays enabled.
    for (int tag : {1, 2, 3, 4, 5, 10, 13}) EXPECT_FALSE(items->item(interval->findData(tag))->isEnabled()) << tag;
    EXPECT_TRUE(items->item(interval->findData(9))->isEnabled());

    method->setCurrentIndex(method->findData(0));
    Q_EMIT method->activated(method->currentIndex());
    EXPECT_EQ(interval->currentData().toInt(), 3);  // back to 30 s
    EXPECT_TRUE(items->item(interval->findData(1))->isEnabled());

    // Toggling the switch stops the tester and stores false under ACT_state in the preferences.
    tab->testingSwitch()->setChecked(false);
    EXPECT_FALSE(tester->currentlyTesting());
    EXPECT_EQ(tp.preferences.values["ACT_state"], pl::Value(false));
}

// Restore Defaults and the like change the settings through the tester, not through the controls.
TEST_F(TestRegimeTabTest, TheControlsFollowChangesMadeElsewhere)
{
    makeTab();
    tester->ACTonOffSwitch(false);
    EXPECT_FALSE(tab->testingSwitch()->isChecked());
    tester->handleConnectionTestMethodPopup(2);
    EXPECT_EQ(tab->methodPopup()->currentData().toInt(), 2);
    tester->ACTonOffSwitch(true);
    EXPECT_TRUE(tab->testingSwitch()->isChecked());
    EXPECT_TRUE(tester->currentlyTesting());
    // Turning testing back on after method 2 leaves interval tag 4 selected.
    EXPECT_EQ(tab->intervalPopup()->currentData().toInt(), 4);
}

}  // namespace
}  // namespace vantorel

int main(int argc, char** argv)
{
    // These tests never need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QT_QPA_PLATFORM is set before QApplication exists, because the platform plugin is chosen
    // when it is constructed. The application must exist before any widget is made.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
