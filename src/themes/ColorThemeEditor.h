#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Logger.h"
#include "platform/Dialogs.h"
#include "platform/RunLoop.h"
#include "themes/ZOColorTheme.h"

namespace vantorel {

// What the colour theme editor window shows and does, without the window: the chosen theme,
// element and derivative element, group mode, the derivative mix, new and deleted themes, and
// the delayed save. The window draws from here and calls in with the user's actions.
// Main thread only.
class ColorThemeEditor {
public:
    // Changes reach the file this long after the last one.
    static constexpr double kSaveDelay = 300.0;
    static constexpr const char* kCopySuffix = " copy";
    // Stored after a deletion; names no theme unless the user made one of that name, so the next
    // start falls back to "Blue & Green".
    static constexpr const char* kDeletedThemeStoredName = "Default Theme";

    ColorThemeEditor(ZOColorTheme& themes, ThemeSettings& settings, RunLoop& runLoop, Dialogs& dialogs, Logger& log);
    ~ColorThemeEditor();
    ColorThemeEditor(const ColorThemeEditor&) = delete;
    ColorThemeEditor& operator=(const ColorThemeEditor&) = delete;

    // Called whenever the pop-ups or the enabled state of the controls need drawing again.
    void setControlsChangedHandler(std::function<void()> handler) { controlsChanged_ = std::move(handler); }

    // --- Pop-up menus ---------------------------------------------------------------------------
    std::vector<std::string> themeMenuItems() const;
    // Group names in group mode, else every element name.
    std::vector<std::string> elementMenuItems() const;
    std::vector<std::string> derivativeMenuItems() const;
    const std::string& selectedThemeName() const { return themes_.selectedThemeName(); }
    const std::string& selectedElement() const { return selectedElement_; }
    const std::string& derivativeElement() const { return derivativeElement_; }

    // --- User actions ---------------------------------------------------------------------------
    void chooseColorTheme(const std::string& name);
    void chooseThemeElement(const std::string& name);
    void toggleGroupColorElements(bool groupMode);
    bool groupMode() const { return groupMode_; }
    // The theme colour well's colour written to the chosen element, or the whole group.
    void setElementColor(const RgbaColor& color);
    void chooseDerivativeColorThemeElement(const std::string& name);
    // The derivative colour well.
    void setDerivativeMixColor(const RgbaColor& color);
    // From the percentage field: 0 gives the source, 100 the derivative well's colour.
    void setMixPercentage(double percentage);
    void applyDerivativeMixColor();
    // The name sheet's proposal for a new theme.
    std::string proposedNewThemeName() const { return selectedThemeName() + kCopySuffix; }
    // The sheet's OK: the selected theme duplicated under `name`, then chosen. Names a file cannot
    // carry (empty, hidden, with a slash) are refused.
    bool setupNewTheme(const std::string& name);
    // Asks, then deletes the selected user theme.
    void removeTheme();
    // Writes the theme that waits for its delayed save.
    void saveTheme();
    // Quit: a change that still waits for its save is offered for saving.
    void applicationWillTerminate();

    // --- What the controls show ---------------------------------------------------------------
    // Group mode and a group name: the group's first element; otherwise the element itself.
    RgbaColor colorForElementOrGroupName(std::string_view name) const;
    RgbaColor elementColor() const { return colorForElementOrGroupName(selectedElement_); }
    // False for built-in themes: their colours cannot be changed, nor can they be deleted.
    bool editable() const { return !themes_.isBuiltIn(selectedThemeName()); }
    RgbaColor derivativeMixSourceColor() const { return derivativeMixSourceColor_; }
    RgbaColor derivativeWellColor() const { return derivativeWellColor_; }
    double mixPercentage() const { return mixPercentage_; }
    RgbaColor mixColor() const;

    bool colorThemeNeedsSave() const { return colorThemeNeedsSave_; }
    bool hasSaveTimer() const { return colorThemeSaveTimer_ && colorThemeSaveTimer_->isValid(); }

private:
    void setColorThemeSaveTimer();
    void updateDerivativeMixColor();
    void promptForUnsavedColorTheme();
    void controlsChanged();
    // The elements a colour goes to: the group's in group mode, else the one element.
    std::vector<std::string_view> targetElements() const;

    ZOColorTheme& themes_;
    ThemeSettings& settings_;
    RunLoop& runLoop_;
    Dialogs& dialogs_;
    Logger& log_;
    std::function<void()> controlsChanged_;
    std::string selectedElement_;
    std::string derivativeElement_;
    bool groupMode_ = false;
    RgbaColor derivativeMixSourceColor_;
    RgbaColor derivativeWellColor_{1.0, 1.0, 1.0, 1.0};
    double mixPercentage_ = 50.0;
    std::unique_ptr<Timer> colorThemeSaveTimer_;
    // The theme the pending save writes: the one that was changed, even when another theme has
    // been chosen since.
    std::string themeAwaitingSave_;
    bool colorThemeNeedsSave_ = false;
};

}  // namespace vantorel
