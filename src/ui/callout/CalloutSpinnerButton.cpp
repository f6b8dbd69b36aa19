#include "ui/callout/CalloutSpinnerButton.h"

#include "data/Entity.h"
#include "data/FrameworkError.h"
#include "data/Record.h"
#include "ui/callout/AlignedButtonSkin.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/PopUp.h"
#include "ui/utils/UIManager.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScroller>
#include <QTimer>
#include <QVBoxLayout>

namespace varelta {

namespace {

constexpr int VISIBLE_ROWS = 5;

// Reads one property as text. An entity that raises a FrameworkError for the name gives an empty
// string, so a bad field name leaves a gap in the label instead of ending in an exception. Values
// that are neither record nor entity have no properties and give an empty string too.
QString propertyText(const data::Value& item, const std::string& name) {
    if (item.is(data::Value::Kind::Record))
        return QString::fromStdString(item.asRecord()->get(name).toString());
    if (item.is(data::Value::Kind::Entity) && item.asEntity()) {
        try {
            return QString::fromStdString(item.asEntity()->get(name).toString());
        } catch (const data::FrameworkError&) {
            return {};
        }
    }
    return {};
}

} // namespace

CalloutSpinnerButton::CalloutSpinnerButton(QWidget* parent)
    : CalloutSpinnerButton(InitialValue::FirstChoice, parent) {}

CalloutSpinnerButton::CalloutSpinnerButton(InitialValue initial, QWidget* parent)
    : QAbstractButton(parent), _initial(initial), _pressedColor(QRgb(ButtonEx::PRESSED_COLOR)),
      _chromeColor(QColor(0xE8E8E8)), _releaseTimer(new QTimer(this)) {
    // Puts the chrome colour back RELEASE_MS after a press even if no release has arrived, for
    // example while the button is held down.
    _releaseTimer->setSingleShot(true);
    _releaseTimer->setInterval(RELEASE_MS);
    _releaseTimer->setTimerType(Qt::PreciseTimer);
    connect(_releaseTimer, &QTimer::timeout, this, &CalloutSpinnerButton::restoreChrome);
    connect(this, &QAbstractButton::clicked, this, &CalloutSpinnerButton::openPopUp);
    setMinimumHeight(std::max(MIN_HEIGHT, AlignedButtonSkin::MIN_SIZE));
    setMinimumWidth(AlignedButtonSkin::MIN_SIZE);
    setAttribute(Qt::WA_Hover);
    QFont f = font();
    f.setPixelSize(UIManager::sp(16));
    setFont(f);
    refreshLabel();
}

CalloutSpinnerButton::~CalloutSpinnerButton() {
    // The pop-up lives in the window, not in the button.
    delete _popUp.data();
}

PopUp* CalloutSpinnerButton::popUp() const {
    return _popUp;
}

// The parts are checked through _popUp and not just through their own pointers: after closing, the
// widgets live on until the deferred deletion, and callers already get null by then.
QListWidget* CalloutSpinnerButton::spinList() const {
    return _popUp ? _spinList.data() : nullptr;
}

ButtonEx* CalloutSpinnerButton::okButton() const {
    return _popUp ? _butOk.data() : nullptr;
}

ButtonEx* CalloutSpinnerButton::butCancel() const {
    return _popUp ? _butCancel.data() : nullptr;
}

void CalloutSpinnerButton::setValue(const Value& value) {
    _value = value;
    refreshLabel();
}

void CalloutSpinnerButton::setLabelFields(const QString& fields) {
    _labelFields = fields;
    refreshLabel();
}

void CalloutSpinnerButton::setBrowseFields(const QString& fields) {
    _browseFields = fields;
    refreshLabel();
}

void CalloutSpinnerButton::setChromeColor(const QColor& color) {
    _chromeColor = color;
    update();
}

// With the fields "name, city" and the values A and B this gives "A B". Names are trimmed after
// the split, and the space is added only once out holds text, so an empty first value causes no
// leading space.
QString CalloutSpinnerButton::labelOf(const Value& item, const QString& fields) {
    if (item.isNone())
        return tr(NO_ITEM_LABEL);
    if (fields.isEmpty())
        return QString::fromStdString(item.toString());
    QString out;
    for (const QString& name : fields.split(QLatin1Char(','))) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += propertyText(item, name.trimmed().toStdString());
    }
    return out;
}

