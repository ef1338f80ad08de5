/*
 * Builds the general preferences page and acts as the controller's view of it. Each pop-up is a
 * combo box whose items carry integer tags. When the user picks an item, its tag goes to the
 * matching controller handler, and the checkboxes, the user agent field and Restore Defaults
 * likewise call the controller. The controller pushes the values in force back through
 * selectPopupTag, setCheckbox and the text setters, which block signals so that showing a value
 * never calls a handler again. Until that first push every pop-up shows no selection and
 * selectedPopupTag reports -1. Every handler calls the controller, so the controller must outlive
 * the page.
 */
#include "ui/GeneralPreferencesTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/connectionStatus.h"

namespace vantorel {

namespace {

// Title of the single extra item the start-up pop-up gains when the stored policy is none of its
// listed tags.
constexpr const char* kLoadNothingTitle = "Load nothing";

}  // namespace

GeneralPreferencesTab::GeneralPreferencesTab(connectionStatus& controller, QWidget* parent)
    : QWidget(parent), controller_(controller)
{
    // Each row's label is the text shown left of its control; the form goes into the page's
    // vertical layout at the end of the constructor.
    auto* form = new QFormLayout;
    auto& c = controller_;
    using P = PreferencesPopup;

    // The controller receives the tag, not the item's position: picking "3 seconds" calls
    // handleSamplingIntervalPopup(5).
    form->addRow("Sampling interval:", addPopup(P::SamplingInterval,
                                                {{"0.5 seconds", 1},
                                                 {"1 second", 2},
                                                 {"1.5 seconds", 3},
                                                 {"2 seconds", 4},
                                                 {"3 seconds", 5},
                                                 {"4 seconds", 6},
                                                 {"5 seconds", 7},
                                                 {"10 seconds", 8}},
                                                [&c](std::int64_t tag) { c.handleSamplingIntervalPopup(tag); }));
    // Because the tag is what counts, the order on screen need not follow tag order; the last item
    // here carries tag 8.
    form->addRow("Router discovery interval:", addPopup(P::RouterDiscoveryInterval,
                                                        {{"30 seconds", 1},
                                                         {"1 minute", 2},
                                                         {"2 minutes", 3},
                                                         {"3 minutes", 4},
                                                         {"4 minutes", 5},
                                                         {"5 minutes", 6},
                                                         {"10 minutes", 7},
                                                         {"10 seconds", 8}},
                                                        [&c](std::int64_t tag) { c.handleRouterDiscoveryPopup(tag); }));
    // Unlike most lists these tags start at 0. This pop-up and the interfaces pop-up are not added
    // to the form directly but share the history row built below.
    auto* history = addPopup(P::HistoryLength,
                             {{"1 day", 0},
                              {"7 days", 1},
                              {"30 days", 2},
                              {"90 days", 3},
                              {"180 days", 4},
                              {"360 days", 5},
                              {"540 days", 6},
                              {"720 days", 7}},
                             [&c](std::int64_t tag) { c.handlemaxHistoryGraphSamplesPopup(tag); });
    // 7 and 9 are not offered. If either is stored, selectPopupTag appends it, so a stored 7
    // appears after "10".
    auto* interfaces = addPopup(P::InterfacesToSave,
                                {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}, {"8", 8}, {"10", 10}},
                                [&c](std::int64_t tag) { c.handleNICsDevicesToSavePopup(tag); });
    // Filled by the controller through setSampleFileSizeLabel; the object name lets the label be
    // found by name.
    sizeLabel_ = new QLabel(this);
    sizeLabel_->setObjectName("sampleFileSizeLabel");
    auto* historyRow = new QHBoxLayout;
    historyRow->addWidget(history);
    historyRow->addWidget(new QLabel("interfaces saved:", this));
    historyRow->addWidget(interfaces);
    historyRow->addWidget(new QLabel("file size about", this));
    historyRow->addWidget(sizeLabel_);
    historyRow->addStretch();
    form->addRow("History length:", historyRow);

