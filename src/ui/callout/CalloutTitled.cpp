/*
 * Shows a titled note below an owner widget and closes it on a press inside or outside.
 * setCallout() fills both labels and then opens the pop-up, or places it again if it is already
 * open, so one instance can serve several owners in turn. Its size comes from panelSize(), and
 * presses on the panel arrive through the event filter set in the constructor.
 */
#include "ui/callout/CalloutTitled.h"

#include "platform/FitLabel.h"
#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace varelta {

CalloutTitled::CalloutTitled(QWidget* owner)
    : PopUp(owner), _titleLabel(new FitLabel(panel())), _textLabel(new QLabel(panel())) {
    setPlacement(Placement::BelowOwner);
    setOutsidePress(OutsidePress::Close);
    QWidget* box = panel();
    box->setObjectName(QStringLiteral("calloutTitledPanel"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#calloutTitledPanel { background: #202020; border: 1px solid %1; "
                                      "border-radius: %2px; }")
                           .arg(QColor(QRgb(ButtonEx::PRESSED_COLOR)).name())
                           .arg(UIManager::dp(6)));
    for (QLabel* label : {_titleLabel, _textLabel}) {
        label->setTextFormat(Qt::PlainText);
        label->setAutoFillBackground(false);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(TEXT_COLOR));
        label->setPalette(pal);
        // Lets a press on the text go through to the panel, where eventFilter() catches it;
        // otherwise the label would be the widget that receives it.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    _titleLabel->setObjectName(QStringLiteral("calloutTitle"));
    QFont bold = _titleLabel->font();
    bold.setBold(true);
    bold.setPixelSize(UIManager::sp(17));
    _titleLabel->setFont(bold);
    _textLabel->setObjectName(QStringLiteral("calloutText"));
    _textLabel->setWordWrap(true);
    QFont plain = _textLabel->font();
    plain.setPixelSize(UIManager::sp(15));
    _textLabel->setFont(plain);
    auto* column = new QVBoxLayout(box);
    const int pad = UIManager::dp(10);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(UIManager::dp(6));
    column->addWidget(_titleLabel);
    column->addWidget(_textLabel);
    box->installEventFilter(this);
}

void CalloutTitled::setCallout(const QString& title, const QString& text, QWidget* owner) {
    _title = title;
    _text = text;
    _titleLabel->setText(title);
    QString lines = text;
    // A lone carriage return becomes a line break in the label, while _text keeps the string as it
    // was passed in.
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    _textLabel->setText(lines);
    panel()->adjustSize();
    setOwner(owner);
    if (isOpen())
        place();
    else
        open();
}

QSize CalloutTitled::panelSize(const QSize& layer) const {
    // As wide as the text needs, within the width limits an owner set on the panel.
    const QSize hint = panel()->sizeHint();
    const int lo = panel()->minimumWidth();
    // The inner max keeps the upper bound from falling below lo, which std::clamp does not allow.
    // With a hint of 300, a maximum of 240 and a layer 200 wide, the steps give 240 and then 200:
    // the layer wins over the panel's limits, even over its minimum.
    const int width =
        std::min(std::clamp(hint.width(), lo, std::max(lo, panel()->maximumWidth())), layer.width());
    // Wrapped text grows taller as it gets narrower, so the height is asked for the width just
    // settled and not taken from the hint alone.
    const int height = panel()->hasHeightForWidth() ? panel()->heightForWidth(width) : hint.height();
    return {width, std::min(std::max(height, hint.height()), layer.height())};
}

bool CalloutTitled::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel() && event->type() == QEvent::MouseButtonPress) {
        dismiss();
        return true;
    }
    return PopUp::eventFilter(watched, event);
}

} // namespace varelta
