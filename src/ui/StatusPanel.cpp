/*
 * The main status window: a status light and text, an optional Alerts button, the outage log,
 * graphs inserted later, a status message line and the menu bar. Every user command goes out
 * through the Actions callbacks, any of which may be empty, and the controller pushes state in
 * through the show methods. Colours are looked up by name in the ColorLookup each time they are
 * applied. The window frame is stored as text of the form {{x, y}, {w, h}}: place() reads it at
 * launch, and moves after that write it back through frameMoved.
 */
#include "ui/StatusPanel.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace vantorel {

namespace {
// Default panel height, and the least default width; defaultFrame widens the panel to half the
// screen when that is more.
constexpr int kDefaultHeight = 585;
constexpr int kMinimumDefaultWidth = 900;
}  // namespace

namespace {

// RgbaColor components are read as 0–1 fractions, the range QColor::fromRgbF expects.
QColor toQColor(const RgbaColor& color)
{
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

// The status light drawn for each status image name.
QString lightStyle(const QString& imageName)
{
    // A name starting with none of the three prefixes gets the dark grey light; the constructor
    // passes an empty name, so the light starts grey.
    QString color = "#3a3a3a";
    if (imageName.startsWith("Green")) color = "#2fc24a";
    if (imageName.startsWith("Caution")) color = "#e6b400";
    if (imageName.startsWith("Red")) color = "#d42020";
    // The 12-pixel radius on the 24-pixel label makes the light a circle.
    return QString("border-radius: 12px; background: %1;").arg(color);
}

}  // namespace

StatusPanel::StatusPanel(Actions actions, const ColorLookup& colors, QWidget* parent)
    : QMainWindow(parent), actions_(std::move(actions)), colors_(colors)
{
    setWindowTitle("Vantorel");
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* statusRow = new QHBoxLayout;
    statusLight_ = new QLabel(central);
    statusLight_->setObjectName("statusLight");
    statusLight_->setFixedSize(24, 24);
    statusLight_->setStyleSheet(lightStyle({}));
    statusText_ = new QLabel(central);
    statusText_->setObjectName("statusText");
    statusRow->addWidget(statusLight_);
    statusRow->addWidget(statusText_, 1);
    // Restore e-mails of the Internet connection go to the recipients edited here.
    alertsButton_ = new QPushButton("Alerts…", central);
    alertsButton_->setObjectName("alertsButton");
    alertsButton_->setToolTip("E-mail alerts when the Internet connection comes back after an outage");
    // The button shows only when a showAlerts callback was given; the click handler checks again
    // before calling it.
    alertsButton_->setVisible(static_cast<bool>(actions_.showAlerts));
    connect(alertsButton_, &QPushButton::clicked, this, [this] {
        // Passes the button itself so the pop-over can be placed beside it.
        if (actions_.showAlerts) actions_.showAlerts(alertsButton_);
    });
    statusRow->addWidget(alertsButton_);
    layout->addLayout(statusRow);

    auto* logTitle = new QLabel("Connection Outage Log", central);
    layout->addWidget(logTitle);
    outageLog_ = new QTextEdit(central);
    outageLog_->setObjectName("outageLog");
    outageLog_->setReadOnly(true);
    // Stretch 1 here; graphs added later take stretch 2.
    layout->addWidget(outageLog_, 1);
    statusMessage_ = new QLabel(central);
    statusMessage_->setObjectName("statusMessage");
    layout->addWidget(statusMessage_);

    setCentralWidget(central);
    // autoFillBackground makes the central widget paint its palette's Window colour, which
    // applyColors sets.
    central->setAutoFillBackground(true);
    // Colouring needs outageLog_ and statusText_, so it runs only after they exist; the menus come
    // last.
    applyColors();
    buildMenus();
}

void StatusPanel::addGraph(QWidget* graph)
{
    // Each graph goes just above the status message, so several graphs stack in the order they are
    // added. With stretch 2 against the log's 1, a single graph gets two thirds of the shared
    // height.
    auto* layout = qobject_cast<QVBoxLayout*>(centralWidget()->layout());
    // Above the status message line, sharing the height with the outage log.
    layout->insertWidget(layout->indexOf(statusMessage_), graph, 2);
}

void StatusPanel::applyColors()
{
    // Every colour is read by name from colors_ on each call, so calling this again after the
    // lookup's colours change repaints the panel. The status text takes the colour name of the
    // last connection state.
    QWidget* central = centralWidget();
    QPalette palette = central->palette();
    palette.setColor(QPalette::Window, toQColor(colors_.colorForName("Status Window Background Color")));
    palette.setColor(QPalette::WindowText, toQColor(colors_.colorForName("All Text Labels")));
    central->setPalette(palette);
    QPalette logPalette = outageLog_->palette();
    logPalette.setColor(QPalette::Base, toQColor(colors_.colorForName("Status Window Text Entry Field Background")));
    outageLog_->setPalette(logPalette);
    QPalette textPalette = statusText_->palette();
    textPalette.setColor(QPalette::WindowText, toQColor(colors_.colorForName(statusColorName_)));
    statusText_->setPalette(textPalette);
}

void StatusPanel::showConnectionState(const ConnectionStateDisplay& display)
{
    // Each part is optional: only the fields present change, and the others keep what they showed.
    if (display.statusText) statusText_->setText(QString::fromStdString(*display.statusText));
    if (display.colorName) {
        // The name is kept so applyColors can recolour the text later.
        statusColorName_ = *display.colorName;
        QPalette palette = statusText_->palette();
        palette.setColor(QPalette::WindowText, toQColor(colors_.colorForName(statusColorName_)));
        statusText_->setPalette(palette);
    }
    if (display.imageName) showStatusImage(*display.imageName);
}

void StatusPanel::showStatusImage(const std::string& imageName)
{
    statusImage_ = QString::fromStdString(imageName);
    statusLight_->setStyleSheet(lightStyle(statusImage_));
}

QString StatusPanel::statusText() const { return statusText_->text(); }

void StatusPanel::showStatusMessage(const std::string& text)
{
    statusMessage_->setText(QString::fromStdString(text));
    // A history file loads on the main thread; paint the progress now rather than after it.
    if (statusMessage_->isVisible()) statusMessage_->repaint();
}

QString StatusPanel::statusMessage() const { return statusMessage_->text(); }

void StatusPanel::insertOutageEntry(const OutageLogEntry& entry, bool atTop)
{
    // A new entry is written at the very start, so the newest is on top; when the log is rebuilt,
    // entries go at the end.
    QTextCursor cursor(outageLog_->document());
    cursor.movePosition(atTop ? QTextCursor::Start : QTextCursor::End);
    // Stamp and text share font and size and differ only in colour. No separator is added here, so
    // line breaks can come only from the entry's own text.
    QTextCharFormat format;
    format.setFontFamilies({"Menlo", "DejaVu Sans Mono", "monospace"});
    format.setFontPointSize(12);
    format.setForeground(toQColor(colors_.colorForName(OutageLog::kDateStampColor)));
    cursor.insertText(QString::fromStdString(entry.stamp), format);
    format.setForeground(toQColor(colors_.colorForName(entry.colorName)));
    cursor.insertText(QString::fromStdString(entry.text), format);
}

void StatusPanel::showOutageLog(const OutageLog& log, const OutageLogEntry* added)
{
    // With an added entry only that entry is inserted at the top. Without one the whole log is
    // redrawn from log.entries() in order, and the view returns to the start.
    if (added) {
        insertOutageEntry(*added, true);
        return;
    }
    outageLog_->clear();
    for (const OutageLogEntry& entry : log.entries()) insertOutageEntry(entry, false);
    outageLog_->moveCursor(QTextCursor::Start);
}

void StatusPanel::setAnnouncementChecks(bool announceNetworkStatus, bool webStatusSounds, bool pingSounds)
{
    for (auto [action, on] : {std::pair{announceAction_, announceNetworkStatus},
                              std::pair{webSoundsAction_, webStatusSounds}, std::pair{pingSoundsAction_, pingSounds}}) {
        // Blocks each action's signals so showing the stored state does not run its toggle
        // callback.
        const QSignalBlocker block(action);
        action->setChecked(on);
    }
}

void StatusPanel::buildMenus()
{
    // Wraps a callback so that an empty std::function makes the item do nothing instead of
    // throwing std::bad_function_call.
    auto call = [](const std::function<void()>& action) {
        return [action] {
            if (action) action();
        };
    };

    fileMenu_ = menuBar()->addMenu("File");
    fileMenu_->addAction("Open Network History…", QKeySequence::Open, this, call(actions_.openNetworkHistorySession));
    fileMenu_->addAction("Save Network History As…", QKeySequence::SaveAs, this,
                         call(actions_.saveNetworkHistorySession));
    fileMenu_->addAction("Choose Autosave Folder…", this, call(actions_.askForAutosaveDirectory));
    fileMenu_->addSeparator();
    fileMenu_->addAction("Export Connection Outage Log…", this, call(actions_.exportOutageLog));
    fileMenu_->addSeparator();
    // Uses the window's own close, with no Actions callback.
    fileMenu_->addAction("Close Window", QKeySequence::Close, this, &QWidget::close);
    fileMenu_->addSeparator();
    fileMenu_->addAction("Quit Vantorel", QKeySequence::Quit, this, call(actions_.quit));

    optionsMenu_ = menuBar()->addMenu("Options");
    optionsMenu_->addAction("Preferences…", QKeySequence::Preferences, this, call(actions_.showPreferences));
    autoScrollAction_ = optionsMenu_->addAction("Auto-scroll Real-time Graphs");
    autoScrollAction_->setCheckable(true);
    // Connected to toggled, so setAutoScrollChecked blocks signals to keep the controller's own
    // update from being sent back to it.
    connect(autoScrollAction_, &QAction::toggled, this, [this](bool on) {
        if (actions_.setAutoScrollRealtimeGraphs) actions_.setAutoScrollRealtimeGraphs(on);
    });
    optionsMenu_->addSeparator();
    announceAction_ =
        optionsMenu_->addAction("Announce Connection Outages", this, call(actions_.toggleAnnounceNetworkStatus));
    webSoundsAction_ = optionsMenu_->addAction("Announce Web Site Outages", this, call(actions_.toggleWebStatusSounds));
    pingSoundsAction_ = optionsMenu_->addAction("Ping Sounds", this, call(actions_.togglePingSounds));
    // Made checkable after adding. A click flips the check and runs the toggle callback, while
    // setAnnouncementChecks sets the shown state.
    for (QAction* action : {announceAction_, webSoundsAction_, pingSoundsAction_}) action->setCheckable(true);

    statusItemMenu_ = menuBar()->addMenu("Status Item");

    windowMenu_ = menuBar()->addMenu("Window");
    // Brings this panel forward itself, without a callback.
    windowMenu_->addAction("Network Status", this, [this] {
        show();
        raise();
        activateWindow();
    });
    windowMenu_->addAction("Connection Testing Activity", this, call(actions_.showActivityWindow));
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
    // Enables the File, Options and Window menus; Help is never disabled.
    for (QMenu* menu : {fileMenu_, optionsMenu_, windowMenu_}) menu->setEnabled(true);
}

void StatusPanel::setAutoScrollChecked(bool on)
{
    const QSignalBlocker block(autoScrollAction_);
    autoScrollAction_->setChecked(on);
}

QRect StatusPanel::defaultFrame(const QRect& screen, int currentTop)
{
    // Example: a 1920-wide screen at x 0 gives width 960 and left edge 960, while a 1280-wide
    // screen gives the minimum 900 and left edge 380. The frame hugs the right edge and keeps the
    // given top.
    const int width = std::max(kMinimumDefaultWidth, screen.width() / 2);
    return QRect(screen.right() + 1 - width, currentTop, width, kDefaultHeight);
}

std::string StatusPanel::frameString(const QRect& frame)
{
    // Example: QRect(960, 0, 960, 585) becomes "{{960, 0}, {960, 585}}", the form parseFrameString
    // reads.
    return "{{" + std::to_string(frame.x()) + ", " + std::to_string(frame.y()) + "}, {" +
           std::to_string(frame.width()) + ", " + std::to_string(frame.height()) + "}}";
}

std::optional<QRect> StatusPanel::parseFrameString(const std::string& text)
{
    // x and y may be negative but width and height may not; spaces are allowed around each part.
    static const QRegularExpression pattern(
        R"(^\s*\{\s*\{\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*\}\s*,\s*\{\s*([0-9.]+)\s*,\s*([0-9.]+)\s*\}\s*\}\s*$)");
    const auto match = pattern.match(QString::fromStdString(text));
    if (!match.hasMatch()) return std::nullopt;
    // Fractions are truncated toward zero, so "12.7" gives 12.
    const QRect frame(static_cast<int>(match.captured(1).toDouble()), static_cast<int>(match.captured(2).toDouble()),
                      static_cast<int>(match.captured(3).toDouble()), static_cast<int>(match.captured(4).toDouble()));
    // A zero width or height is refused, so place() falls back to the default frame.
    if (frame.width() <= 0 || frame.height() <= 0) return std::nullopt;
    return frame;
}

void StatusPanel::place(const std::optional<std::string>& storedFrame)
{
    // No stored frame, or one that does not parse, means the default frame.
    std::optional<QRect> frame = storedFrame ? parseFrameString(*storedFrame) : std::nullopt;
    if (!frame) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a primary screen the default frame is computed on a 1920 by 1080 area.
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
        // The current top is kept; only the width and the left edge come from the screen.
        frame = defaultFrame(available, geometry().y());
    }
    setGeometry(*frame);
    // From here on moveEvent watches moves.
    placed_ = true;
}

void StatusPanel::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // Moves before place() are ignored.
    if (!placed_) return;
    // The first move after launch is the window system placing the panel, not the user.
    if (!firstMoveSeen_) {
        firstMoveSeen_ = true;
        return;
    }
    // Reports the whole frame, size included, as text for storing; a missing frameMoved callback
    // is skipped.
    if (actions_.frameMoved) actions_.frameMoved(frameString(geometry()));
}

}  // namespace vantorel
