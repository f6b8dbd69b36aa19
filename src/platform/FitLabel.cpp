#include "platform/FitLabel.h"

#include "platform/TextFit.h"

#include <QPainter>
#include <QStyle>

namespace varelta {

FitLabel::FitLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void FitLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    TextFit::draw(painter, contentsRect(), int(QStyle::visualAlignment(layoutDirection(), alignment())), text());
}

} // namespace varelta
