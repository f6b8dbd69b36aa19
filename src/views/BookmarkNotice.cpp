#include "views/BookmarkNotice.h"

#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>

namespace varelta {

BookmarkNotice::BookmarkNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bookmarkNotice"));
    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("noticeText"));
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    UIManager::setStyleName(_label, QStringLiteral("menuDescStyle"));
    _button = new ButtonEx(this);
    _button->setObjectName(QStringLiteral("noticeAction"));
    _button->setMinimumSize(UIManager::dp(UIManager::TOUCH_SIZE), UIManager::dp(UIManager::TOUCH_SIZE));
    connect(_button, &ButtonEx::clicked, this, [this] {
        auto action = _onAction;
        clear();
        if (action)
            action();
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_label, 1);
    row->addWidget(_button);
    _timer.setSingleShot(true);
    _timer.setInterval(SHOW_MS);
    connect(&_timer, &QTimer::timeout, this, &BookmarkNotice::clear);
    hide();
}

void BookmarkNotice::showNotice(const QString& text, const QString& action, std::function<void()> onAction) {
    _label->setText(text);
    _button->setText(action);
    _button->setAccessibleName(action);
    _onAction = std::move(onAction);
    show();
    _timer.start();
    QAccessibleEvent alert(_label, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void BookmarkNotice::clear() {
    _timer.stop();
    _onAction = nullptr;
    hide();
}

} // namespace varelta
