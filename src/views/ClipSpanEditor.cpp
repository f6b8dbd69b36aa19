#include "views/ClipSpanEditor.h"

#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace varelta {

ClipSpanEditor::ClipSpanEditor(QWidget* owner, int before, int after) : PopUp(owner) {
    setObjectName(QStringLiteral("clipSpanEditor"));
    setPlacement(Placement::CentredOnOwner);
    setVeilColor(QColor(0, 0, 0, 120));
    panel()->setAutoFillBackground(true);
    auto* title = new QLabel(tr("Save clip"), panel());
    title->setTextFormat(Qt::PlainText);
    UIManager::setStyleName(title, QStringLiteral("menuItemStyle"));
    auto spin = [this](int value, const char* name, const QString& spoken) {
        auto* box = new QSpinBox(panel());
        box->setObjectName(QLatin1String(name));
        box->setRange(0, MAX_SECONDS);
        box->setValue(value);
        box->setSuffix(tr(" s"));
        box->setAccessibleName(spoken);
        box->setMinimumHeight(UIManager::dp(UIManager::TOUCH_SIZE));
        return box;
    };
    _before = spin(before, "clipBefore", tr("Seconds before the bookmark"));
    _after = spin(after, "clipAfter", tr("Seconds after the bookmark"));
    auto* form = new QFormLayout;
    form->addRow(tr("Before the bookmark"), _before);
    form->addRow(tr("After the bookmark"), _after);
    _butSave = new ButtonEx(tr("Save clip…"), panel());
    _butSave->setObjectName(QStringLiteral("butSave"));
    _butSave->setAccessibleName(tr("Save clip"));
    _butCancel = new ButtonEx(tr("Cancel"), panel());
    _butCancel->setObjectName(QStringLiteral("butCancel"));
    _butCancel->setAccessibleName(tr("Cancel"));
    for (ButtonEx* b : {_butSave, _butCancel})
        b->setMinimumSize(UIManager::dp(UIManager::TOUCH_SIZE * 2), UIManager::dp(UIManager::TOUCH_SIZE));
    connect(_butSave, &ButtonEx::clicked, this, [this] {
        const int before = _before->value(), after = _after->value();
        dismiss();
        emit chosen(before, after);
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
    column->addLayout(form);
    column->addLayout(buttons);
    setFocusProxy(_before);
}

} // namespace varelta
