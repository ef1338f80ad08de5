/*
 * Builds the test regime editor dialog: one text area and count label per regime list, a name
 * field, and Cancel and Create buttons. Typing, creating and naming go straight to the connection
 * tester, which fills the texts, counts and name back through the setters here. The confirm
 * button's caption is worked out again from the typed name and the tester's regime names whenever
 * the name changes or is set.
 */
#include "ui/regimes/RegimeEditorWindow.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

#include "connection/connectionTester.h"

namespace vantorel {

RegimeEditorWindow::RegimeEditorWindow(connectionTester& tester, QWidget* parent)
    : QDialog(parent, Qt::Window), tester_(tester)
{
    setObjectName("regimeEditor");
    setWindowTitle("Test Regime");
    auto* layout = new QGridLayout(this);

    // Titles are indexed by list number, the same value the loop casts to TestRegimeList.
    const char* titles[kTestRegimeListCount] = {"HTTP Test Host Names", "Ping Test Host Names",
                                                "Ping Test IPv4 Addresses"};
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (int list = 0; list < kTestRegimeListCount; ++list) {
        auto* edit = new QPlainTextEdit(this);
        // Object names carry the list number, for example regimeText0.
        edit->setObjectName(QString("regimeText%1").arg(list));
        edit->setFont(fixed);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->setPlaceholderText("One address a line");
        auto* count = new QLabel(this);
        count->setObjectName(QString("regimeCount%1").arg(list));
        layout->addWidget(new QLabel(titles[list], this), 0, list);
        layout->addWidget(edit, 1, list);
        layout->addWidget(count, 2, list);
        texts_[static_cast<std::size_t>(list)] = edit;
        counts_[static_cast<std::size_t>(list)] = count;
        // Each text area tells the tester which list changed, identified by its index.
        connect(edit, &QPlainTextEdit::textChanged, this,
                [this, list] { tester_.textDidChange(static_cast<TestRegimeList>(list)); });
    }

    auto* nameRow = new QHBoxLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName("regimeName");
    name_->setPlaceholderText("Name of the new Test Regime");
    nameRow->addWidget(new QLabel("Test Regime Name:", this));
    nameRow->addWidget(name_, 1);
    // The name row spans every list column.
    layout->addLayout(nameRow, 3, 0, 1, kTestRegimeListCount);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    confirm_ = buttons->addButton("Create", QDialogButtonBox::AcceptRole);
    cancel->setObjectName("regimeCancel");
    confirm_->setObjectName("regimeCreate");
    confirm_->setDefault(true);
    layout->addWidget(buttons, 4, 0, 1, kTestRegimeListCount);
    // The window stays open when the tester refuses the lists or the name; the tester closes it.
    connect(confirm_, &QPushButton::clicked, this, [this] { tester_.createTestRegime(); });
    // Cancel only closes the dialog and tells the tester nothing.
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(name_, &QLineEdit::textChanged, this, &RegimeEditorWindow::updateConfirmTitle);

    resize(900, 560);
}

void RegimeEditorWindow::setText(TestRegimeList list, const std::string& text)
{
    // at() throws std::out_of_range for a list value past the array.
    QPlainTextEdit* edit = texts_.at(static_cast<std::size_t>(list));
    // The tester sets the count label itself after filling the text.
    const QSignalBlocker blocker(edit);
    edit->setPlainText(QString::fromStdString(text));
}

std::string RegimeEditorWindow::text(TestRegimeList list) const
{
    return texts_.at(static_cast<std::size_t>(list))->toPlainText().toStdString();
}

void RegimeEditorWindow::setCountText(TestRegimeList list, const std::string& text)
{
    counts_.at(static_cast<std::size_t>(list))->setText(QString::fromStdString(text));
}

void RegimeEditorWindow::setName(const std::string& name)
{
    name_->setText(QString::fromStdString(name));
    // Also when the name is the same as before, the list of regimes may have changed.
    updateConfirmTitle();
}

void RegimeEditorWindow::updateConfirmTitle()
{
    const std::string typed = name();
    const auto& names = tester_.testRegimeNames();
    // The default regime's name never counts as existing, so typing it keeps "Create". For
    // example, with regimes A and B and default D, typing B gives "Save", while typing D or C
    // gives "Create".
    const bool existing =
        typed != tester_.defaultRegimeName() && std::find(names.begin(), names.end(), typed) != names.end();
    confirm_->setText(existing ? "Save" : "Create");
}

std::string RegimeEditorWindow::name() const { return name_->text().toStdString(); }

}  // namespace vantorel
