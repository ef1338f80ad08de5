/*
 * Builds and refills the router profile review dialog. One dialog is built once and shown again by
 * showReport, which replaces the report and command line and empties the three report fields each
 * time.
 */
#include "ui/routers/RouterReviewWindow.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/routers/FormFields.h"

namespace vantorel {

// The command line goes in a read-only field, so it can be selected and copied but not edited.
RouterReviewWindow::RouterReviewWindow(const QString& title, SendFunction send, QWidget* parent)
    : QDialog(parent), send_(std::move(send)), report_(new QPlainTextEdit(this)), commandLine_(readOnlyField(this)),
      make_(new QLineEdit(this)), model_(new QLineEdit(this)), email_(new QLineEdit(this))
{
    setWindowTitle(title);
    report_->setReadOnly(true);
    report_->setMinimumSize(520, 300);
    auto* form = new QFormLayout;
    form->addRow("Command:", commandLine_);
    form->addRow("Make:", make_);
    form->addRow("Model:", model_);
    form->addRow("Your e-mail:", email_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // With an empty send function the dialog has only Close, which leaves the three fields with
    // nothing to act on.
    if (send_) {
        QPushButton* sendButton = buttons->addButton("Send", QDialogButtonBox::AcceptRole);
        // The fields are read, trimmed, when the button is clicked. Because the box's accepted
        // signal is not connected, the dialog stays open unless send_ hides it.
        connect(sendButton, &QPushButton::clicked, this,
                [this] { send_(trimmedText(make_), trimmedText(model_), trimmedText(email_)); });
    }
    // Close and Escape both arrive as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(report_);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void RouterReviewWindow::showReport(const std::string& text, const std::string& commandLine)
{
    report_->setPlainText(QString::fromStdString(text));
    commandLine_->setText(QString::fromStdString(commandLine));
    // An empty command line hides its field rather than showing an empty box.
    commandLine_->setVisible(!commandLine.empty());
    make_->clear();
    model_->clear();
    email_->clear();
    // The dialog is shown modeless and raised, so a second report brings the same window forward
    // instead of opening another.
    show();
    raise();
}

}  // namespace vantorel