QString CalloutSpinnerButton::screenValue() const {
    return labelOf(_value, _labelFields.isEmpty() ? _browseFields : _labelFields);
}

void CalloutSpinnerButton::refreshLabel() {
    setText(screenValue());
}

bool CalloutSpinnerButton::event(QEvent* event) {
    // Laid out for the first time in its container: a spinner without a value takes the first choice.
    if (event->type() == QEvent::Polish && !_placed) {
        // Keeps this to the first Polish event, so a value cleared later stays cleared. The
        // default is taken without itemSelected(), and choices set after this point no longer
        // supply one.
        _placed = true;
        if (_initial == InitialValue::FirstChoice && _value.isNone() && !_dataProvider.empty())
            _value = _dataProvider.front();
        refreshLabel();
    }
    return QAbstractButton::event(event);
}

void CalloutSpinnerButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A second press while the timer runs would find the pressed colour in _chromeColor, and
        // saving that would lose the real one.
        if (!_releaseTimer->isActive())
            _savedChrome = _chromeColor;
        _chromeColor = _pressedColor;
        _releaseTimer->start();
        update();
    }
    QAbstractButton::mousePressEvent(event);
}

void CalloutSpinnerButton::mouseReleaseEvent(QMouseEvent* event) {
    // Runs before the base class handles the release and emits clicked(), so the button has its
    // normal colour by the time the pop-up opens.
    if (event->button() == Qt::LeftButton)
        restoreChrome();
    QAbstractButton::mouseReleaseEvent(event);
}

void CalloutSpinnerButton::restoreChrome() {
    // A release may come after the timer already put the colour back.
    if (!_savedChrome.isValid())
        return;
    _releaseTimer->stop();
    _chromeColor = _savedChrome;
    _savedChrome = QColor();
    update();
}

