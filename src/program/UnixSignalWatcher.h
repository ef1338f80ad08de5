#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vantorel {

// Turns SIGINT and SIGTERM into a call on the main thread, through a self-pipe, so the quit
// sequence runs as for a quit chosen from the menu.
class UnixSignalWatcher final : public QObject {
    Q_OBJECT
public:
    explicit UnixSignalWatcher(std::function<void(int)> onSignal);
    ~UnixSignalWatcher() override;

private:
    void readSignal();
    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vantorel
