/*
 * Edits color themes through a ColorThemeEditor. Every control forwards the user's changes to the
 * editor, and the editor calls back the controls-changed handler, which makes the window re-read
 * all of its state. The populating_ flag, together with signal blockers on the popups, keeps that
 * re-reading from being reported back as user choices. A new theme is named in a window-modal
 * sheet that stays open until the editor accepts the name. The destructor clears the handler so
 * the editor stops calling the window.
 */
#include "ui/themes/ColorThemeEditorWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/themes/ColorWell.h"
#include "ui/themes/SwatchView.h"

namespace vantorel {

namespace {

void fill(QComboBox& popup, const std::vector<std::string>& items, const std::string& selected)
{
    // Blocks the popup's signals while it is cleared and refilled.
    const QSignalBlocker block(&popup);
    popup.clear();
    for (const std::string& item : items) popup.addItem(QString::fromStdString(item));
    // findText returns -1 for a name that is not in the list, and setCurrentIndex(-1) then leaves
    // the popup with nothing selected.
    popup.setCurrentIndex(popup.findText(QString::fromStdString(selected)));
}

}  // namespace

ColorThemeEditorWindow::ColorThemeEditorWindow(ColorThemeEditor& editor, QWidget* parent)
    : QWidget(parent, Qt::Window), editor_(editor)
{
    setWindowTitle("Color Themes");
    auto* layout = new QVBoxLayout(this);

    auto* themeRow = new QHBoxLayout;
    themeRow->addWidget(new QLabel("Theme:"));
    themePopup_ = new QComboBox;
    themeRow->addWidget(themePopup_, 1);
    newTheme_ = new QPushButton("New Theme…");
    deleteTheme_ = new QPushButton("Delete Theme…");
    themeRow->addWidget(newTheme_);
    themeRow->addWidget(deleteTheme_);
    layout->addLayout(themeRow);

    auto* elementRow = new QHBoxLayout;
    elementRow->addWidget(new QLabel("Element:"));
    elementPopup_ = new QComboBox;
    elementRow->addWidget(elementPopup_, 1);
    groupCheckBox_ = new QCheckBox("Group Elements");
    elementRow->addWidget(groupCheckBox_);
    colorWell_ = new ColorWell;
    elementRow->addWidget(colorWell_);
    layout->addLayout(elementRow);

    auto* mixBox = new QGroupBox("Derivative Color");
    auto* mixForm = new QFormLayout(mixBox);
    derivativePopup_ = new QComboBox;
    mixForm->addRow("Source element:", derivativePopup_);
    auto* mixRow = new QHBoxLayout;
    derivativeWell_ = new ColorWell;
    mixPercentage_ = new QSpinBox;
    mixPercentage_->setRange(0, 100);
    mixPercentage_->setSuffix(" %");
    mixRow->addWidget(derivativeWell_);
    mixRow->addWidget(mixPercentage_);
    mixRow->addStretch(1);
    mixForm->addRow("Mix with:", mixRow);
    auto* swatchRow = new QHBoxLayout;
    sourceSwatch_ = new SwatchView;
    mixSwatch_ = new SwatchView;
    applyMix_ = new QPushButton("Apply Mix");
    swatchRow->addWidget(sourceSwatch_);
    swatchRow->addWidget(new QLabel("→"));
    swatchRow->addWidget(mixSwatch_);
    swatchRow->addWidget(applyMix_);
    swatchRow->addStretch(1);
    mixForm->addRow("Source, mix:", swatchRow);
    layout->addWidget(mixBox);
    layout->addStretch(1);

    connect(themePopup_, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        // An empty name is ignored because it only appears while a popup has no selection.
        if (!populating_ && !name.isEmpty()) editor_.chooseColorTheme(name.toStdString());
    });
    connect(elementPopup_, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        if (!populating_ && !name.isEmpty()) editor_.chooseThemeElement(name.toStdString());
    });
    connect(derivativePopup_, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        if (!populating_ && !name.isEmpty()) editor_.chooseDerivativeColorThemeElement(name.toStdString());
    });
    connect(groupCheckBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (!populating_) editor_.toggleGroupColorElements(on);
    });
    // valueChanged fires on every step, so the editor sees each intermediate percentage.
    connect(mixPercentage_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!populating_) editor_.setMixPercentage(value);
    });
    // The color wells report through handlers rather than Qt signals, and they are not gated by
    // populating_.
    colorWell_->setChosenHandler([this](const RgbaColor& color) { editor_.setElementColor(color); });
    derivativeWell_->setChosenHandler([this](const RgbaColor& color) { editor_.setDerivativeMixColor(color); });
    connect(applyMix_, &QPushButton::clicked, this, [this] { editor_.applyDerivativeMixColor(); });
    connect(newTheme_, &QPushButton::clicked, this, [this] { showColorThemeGetNewNameSheet(); });
    connect(deleteTheme_, &QPushButton::clicked, this, [this] { editor_.removeTheme(); });

    buildNameSheet();
    // The handler is installed only after all controls exist, and just before the first fill.
    editor_.setControlsChangedHandler([this] { populateColorThemeMenu(); });
    populateColorThemeMenu();
}

