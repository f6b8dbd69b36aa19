#include "admin/VGroupUI.h"

#include "ui/utils/UIManager.h"

#include <QVBoxLayout>

namespace varelta {

VGroupUI::VGroupUI(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("vg"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAutoFillBackground(true);
    // The form is dark like every other screen; its inputs bring their own white fields.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(UIManager::THEME_BG_COLOR));
    pal.setColor(QPalette::WindowText, QColor(UIManager::THEME_FG_ALT_COLOR));
    setPalette(pal);
    const int gap = UIManager::dp(GAP);
    _column->setContentsMargins(gap, gap, gap, gap);
    _column->setSpacing(UIManager::dp(4));
    _column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    _column->addStretch(1);
}

void VGroupUI::addChild(QWidget* child, Width width) {
    // Before the closing stretch, so the column stays packed at the top.
    const int at = _column->count() - 1;
    if (width == Width::Full)
        _column->insertWidget(at, child);
    else
        _column->insertWidget(at, child, 0, Qt::AlignLeft);
    _children.append({child, width});
    // A layout shows a child of a visible column only later; the form may focus it at once.
    if (isVisible())
        child->show();
    if (width == Width::Half)
        applyHalfWidths();
}

QList<QWidget*> VGroupUI::childWidgets() const {
    QList<QWidget*> out;
    for (const auto& c : _children)
        out.append(c.first);
    return out;
}

void VGroupUI::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyHalfWidths();
}

void VGroupUI::applyHalfWidths() {
    const QMargins m = _column->contentsMargins();
    const int half = std::max(0, (width() - m.left() - m.right()) / 2);
    for (const auto& c : _children)
        if (c.second == Width::Half)
            c.first->setFixedWidth(half);
}

} // namespace varelta
