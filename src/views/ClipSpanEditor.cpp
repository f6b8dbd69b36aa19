#include "views/ClipSpanEditor.h"

#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace varelta {

ClipSpanEditor::ClipSpanEditor(QWidget* owner, int before, int after) : PopUp(owner) {
    setObjectName(QStringLiteral("clipSpanEditor"));
    setPlacement(Placement::CentredOnOwner);
    setVeilColor(QColor(0, 0, 0, 120));
    panel()->setAutoFillBackground(true);
    auto* title = new QLabel(tr("Save clip"), panel());
    title->setTextFormat(Qt::PlainText);
    UIManager::setStyleName(title, QStringLiteral("menuItemStyle"));
    auto text = [this] {
        auto* label = new QLabel(panel());
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(UIManager::dp(120));
        return label;
    };
    _beforeText = text();
    _afterText = text();
    const QString names[4] = {tr("Fewer seconds before the bookmark"), tr("More seconds before the bookmark"),
                              tr("Fewer seconds after the bookmark"), tr("More seconds after the bookmark")};
    auto* grid = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        auto* b = new ButtonEx(i % 2 ? QStringLiteral("+") : QStringLiteral("\u2212"), panel());
        b->setObjectName(QStringLiteral("clipStep%1").arg(i));
        b->setAccessibleName(names[i]);
        b->setToolTip(names[i]);
        b->setMinimumSize(UIManager::dp(UIManager::TOUCH_SIZE), UIManager::dp(UIManager::TOUCH_SIZE));
        const int delta = i % 2 ? STEP_SECONDS : -STEP_SECONDS;
        connect(b, &ButtonEx::clicked, this, [this, i, delta] {
            show(i < 2 ? _before + delta : _before, i < 2 ? _after : _after + delta);
        });
        _steppers[i] = b;
    }
    grid->addWidget(_steppers[0], 0, 0);
    grid->addWidget(_beforeText, 0, 1);
    grid->addWidget(_steppers[1], 0, 2);
    grid->addWidget(_steppers[2], 1, 0);
    grid->addWidget(_afterText, 1, 1);
    grid->addWidget(_steppers[3], 1, 2);
    _butSave = new ButtonEx(tr("Save clip…"), panel());
    _butSave->setObjectName(QStringLiteral("butSave"));
    _butSave->setAccessibleName(tr("Save clip"));
    _butCancel = new ButtonEx(tr("Cancel"), panel());
    _butCancel->setObjectName(QStringLiteral("butCancel"));
    _butCancel->setAccessibleName(tr("Cancel"));
    for (ButtonEx* b : {_butSave, _butCancel})
        b->setMinimumSize(UIManager::dp(UIManager::TOUCH_SIZE * 2), UIManager::dp(UIManager::TOUCH_SIZE));
    connect(_butSave, &ButtonEx::clicked, this, [this] {
        const int b = _before, a = _after;
        dismiss();
        emit chosen(b, a);
    });
    connect(_butCancel, &ButtonEx::clicked, this, &PopUp::dismiss);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_butCancel);
    buttons->addWidget(_butSave);
    auto* column = new QVBoxLayout(panel());
    const int pad = UIManager::dp(12);
    column->setContentsMargins(pad, pad, pad, pad);
    column->addWidget(title);
    column->addLayout(grid);
    column->addLayout(buttons);
    setFocusProxy(_butSave);
    show(before, after);
}

void ClipSpanEditor::setSpan(int before, int after) {
    show(before, after);
}

void ClipSpanEditor::show(int before, int after) {
    _before = std::clamp(before, 0, MAX_SECONDS);
    _after = std::clamp(after, 0, MAX_SECONDS);
    _beforeText->setText(tr("%1 s before").arg(_before));
    _afterText->setText(tr("%1 s after").arg(_after));
    _steppers[0]->setEnabled(_before > 0);
    _steppers[1]->setEnabled(_before < MAX_SECONDS);
    _steppers[2]->setEnabled(_after > 0);
    _steppers[3]->setEnabled(_after < MAX_SECONDS);
}

} // namespace varelta