ColorThemeEditorWindow::~ColorThemeEditorWindow() { editor_.setControlsChangedHandler({}); }

void ColorThemeEditorWindow::buildNameSheet()
{
    // The sheet is built once and hidden rather than destroyed, so showing it again reuses the
    // same dialog.
    nameSheet_ = new QDialog(this);
    nameSheet_->setWindowTitle("New Theme");
    // Window modality blocks only this window while the sheet is open.
    nameSheet_->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(nameSheet_);
    layout->addWidget(new QLabel("Name of the new theme:"));
    nameField_ = new QLineEdit;
    layout->addWidget(nameField_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // OK does not close the sheet on its own; okSheetAction decides whether it closes.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { okSheetAction(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancelSheetAction(); });
}

void ColorThemeEditorWindow::bringToFront()
{
    populateColorThemeMenu();
    show();
    raise();
    activateWindow();
}

void ColorThemeEditorWindow::showColorThemeGetNewNameSheet()
{
    nameField_->setText(QString::fromStdString(editor_.proposedNewThemeName()));
    // The proposed name is selected, so typing replaces it.
    nameField_->selectAll();
    nameSheet_->open();
}

void ColorThemeEditorWindow::okSheetAction()
{
    // A name no file can carry keeps the sheet open for another try.
    if (!editor_.setupNewTheme(nameField_->text().trimmed().toStdString())) return;
    nameSheet_->hide();
}

void ColorThemeEditorWindow::cancelSheetAction() { nameSheet_->hide(); }

void ColorThemeEditorWindow::populateColorThemeMenu()
{
    // The flag covers the checkbox and the spinbox, which the blockers in fill do not silence.
    populating_ = true;
    fill(*themePopup_, editor_.themeMenuItems(), editor_.selectedThemeName());
    fill(*elementPopup_, editor_.elementMenuItems(), editor_.selectedElement());
    fill(*derivativePopup_, editor_.derivativeMenuItems(), editor_.derivativeElement());
    groupCheckBox_->setChecked(editor_.groupMode());
    // The editor's percentage is cast to int for the spinbox, whose range is 0 to 100.
    mixPercentage_->setValue(static_cast<int>(editor_.mixPercentage()));
    populating_ = false;

    // The wells and swatches are set after the flag is cleared, because their updates are not
    // gated by it.
    colorWell_->setColor(editor_.elementColor());
    derivativeWell_->setColor(editor_.derivativeWellColor());
    sourceSwatch_->setBackgroundColor(toQColor(editor_.derivativeMixSourceColor()));
    mixSwatch_->setBackgroundColor(toQColor(editor_.mixColor()));

    // Built-in themes are shown, never changed.
    const bool editable = editor_.editable();
    // Only these three controls are disabled, so the popups still allow switching to another
    // theme.
    for (QWidget* control : std::initializer_list<QWidget*>{colorWell_, applyMix_, deleteTheme_})
        control->setEnabled(editable);
}

}  // namespace vantorel
