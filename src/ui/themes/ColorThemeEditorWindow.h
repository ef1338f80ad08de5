#pragma once

#include <QWidget>

#include "themes/ColorThemeEditor.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vantorel {

class ColorWell;
class SwatchView;

// The colour theme editor: theme pop-up with New and Delete, element pop-up with the group check
// box and the colour well, and the derivative mix (source element, second well, percentage, the
// source and mix swatches, Apply Mix). Every action goes to the editor; the controls are drawn
// from it. Main thread only.
class ColorThemeEditorWindow final : public QWidget {
public:
    explicit ColorThemeEditorWindow(ColorThemeEditor& editor, QWidget* parent = nullptr);
    ~ColorThemeEditorWindow() override;

    void bringToFront();
    // The name sheet of a new theme, opened with the proposed name.
    void showColorThemeGetNewNameSheet();
    void okSheetAction();
    void cancelSheetAction();

    QComboBox* themePopup() const { return themePopup_; }
    QComboBox* elementPopup() const { return elementPopup_; }
    QComboBox* derivativePopup() const { return derivativePopup_; }
    QCheckBox* groupCheckBox() const { return groupCheckBox_; }
    ColorWell* colorWell() const { return colorWell_; }
    ColorWell* derivativeWell() const { return derivativeWell_; }
    QSpinBox* mixPercentageField() const { return mixPercentage_; }
    SwatchView* sourceSwatch() const { return sourceSwatch_; }
    SwatchView* mixSwatch() const { return mixSwatch_; }
    QPushButton* applyMixButton() const { return applyMix_; }
    QPushButton* newThemeButton() const { return newTheme_; }
    QPushButton* deleteThemeButton() const { return deleteTheme_; }
    QDialog* nameSheet() const { return nameSheet_; }
    QLineEdit* nameField() const { return nameField_; }

private:
    void buildNameSheet();
    // Pop-ups, wells, swatches and the enabled state, from the editor.
    void populateColorThemeMenu();

    ColorThemeEditor& editor_;
    bool populating_ = false;
    QComboBox* themePopup_ = nullptr;
    QComboBox* elementPopup_ = nullptr;
    QComboBox* derivativePopup_ = nullptr;
    QCheckBox* groupCheckBox_ = nullptr;
    ColorWell* colorWell_ = nullptr;
    ColorWell* derivativeWell_ = nullptr;
    QSpinBox* mixPercentage_ = nullptr;
    SwatchView* sourceSwatch_ = nullptr;
    SwatchView* mixSwatch_ = nullptr;
    QPushButton* applyMix_ = nullptr;
    QPushButton* newTheme_ = nullptr;
    QPushButton* deleteTheme_ = nullptr;
    QDialog* nameSheet_ = nullptr;
    QLineEdit* nameField_ = nullptr;
};

}  // namespace vantorel