    // Nineteen items, "2" to "20", each tagged with its own number.
    std::vector<std::pair<QString, int>> thresholds;
    for (int failures = 2; failures <= 20; ++failures) thresholds.emplace_back(QString::number(failures), failures);
    form->addRow("Failures before an outage:", addPopup(P::OutageThreshold, thresholds, [&c](std::int64_t tag) {
                     c.handleURLfailureOutageThreshholdPopup(tag);
                 }));

    // One list feeds two pop-ups. Each addPopup call makes its own combo box, so the two
    // selections stay independent.
    const std::vector<std::pair<QString, int>> policies = {
        {"Outages and restorations", 0}, {"Outages only", 1}, {"Restorations only", 2}, {"None", 3}};
    form->addRow("Connection notifications:",
                 addPopup(P::ConnectionNotificationPolicy, policies,
                          [&c](std::int64_t tag) { c.handleInternetConnectionSystemNotificationPrefsPopup(tag); }));
    form->addRow("URL Monitor notifications:",
                 addPopup(P::URLMonitorNotificationPolicy, policies,
                          [&c](std::int64_t tag) { c.handleURL_MonitoringSystemNotificationPrefsPopup(tag); }));
    form->addRow("Time format:", addPopup(P::TimeFormat, {{"24-hour", 0}, {"12-hour", 1}},
                                          [&c](std::int64_t tag) { c.handleTimeFormatPopup(tag); }));
    // The tags are the start-up policies the network history session acts on.
    form->addRow("At start-up:", addPopup(P::AutoloadPolicy,
                                          {{"Ask", 1},
                                           {"Start fresh", 2},
                                           {"Load last session", 3},
                                           {"Load last configuration (URL Monitors only)", 4}},
                                          [&c](std::int64_t tag) { c.handleAutoloadPolicyPopup(tag); }));

    // toggled also fires for setChecked, which is why setCheckbox blocks signals before the
    // controller sets the box.
    autosave_ = new QCheckBox("Autosave the network history every 15 minutes", this);
    connect(autosave_, &QCheckBox::toggled, this, [&c](bool on) { c.handleAutosaveCheckboxButton(on); });
    form->addRow("", autosave_);

    form->addRow("Status item:",
                 addPopup(P::StatusItemStyle, {{"Two lines", 0}, {"One line", 1}, {"Two lines, wide", 2}},
                          [&c](std::int64_t tag) { c.handleStatusItemSizePopup(tag); }));
    invertText_ = new QCheckBox("Invert the status item's text colour", this);
    connect(invertText_, &QCheckBox::toggled, this, [&c](bool on) { c.handleInvertStatusItemTextCheckbox(on); });
    form->addRow("", invertText_);

    // Ten items, "1" to "10", shared by the clipping and outlier pop-ups.
    std::vector<std::pair<QString, int>> small;
    for (int value = 1; value <= 10; ++value) small.emplace_back(QString::number(value), value);
    form->addRow("Clipping threshold:", addPopup(P::ClippingThreshold, small, [&c](std::int64_t tag) {
                     c.handleClippingSampleThreshholdPopup(tag);
                 }));
    form->addRow("Outlier threshold:",
                 addPopup(P::OutlierThreshold, small, [&c](std::int64_t tag) { c.handleOutlierThreshholdPopup(tag); }));

    // editingFinished fires on Return or when the field loses focus, and sends the whole text. A
    // cleared field sends an empty string, never the placeholder.
    userAgent_ = new QLineEdit(this);
    userAgent_->setObjectName("userAgent");
    userAgent_->setPlaceholderText("the system's own user agent");
    connect(userAgent_, &QLineEdit::editingFinished, this,
            [this, &c] { c.saveCustomUserAgent(userAgent_->text().toStdString()); });
    form->addRow("User agent:", userAgent_);

