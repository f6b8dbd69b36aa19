#include "ui/alert/DiscardQuestion.h"

#include "ui/alert/AlertBox.h"

#include <QCoreApplication>
#include <QPointer>

namespace varelta {

AlertBox* askToDiscard(QWidget* owner, std::function<void()> discard) {
    AlertBox* box = AlertBox::Question(
        owner, QCoreApplication::translate("varelta::DiscardQuestion", "Leave without saving your changes?"),
        QCoreApplication::translate("varelta::DiscardQuestion", "Unsaved changes"));
    QPointer<AlertBox> asked(box);
    QObject::connect(box, &AlertBox::closed, box, [asked, discard = std::move(discard)] {
        if (asked && asked->Result() == AlertBox::YES && discard)
            discard();
    });
    return box;
}

} // namespace varelta
