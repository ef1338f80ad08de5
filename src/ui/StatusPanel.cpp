#include "ui/StatusPanel.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMoveEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace vantorel {

namespace {
constexpr int kDefaultHeight = 585;
constexpr int kMinimumDefaultWidth = 900;
}  // namespace

StatusPanel::StatusPanel(Actions actions, QWidget* parent) : QMainWindow(parent), actions_(std::move(actions))
{
    setWindowTitle("Vantorel");
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* statusRow = new QHBoxLayout;
    statusLight_ = new QLabel(central);
    statusLight_->setObjectName("statusLight");
    statusLight_->setFixedSize(24, 24);
    statusLight_->setStyleSheet("border-radius: 12px; background: #9a9a9a;");
    statusText_ = new QLabel(central);
    statusText_->setObjectName("statusText");
    statusRow->addWidget(statusLight_);
    statusRow->addWidget(statusText_, 1);
    layout->addLayout(statusRow);

    auto* logTitle = new QLabel("Connection Outage Log", central);
    layout->addWidget(logTitle);
    outageLog_ = new QTextEdit(central);
    outageLog_->setObjectName("outageLog");
    outageLog_->setReadOnly(true);
    layout->addWidget(outageLog_, 1);

    setCentralWidget(central);
    buildMenus();
}

void StatusPanel::buildMenus()
{
    auto call = [](const std::function<void()>& action) {
        return [action] {
            if (action) action();
        };
    };

    fileMenu_ = menuBar()->addMenu("File");
    fileMenu_->addAction("Close Window", QKeySequence::Close, this, &QWidget::close);
    fileMenu_->addSeparator();
    fileMenu_->addAction("Quit Vantorel", QKeySequence::Quit, this, call(actions_.quit));

    optionsMenu_ = menuBar()->addMenu("Options");
    optionsMenu_->addAction("Preferences…", QKeySequence::Preferences, this, call(actions_.showPreferences));
    autoScrollAction_ = optionsMenu_->addAction("Auto-scroll Real-time Graphs");
    autoScrollAction_->setCheckable(true);
    connect(autoScrollAction_, &QAction::toggled, this, [this](bool on) {
        if (actions_.setAutoScrollRealtimeGraphs) actions_.setAutoScrollRealtimeGraphs(on);
    });

    windowMenu_ = menuBar()->addMenu("Window");
    windowMenu_->addAction("Network Status", this, [this] {
        show();
        raise();
        activateWindow();
    });
    windowMenu_->addAction("Minimize", QKeySequence("Ctrl+M"), this, &QWidget::showMinimized);

    QMenu* help = menuBar()->addMenu("Help");
    help->addAction("Vantorel User Manual", this, call(actions_.viewDocumentation));
    help->addAction("E-mail Technical Support", this, call(actions_.emailTechSupport));
    help->addAction("Tutorial Video", this, call(actions_.launchTutorialVideo));

    // Until start-up finishes only Help and Quit are usable.
    for (QMenu* menu : {optionsMenu_, windowMenu_}) menu->setEnabled(false);
}

void StatusPanel::enableFullInterface()
{
    for (QMenu* menu : {fileMenu_, optionsMenu_, windowMenu_}) menu->setEnabled(true);
}

void StatusPanel::setAutoScrollChecked(bool on)
{
    const QSignalBlocker block(autoScrollAction_);
    autoScrollAction_->setChecked(on);
}

QRect StatusPanel::defaultFrame(const QRect& screen, int currentTop)
{
    const int width = std::max(kMinimumDefaultWidth, screen.width() / 2);
    return QRect(screen.right() + 1 - width, currentTop, width, kDefaultHeight);
}

std::string StatusPanel::frameString(const QRect& frame)
{
    return "{{" + std::to_string(frame.x()) + ", " + std::to_string(frame.y()) + "}, {" +
           std::to_string(frame.width()) + ", " + std::to_string(frame.height()) + "}}";
}

std::optional<QRect> StatusPanel::parseFrameString(const std::string& text)
{
    static const QRegularExpression pattern(
        R"(^\s*\{\s*\{\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*\}\s*,\s*\{\s*([0-9.]+)\s*,\s*([0-9.]+)\s*\}\s*\}\s*$)");
    const auto match = pattern.match(QString::fromStdString(text));
    if (!match.hasMatch()) return std::nullopt;
    const QRect frame(static_cast<int>(match.captured(1).toDouble()), static_cast<int>(match.captured(2).toDouble()),
                      static_cast<int>(match.captured(3).toDouble()), static_cast<int>(match.captured(4).toDouble()));
    if (frame.width() <= 0 || frame.height() <= 0) return std::nullopt;
    return frame;
}

void StatusPanel::place(const std::optional<std::string>& storedFrame)
{
    std::optional<QRect> frame = storedFrame ? parseFrameString(*storedFrame) : std::nullopt;
    if (!frame) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
        frame = defaultFrame(available, geometry().y());
    }
    setGeometry(*frame);
    placed_ = true;
}

void StatusPanel::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (!placed_) return;
    // The first move after launch is the window system placing the panel, not the user.
    if (!firstMoveSeen_) {
        firstMoveSeen_ = true;
        return;
    }
    if (actions_.frameMoved) actions_.frameMoved(frameString(geometry()));
}

}  // namespace vantorel