    // The button only tells the controller; any change the page shows must come back through the
    // view methods.
    auto* restore = new QPushButton("Restore Defaults", this);
    connect(restore, &QPushButton::clicked, this, [&c] { c.handleRestoreDefaultsButton(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(restore);
    layout->addLayout(buttons);
}

// Makes one combo box, stores each tag as its item's data and records the box under which, so
// later calls can find it by pop-up. A second call with the same which replaces the map entry.
QComboBox* GeneralPreferencesTab::addPopup(PreferencesPopup which, const std::vector<std::pair<QString, int>>& items,
                                           std::function<void(std::int64_t)> handler)
{
    auto* box = new QComboBox(this);
    for (const auto& [title, tag] : items) box->addItem(title, QVariant::fromValue<qlonglong>(tag));
    // Nothing is selected until the controller shows the value in force.
    box->setCurrentIndex(-1);
    // activated fires only for a choice the user makes, not for setCurrentIndex, so the handler
    // never runs when the controller selects a value. The tag is read back from the chosen item's
    // data.
    connect(box, &QComboBox::activated, this,
            [box, handler](int index) { handler(box->itemData(index).toLongLong()); });
    popups_[which] = box;
    return box;
}

void GeneralPreferencesTab::selectPopupTag(PreferencesPopup popup, std::int64_t tag)
{
    // at throws std::out_of_range for a pop-up the constructor did not add.
    QComboBox* box = popups_.at(popup);
    // Silences currentIndexChanged and the box's other signals while the program changes the
    // selection.
    const QSignalBlocker block(box);
    const int index = box->findData(QVariant::fromValue<qlonglong>(tag));
    // A listed tag is simply selected, and so is one appended by an earlier call, so repeating an
    // unlisted value adds no duplicate. For pop-ups other than the three below, an unlisted tag
    // leaves the selection as it was.
    if (index >= 0) {
        box->setCurrentIndex(index);
    } else if (popup == PreferencesPopup::OutageThreshold || popup == PreferencesPopup::InterfacesToSave) {
        // A stored value the menu does not list is still shown rather than silently replaced.
        box->addItem(QString::number(tag), QVariant::fromValue<qlonglong>(tag));
        // Example: a stored outage threshold of 25 adds the item "25" with tag 25 at the end and
        // selects it.
        box->setCurrentIndex(box->count() - 1);
    } else if (popup == PreferencesPopup::AutoloadPolicy) {
        // Any other stored policy loads nothing at start-up; the pop-up says so instead of
        // showing nothing. One such item, carrying the stored tag.
        int nothing = box->findText(kLoadNothingTitle);
        // The item is added only once. A later call with a different unlisted tag reuses it and
        // only overwrites its tag.
        if (nothing < 0) {
            box->addItem(kLoadNothingTitle);
            nothing = box->count() - 1;
        }
        // selectedPopupTag then returns the stored tag rather than a listed one.
        box->setItemData(nothing, QVariant::fromValue<qlonglong>(tag));
        box->setCurrentIndex(nothing);
    }
}

std::int64_t GeneralPreferencesTab::selectedPopupTag(PreferencesPopup popup) const
{
    const QComboBox* box = popups_.at(popup);
    // -1 means no item is selected, which is the state from addPopup until the controller first
    // selects a value.
    return box->currentIndex() < 0 ? -1 : box->currentData().toLongLong();
}

void GeneralPreferencesTab::setCheckbox(PreferencesCheckbox checkbox, bool on)
{
    // Autosave picks the autosave box; every other checkbox value picks the invert-text box.
    QCheckBox* box = checkbox == PreferencesCheckbox::Autosave ? autosave_ : invertText_;
    const QSignalBlocker block(box);
    box->setChecked(on);
}

void GeneralPreferencesTab::setUserAgentText(const std::string& text)
{
    // setText does not emit editingFinished, so showing the stored agent does not save it again.
    userAgent_->setText(QString::fromStdString(text));
}

void GeneralPreferencesTab::setSampleFileSizeLabel(const std::string& text)
{
    // The text is shown as given; the controller formats it.
    sizeLabel_->setText(QString::fromStdString(text));
}

}  // namespace vantorel