void CalloutSpinnerButton::openPopUp() {
    if (_popUp)
        return;
    _popUp = new PopUp(this);
    // Under the button (above it near the bottom), never over it or its caption.
    _popUp->setPlacement(PopUp::Placement::AroundOwner);
    QWidget* panel = _popUp->panel();
    panel->setObjectName(QStringLiteral("spinnerPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#spinnerPanel { background: #1A1A1A; border: 1px solid %1; "
                                        "border-radius: %2px; }")
                             .arg(QColor(QRgb(ButtonEx::PRESSED_COLOR)).name())
                             .arg(UIManager::dp(4)));
    auto* column = new QVBoxLayout(panel);
    const int m = UIManager::dp(8);
    column->setContentsMargins(m, m, m, m);
    column->setSpacing(m);

    _spinList = new QListWidget(panel);
    _spinList->setObjectName(QStringLiteral("spinList"));
    _spinList->setAccessibleName(accessibleName().isEmpty() ? tr("Choices") : accessibleName());
    _spinList->setSelectionMode(QAbstractItemView::SingleSelection);
    _spinList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _spinList->setStyleSheet(
        QStringLiteral("QListWidget { background: #FFFFFF; color: #000000; border: none; outline: none; }"
                       "QListWidget::item { padding: %1px; }"
                       "QListWidget::item:selected { background: %2; color: #000000; }")
            .arg(UIManager::dp(6))
            .arg(QColor(QRgb(ButtonEx::PRESSED_COLOR)).name()));
    QFont f = _spinList->font();
    f.setPixelSize(UIManager::sp(20));
    _spinList->setFont(f);
    QScroller::grabGesture(_spinList->viewport(), QScroller::LeftMouseButtonGesture);
    int current = -1;
    for (std::size_t i = 0; i < _dataProvider.size(); ++i) {
        _spinList->addItem(labelOf(_dataProvider[i], _browseFields));
        _spinList->item(static_cast<int>(i))->setTextAlignment(Qt::AlignCenter);
        if (current < 0 && _dataProvider[i] == _value)
            current = static_cast<int>(i);
    }
    const int rowH = _spinList->sizeHintForRow(0) > 0 ? _spinList->sizeHintForRow(0) : UIManager::dp(36);
    const int rows = std::clamp(static_cast<int>(_dataProvider.size()), 1, VISIBLE_ROWS);
    _spinList->setFixedHeight(rowH * rows + 2 * _spinList->frameWidth());
    _spinList->setMinimumWidth(std::max(width(), UIManager::dp(160)));
    // The spinner opens on the current value.
    if (current >= 0) {
        _spinList->setCurrentRow(current);
        _spinList->scrollToItem(_spinList->item(current), QAbstractItemView::PositionAtCenter);
    }
    column->addWidget(_spinList);

    auto* row = new QHBoxLayout;
    row->setSpacing(m);
    _butOk = new ButtonEx(tr("OK"), panel);
    _butOk->setObjectName(QStringLiteral("butOk"));
    _butCancel = new ButtonEx(tr("Cancel"), panel);
    _butCancel->setObjectName(QStringLiteral("butCancel"));
    row->addWidget(_butOk);
    row->addWidget(_butCancel);
    column->addLayout(row);
    connect(_butOk, &ButtonEx::clicked, this, &CalloutSpinnerButton::accept);
    // Enter or a double tap on a choice takes it, as OK does.
    connect(_spinList, &QListWidget::itemActivated, this, &CalloutSpinnerButton::accept);
    connect(_butCancel, &ButtonEx::clicked, this, &CalloutSpinnerButton::cancel);
    connect(_popUp, &PopUp::closed, this, [this] {
        // Built anew at the next opening; this one goes once its closing has been announced.
        if (PopUp* closed = _popUp.data()) {
            _popUp = nullptr;
            closed->deleteLater();
        }
    });
    _popUp->open();
    _spinList->setFocus(Qt::PopupFocusReason);
}

void CalloutSpinnerButton::accept() {
    _result = RESULT_OK;
    const int row = _spinList ? _spinList->currentRow() : -1;
    // An empty list gives row -1, and replacing the choices while the pop-up is open can leave the
    // row past the new end. Either way the value stays as it was and the pop-up still closes with
    // RESULT_OK.
    if (row >= 0 && row < static_cast<int>(_dataProvider.size())) {
        _value = _dataProvider[static_cast<std::size_t>(row)];
        // Emitted while the pop-up is still open. If a handler calls setValue(), its value wins,
        // as the label is refreshed from _value afterwards.
        emit itemSelected(_value);
    }
    refreshLabel();
    if (_popUp)
        _popUp->dismiss();
}

void CalloutSpinnerButton::cancel() {
    _result = RESULT_CANCEL;
    if (_popUp)
        _popUp->dismiss();
}

void CalloutSpinnerButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    AlignedButtonSkin::paint(p, *this, _chromeColor, QColor(QRgb(0x000000)));
}

QSize CalloutSpinnerButton::sizeHint() const {
    const QFontMetrics fm(font());
    // Matches the space the skin keeps around the text: 8 left, 8 right and three arrow widths of
    // 5. A change to the paddings there has to be repeated here.
    const int w = fm.horizontalAdvance(text()) + UIManager::dp(8 + 8 + 15);
    return QSize(w, std::max(MIN_HEIGHT, fm.height() + UIManager::dp(14)))
        .expandedTo(AlignedButtonSkin::minimumSize());
}

QSize CalloutSpinnerButton::minimumSizeHint() const {
    return QSize(AlignedButtonSkin::MIN_SIZE, MIN_HEIGHT);
}

} // namespace varelta
