#pragma once

#include <QDialog>
#include <array>

#include "connection/TestRegimeView.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vantorel {

class connectionTester;

// The window where a regime's three address lists are typed, one address a line, and named.
// Its buttons and typing go to the tester; the tester fills and reads it through the tab.
// The confirming button says what it will do: "Save" while the name is that of an existing
// regime (the lists replace that regime's), "Create" otherwise.
class RegimeEditorWindow final : public QDialog {
    Q_OBJECT
public:
    RegimeEditorWindow(connectionTester& tester, QWidget* parent);

    void setText(TestRegimeList list, const std::string& text);
    std::string text(TestRegimeList list) const;
    void setCountText(TestRegimeList list, const std::string& text);
    void setName(const std::string& name);
    std::string name() const;
    QPushButton* confirmButton() const { return confirm_; }

private:
    void updateConfirmTitle();
    connectionTester& tester_;
    QPushButton* confirm_ = nullptr;
    std::array<QPlainTextEdit*, kTestRegimeListCount> texts_{};
    std::array<QLabel*, kTestRegimeListCount> counts_{};
    QLineEdit* name_ = nullptr;
};

}  // namespace vantorel
