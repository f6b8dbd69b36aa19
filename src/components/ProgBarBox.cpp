#include "components/ProgBarBox.h"

#include "components/ProgressBar.h"
#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace varelta {

namespace {

constexpr QRgb PANEL_COLOR = 0x1A1A1A;

} // namespace

ProgBarBox::ProgBarBox(QWidget* parent)
    : QFrame(parent), _caption(new QLabel), _progBar(new ProgressBar),
      _butCancelLoad(new ButtonEx(tr("Cancel"))) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumWidth(UIManager::dp(MIN_WIDTH));
    auto* column = new QVBoxLayout(this);
    const int inset = UIManager::dp(BORDER_WEIGHT + 8);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(UIManager::dp(8));
    _caption->setTextFormat(Qt::PlainText);
    _caption->setAlignment(Qt::AlignCenter);
    _caption->setWordWrap(true);
    UIManager::setStyleName(_caption, QStringLiteral("menuDescStyle"));
    column->addWidget(_caption);
    column->addWidget(_progBar);
    column->addWidget(_butCancelLoad, 0, Qt::AlignHCenter);
    if (parent)
        parent->installEventFilter(this);
}

void ProgBarBox::setLabel(const QString& label) {
    _label = label;
    _caption->setText(label);
}

int ProgBarBox::valuePcent() const {
    return _progBar->valuePcent();
}

void ProgBarBox::setValuePcent(int pcent) {
    _progBar->setValuePcent(pcent);
}

void ProgBarBox::centre() {
    if (QWidget* host = parentWidget()) {
        resize(std::min(std::max(sizeHint().width(), minimumWidth()), std::max(minimumWidth(), host->width())),
               sizeHint().height());
        move((host->width() - width()) / 2, (host->height() - height()) / 2);
    }
}

bool ProgBarBox::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        centre();
        raise();
        break;
    case QEvent::ParentAboutToChange:
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        break;
    case QEvent::ParentChange:
        if (parentWidget())
            parentWidget()->installEventFilter(this);
        centre();
        break;
    default:
        break;
    }
    return QFrame::event(event);
}

bool ProgBarBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        centre();
    return QFrame::eventFilter(watched, event);
}

void ProgBarBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal weight = UIManager::dp(BORDER_WEIGHT);
    const qreal radius = UIManager::dp(CORNER_RADIUS);
    const QRectF r = QRectF(rect()).adjusted(weight / 2, weight / 2, -weight / 2, -weight / 2);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, QColor(PANEL_COLOR));
    p.setPen(QPen(QColor(QRgb(ButtonEx::PRESSED_COLOR)), weight));
    p.drawPath(path);
}

} // namespace varelta
