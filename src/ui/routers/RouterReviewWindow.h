#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;
class QPlainTextEdit;

namespace vantorel {

// The router profile review: the recorded replies, the equivalent command line, and the make,
// model and e-mail fields of a report.
class RouterReviewWindow final : public QDialog {
public:
    // `send` is empty where the report cannot be sent from here.
    using SendFunction =
        std::function<void(const std::string& make, const std::string& model, const std::string& email)>;
    RouterReviewWindow(const QString& title, SendFunction send, QWidget* parent = nullptr);

    // Shows the report with the make, model and e-mail fields emptied.
    void showReport(const std::string& text, const std::string& commandLine);
    QPlainTextEdit* reportView() const { return report_; }
    QLineEdit* commandLineField() const { return commandLine_; }
    QLineEdit* makeField() const { return make_; }
    QLineEdit* modelField() const { return model_; }
    QLineEdit* emailField() const { return email_; }

private:
    SendFunction send_;
    QPlainTextEdit* report_;
    QLineEdit* commandLine_;
    QLineEdit* make_;
    QLineEdit* model_;
    QLineEdit* email_;
};

}  // namespace vantorel
