#include "views/BookmarkNoteEditor.h"

#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace varelta {

BookmarkNoteEditor::BookmarkNoteEditor(QWidget* owner, const QString& place, const QString& note)
    : PopUp(owner) {
    setObjectName(QStringLiteral("bookmarkNoteEditor"));
    setPlacement(Placement::CentredOnOwner);
    setVeilColor(QColor(0, 0, 0, 120));
    panel()->setAutoFillBackground(true);
    auto* title = new QLabel(tr("Note at %1").arg(place), panel());
    title->setObjectName(QStringLiteral("noteTitle"));
    title->setTextFormat(Qt::PlainText);
    UIManager::setStyleName(title, QStringLiteral("menuItemStyle"));
    _edit = new QPlainTextEdit(panel());
    _edit->setObjectName(QStringLiteral("noteEdit"));
    _edit->setPlainText(note);
    _edit->setTabChangesFocus(true);
    _edit->setAccessibleName(tr("Note at %1").arg(place));
    title->setBuddy(_edit);
    _butSave = new ButtonEx(tr("Save"), panel());
    _butSave->setObjectName(QStringLiteral("butSave"));
    _butSave->setAccessibleName(tr("Save note"));
    _butCancel = new ButtonEx(tr("Cancel"), panel());
    _butCancel->setObjectName(QStringLiteral("butCancel"));
    _butCancel->setAccessibleName(tr("Cancel"));
    for (ButtonEx* b : {_butSave, _butCancel})
        b->setMinimumSize(UIManager::dp(UIManager::TOUCH_SIZE * 2), UIManager::dp(UIManager::TOUCH_SIZE));
    connect(_butSave, &ButtonEx::clicked, this, [this] {
        emit saved(_edit->toPlainText());
        dismiss();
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
    column->addWidget(_edit, 1);
    column->addLayout(buttons);
    _edit->moveCursor(QTextCursor::End);
    setFocusProxy(_edit);
}

QSize BookmarkNoteEditor::panelSize(const QSize& layer) const {
    return QSize(std::min(layer.width() - UIManager::dp(24), UIManager::dp(480)),
                 std::min(layer.height() - UIManager::dp(24), UIManager::dp(300)));
}

} // namespace varelta
