#include "components/BusyBox.h"

#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace varelta {

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent), _timer(new QTimer(this)) {
    _timer->setInterval(STEP_MS);
    connect(_timer, &QTimer::timeout, this, [this] {
        _step = (_step + 1) % STEPS;
        update();
    });
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool BusyIndicator::isSpinning() const {
    return _timer->isActive();
}

QSize BusyIndicator::sizeHint() const {
    return {UIManager::dp(36), UIManager::dp(36)};
}

void BusyIndicator::showEvent(QShowEvent* event) {
    _timer->start();
    QWidget::showEvent(event);
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    _timer->stop();
    QWidget::hideEvent(event);
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal dot = side / 5.5;
    p.translate(width() / 2.0, height() / 2.0);
    // Twelve dots round a ring; the one at the current step is brightest, the ones behind it fade.
    for (int i = 0; i < STEPS; ++i) {
        const int age = (_step - i + STEPS) % STEPS;
        QColor c(QRgb(ButtonEx::PRESSED_COLOR));
        c.setAlphaF(1.0 - age / double(STEPS) * 0.85);
        p.save();
        p.rotate(360.0 * i / STEPS);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(0, -(side / 2.0 - dot)), dot / 2, dot / 2);
        p.restore();
    }
}

BusyBox::BusyBox(QWidget* parent) : CentredPanel(parent), _busyInd(new BusyIndicator), _text(new QLabel) {
    setFixedSize(UIManager::dp(WIDTH), UIManager::dp(HEIGHT));
    auto* column = new QVBoxLayout(this);
    const int inset = UIManager::dp(BORDER_WEIGHT + 6);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(UIManager::dp(6));
    column->addWidget(_busyInd, 1, Qt::AlignHCenter);
    _text->setAlignment(Qt::AlignCenter);
    _text->setTextFormat(Qt::PlainText);
    // A palette, not a style sheet of its own: every list screen makes a busy box, and parsing a
    // sheet per box costs more than the rest of the box.
    QPalette pal = _text->palette();
    pal.setColor(QPalette::WindowText, QColor(0xFFFFFF));
    _text->setPalette(pal);
    QFont f = font();
    f.setPixelSize(UIManager::sp(15));
    _text->setFont(f);
    _text->hide();
    column->addWidget(_text);
    hide();
}

void BusyBox::setLabel(const QString& label) {
    _label = label;
    _text->setText(label);
    _text->setVisible(!label.isEmpty());
}

} // namespace varelta
