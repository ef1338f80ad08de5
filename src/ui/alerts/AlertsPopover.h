#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "alerts/MobileNotificationsViewController.h"
#include "plist/Value.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace vantorel {

class AlertOwner;

// The pop-over in which the user edits one alert owner's recipients: mobile devices from the
// alert server with a check box each, and e-mail addresses. It is a view of the alert controller:
// every control calls the controller, and the window draws itself from the controller's state
// whenever the controller says it changed. It closes like a pop-over, when it loses the focus or
// on Escape, unless the controller holds it open (an error dialog is up); the edits reach the
// owner only then. Main thread only.
class AlertsPopover final : public QWidget, public AlertsPopoverView {
    Q_OBJECT
public:
    enum Segment { MobileSegment = 0, EmailSegment = 1 };

    explicit AlertsPopover(MobileNotificationsViewController& controller, QWidget* parent = nullptr);
    ~AlertsPopover() override;
    AlertsPopover(const AlertsPopover&) = delete;
    AlertsPopover& operator=(const AlertsPopover&) = delete;

    // Shows the owner's lists beside the control that was clicked. `desiredTab`: 1 when the click
    // was on an e-mail control, else 0.
    void openFor(AlertOwner& owner, int desiredTab, const QWidget* anchor);

    // AlertsPopoverView
    void alertsStateChanged() override;
    void selectTab(int tag) override;

    QTabWidget* segments() const { return segments_; }
    QTableWidget* deviceTable() const { return deviceTable_; }
    QTableWidget* emailTable() const { return emailTable_; }
    QLineEdit* emailField() const { return emailField_; }
    QPushButton* addButton() const { return addButton_; }
    QPushButton* refreshButton() const { return refreshButton_; }
    QPushButton* sendTestMobileButton() const { return sendTestMobile_; }
    QPushButton* sendTestEmailButton() const { return sendTestEmail_; }
    QCheckBox* mobileSwitch() const { return mobileSwitch_; }
    QCheckBox* emailSwitch() const { return emailSwitch_; }
    QLabel* upperLabel() const { return upperLabel_; }
    QLabel* updateLine() const { return updateLine_; }
    QLabel* configurationProblemLabel() const { return problem_; }

    // The text of a table cell that has no value.
    static constexpr const char* kEmptyCell = "n/a";

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildMobilePage();
    QWidget* buildEmailPage();
    void drawDevices(const pl::Array& targets);
    void drawEmails(const std::vector<std::string>& targets);
    void addFromField();
    void deleteSelectedRow(QTableWidget* table);
    void deviceCheckChanged(int row, int column);
    // Losing the focus closes the pop-over, once the focus has settled elsewhere.
    void closeIfInactive();

    MobileNotificationsViewController& controller_;
    // Between an opening and the close the controller agreed to.
    bool open_ = false;
    // Programmatic changes of the device check boxes are not the user's.
    bool drawing_ = false;
    // What the tables show, so a redraw for a label alone keeps the selection.
    pl::Array drawnDevices_;
    std::vector<std::string> drawnEmails_;
    bool tablesDrawn_ = false;

    QLabel* title_ = nullptr;
    QLabel* problem_ = nullptr;
    QTabWidget* segments_ = nullptr;
    QCheckBox* mobileSwitch_ = nullptr;
    QLabel* upperLabel_ = nullptr;
    QTableWidget* deviceTable_ = nullptr;
    QLabel* updateLine_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QPushButton* sendTestMobile_ = nullptr;
    QCheckBox* emailSwitch_ = nullptr;
    QTableWidget* emailTable_ = nullptr;
    QLineEdit* emailField_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* sendTestEmail_ = nullptr;
};

}  // namespace vantorel
