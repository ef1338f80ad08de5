#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>

#include "traffic/StatusMenuModel.h"

class QAction;
class QMenu;

namespace vantorel {

// Keeps one menu's interface items in line with the status menu model: one checkable action per
// interface, in the model's order, appended after the menu's other items. Actions are updated in
// place, so an action that is being triggered is never deleted under its own signal.
class StatusMenuMirror final : public QObject {
public:
    StatusMenuMirror(QMenu& menu, const StatusMenuModel& model, std::function<void(std::int64_t tag)> choose);

    // Brings the actions in line with the model.
    void sync();
    // The action of the item with `tag`, none when the menu has none.
    QAction* actionForTag(std::int64_t tag) const;

private:
    QMenu& menu_;
    const StatusMenuModel& model_;
    std::function<void(std::int64_t)> choose_;
    std::map<std::int64_t, QPointer<QAction>> actions_;
};

}  // namespace vantorel
