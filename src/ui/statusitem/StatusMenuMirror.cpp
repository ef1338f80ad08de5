/*
 * Keeps a map from model tags to menu actions. sync drops the actions whose tag left the model or
 * whose QAction was destroyed, which leaves its QPointer null. It then creates the missing
 * actions, updates the title and check state of each one, and re-appends them in the model's
 * order. A triggered action reports its tag through the choose callback and then syncs. The mirror
 * is parented to the menu, so it is deleted with the menu.
 */
#include "ui/statusitem/StatusMenuMirror.h"

#include <QAction>
#include <QMenu>
#include <set>

namespace vantorel {

StatusMenuMirror::StatusMenuMirror(QMenu& menu, const StatusMenuModel& model,
                                   std::function<void(std::int64_t tag)> choose)
    : QObject(&menu), menu_(menu), model_(model), choose_(std::move(choose))
{
    sync();
}

void StatusMenuMirror::sync()
{
    std::set<std::int64_t> present;
    for (const StatusMenuItem& item : model_.items()) present.insert(item.tag);
    for (auto it = actions_.begin(); it != actions_.end();) {
        // An action is kept only if its tag is still in the model and its QAction still exists.
        if (present.contains(it->first) && it->second) {
            ++it;
            continue;
        }
        if (it->second) {
            menu_.removeAction(it->second);
            // deleteLater defers the deletion to the event loop.
            it->second->deleteLater();
        }
        it = actions_.erase(it);
    }
    for (const StatusMenuItem& item : model_.items()) {
        // operator[] inserts a null pointer for a new tag. Two model items with the same tag share
        // one action, and the later item's title and check state are the ones shown.
        QPointer<QAction>& action = actions_[item.tag];
        if (!action) {
            action = new QAction(&menu_);
            action->setCheckable(true);
            const std::int64_t tag = item.tag;
            // The model sets the check marks; a click only asks for the choice.
            connect(action, &QAction::triggered, this, [this, tag] {
                if (choose_) choose_(tag);
                // Qt flips the check mark when the action is triggered, and this sync sets it back
                // to the model's state.
                sync();
            });
        }
        action->setText(QString::fromStdString(item.title));
        action->setChecked(item.checked);
        // Re-appending keeps the model's order after the menu's own items.
        menu_.removeAction(action);
        menu_.addAction(action);
    }
}

QAction* StatusMenuMirror::actionForTag(std::int64_t tag) const
{
    auto found = actions_.find(tag);
    return found == actions_.end() ? nullptr : found->second.data();
}

}  // namespace vantorel
