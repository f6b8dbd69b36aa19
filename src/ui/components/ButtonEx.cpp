#include "ui/components/ButtonEx.h"

#include "ui/utils/ToolTipName.h"
#include "ui/utils/UIManager.h"
#include "platform/TextFit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimer>

namespace varelta {

namespace {

// Text that stays readable on light (pressed) and dark bodies alike, judged by perceived brightness.
QColor textColourOn(const QColor& body) {
    const double luma = 0.299 * body.redF() + 0.587 * body.greenF() + 0.114 * body.blueF();
    return luma > 0.55 ? QColor(QRgb(0x101010)) : QColor(QRgb(0xFFFFFF));
}

} // namespace

ButtonEx::ButtonEx(QWidget* parent) : ButtonEx(QIcon(), QString(), parent) {}

ButtonEx::ButtonEx(const QString& text, QWidget* parent) : ButtonEx(QIcon(), text, parent) {}

ButtonEx::ButtonEx(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent), _unpressTimer(new QTimer(this)) {
    _unpressTimer->setSingleShot(true);
    _unpressTimer->setInterval(UNPRESS_MS);
    // A coarse timer may fire up to 5% early; the un-press waits its full time.
    _unpressTimer->setTimerType(Qt::PreciseTimer);
    connect(_unpressTimer, &QTimer::timeout, this, [this] { setBody(_chromeColor); });
    // Touches arrive as touch events first, so the pressed look can show before any scroller
    // decides whether the finger starts a drag.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setIconSize(QSize(UIManager::dp(24), UIManager::dp(24)));
    ToolTipName::apply(this);
    QFont f = font();
    f.setPixelSize(UIManager::sp(16));
    setFont(f);
}

void ButtonEx::setPressedColor(const QColor& color) {
    _pressedColor = color;
}

void ButtonEx::setChromeColor(const QColor& color) {
    _chromeColor = color;
    setBody(color);
}

void ButtonEx::unpressNow() {
    _unpressTimer->stop();
    setBody(_chromeColor);
}

void ButtonEx::showPressed() {
    _unpressTimer->start();
    setBody(_pressedColor);
}

void ButtonEx::setBody(const QColor& color) {
    if (_bodyColor == color)
        return;
    _bodyColor = color;
    update();
}

bool ButtonEx::event(QEvent* event) {
    if (event->type() == QEvent::TouchBegin && isEnabled()) {
        showPressed();
        // Not accepted: the platform turns the touch into the mouse press that makes the click.
        event->ignore();
        return false;
    }
    return QPushButton::event(event);
}

void ButtonEx::keyPressEvent(QKeyEvent* event) {
    // Return acts as Space does, as it does on the lists and in the message box.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void ButtonEx::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        showPressed();
    QPushButton::mousePressEvent(event);
}

void ButtonEx::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release over the button un-presses it here; one that went elsewhere leaves the
    // pressed colour to the timer.
    if (event->button() == Qt::LeftButton && hitButton(event->position().toPoint()))
        unpressNow();
    QPushButton::mouseReleaseEvent(event);
}

void ButtonEx::hideEvent(QHideEvent* event) {
    unpressNow();
    QPushButton::hideEvent(event);
}

void ButtonEx::focusInEvent(QFocusEvent* event) {
    setProperty(KEYBOARD_FOCUS,
                event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason);
    QPushButton::focusInEvent(event);
}

void ButtonEx::setChosen(bool chosen) {
    _chosenByOwner = true;
    setCheckable(true);
    setChecked(chosen);
    setChromeColor(QColor(chosen ? UIManager::CHOSEN_CHROME_COLOR : DEFAULT_CHROME_COLOR));
}

void ButtonEx::nextCheckState() {
    if (!_chosenByOwner)
        QPushButton::nextCheckState();
}

void ButtonEx::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintButton(p, *this, _bodyColor);
}

void ButtonEx::paintButton(QPainter& p, const QAbstractButton& button, const QColor& body) {
    p.setRenderHint(QPainter::Antialiasing);
    if (!button.isEnabled())
        p.setOpacity(0.5);
    const qreal radius = UIManager::dp(5);
    const QRectF r = QRectF(button.rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, body);
    // A rim a little lighter than the body, so even a black button on black shows its edge.
    QColor rim = body.toHsl();
    rim.setHsl(rim.hslHue(), rim.hslSaturation(), std::min(255, rim.lightness() + 36));
    p.setPen(QPen(rim, 1));
    p.drawPath(path);
    // The focus ring is for keyboard users; a tap or a focus set by code shows none.
    if (button.hasFocus() && button.property(KEYBOARD_FOCUS).toBool()) {
        p.setPen(QPen(QColor(ButtonEx::PRESSED_COLOR), 1, Qt::DotLine));
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), radius, radius);
    }

    const QIcon icon = button.icon();
    const QString text = button.text();
    const QSize iconSize = icon.isNull() ? QSize() : button.iconSize();
    const int gap = (!icon.isNull() && !text.isEmpty()) ? UIManager::dp(8) : 0;
    const QFontMetrics fm(button.font());
    const int textW = text.isEmpty() ? 0 : fm.horizontalAdvance(text);
    const int pad = UIManager::dp(10);
    const int contentW = std::min(iconSize.width() + gap + textW, button.width() - 2 * pad);
    int x = (button.width() - contentW) / 2;
    // Laid out left to right and mirrored in a right-to-left button: the picture before the text in
    // reading order, and the two centred together.
    const auto visual = [&button](const QRect& ltr) {
        return QStyle::visualRect(button.layoutDirection(), button.rect(), ltr);
    };
    if (!icon.isNull()) {
        const QRect iconRect = visual(QRect(QPoint(x, (button.height() - iconSize.height()) / 2), iconSize));
        const QIcon::Mode mode = button.isEnabled() ? QIcon::Normal : QIcon::Disabled;
        const QColor ink = textColourOn(body);
        if (ink.lightness() > 128) {
            icon.paint(&p, iconRect, Qt::AlignCenter, mode);
        } else {
            // White pictures would fade on a light body: draw them in the text's dark colour.
            QPixmap pm = icon.pixmap(iconSize, p.device() ? p.device()->devicePixelRatioF() : 1.0, mode);
            QPainter tint(&pm);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(pm.rect(), ink);
            tint.end();
            p.drawPixmap(iconRect, pm);
        }
        x += iconSize.width() + gap;
    }
    if (!text.isEmpty()) {
        p.setPen(textColourOn(body));
        p.setFont(button.font());
        // The button's own direction: a row kept left to right (media controls) in a right-to-left
        // screen keeps its texts in that order too.
        p.setLayoutDirection(button.layoutDirection());
        // From the content's start to the far padding; right to left the text is aligned to the
        // mirrored start, so it stays centred instead of going to the edge.
        const QRect textRect = visual(QRect(x, 0, std::max(0, button.width() - pad - x), button.height()));
        TextFit::draw(p, textRect, Qt::AlignVCenter | Qt::AlignLeading, text);
    }
}

QSize ButtonEx::buttonSizeHint(const QAbstractButton& button) {
    const int touch = UIManager::dp(UIManager::TOUCH_SIZE);
    const QFontMetrics fm(button.font());
    const QString text = button.text();
    const int iconW = button.icon().isNull() ? 0 : button.iconSize().width();
    const int gap = (iconW && !text.isEmpty()) ? UIManager::dp(8) : 0;
    const int textW = text.isEmpty() ? 0 : fm.horizontalAdvance(text);
    const int w = iconW + gap + textW + 2 * UIManager::dp(text.isEmpty() ? 12 : 18);
    return {std::max(touch, w), std::max(touch, fm.height() + UIManager::dp(16))};
}

QSize ButtonEx::sizeHint() const {
    return buttonSizeHint(*this);
}

QSize ButtonEx::minimumSizeHint() const {
    const int touch = UIManager::dp(UIManager::TOUCH_SIZE);
    return {touch, touch};
}

} // namespace varelta
