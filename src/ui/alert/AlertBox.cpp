#include "ui/alert/AlertBox.h"

#include "platform/AccessibleRole.h"
#include "platform/BusyPointer.h"
#include "platform/FitLabel.h"
#include "platform/Touch.h"
#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace varelta {

namespace {

const QString OK_BUTTONS = QStringLiteral("Ok");
const QString YES_NO_BUTTONS = QStringLiteral("YesNo");
const QString YES_NO_CANCEL_BUTTONS = QStringLiteral("YesNoCancel");

constexpr QRgb WINDOW_COLOR = 0x1A1A1A;
constexpr QRgb HEADER_COLOR = 0x262626;

// A folder or file name longer than this may break inside itself; about what a phone's line holds.
constexpr qsizetype LONG_NAME = 32;

// A long path or name has no space to wrap at and would make the text wider than the box: it may
// break after its separators, marked by zero-width spaces that show nothing.
QString breakable(const QString& text) {
    static const QRegularExpression longRun(QStringLiteral("\\S{25,}"));
    // A path breaks after its folder separators; a name inside it only when the name alone is too
    // long for a line, after its own separators.
    static const QString folderSeparators = QStringLiteral("/\\");
    static const QString nameSeparators = QStringLiteral("_.-");
    QString out;
    qsizetype done = 0;
    for (auto it = longRun.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(done, m.capturedStart() - done);
        const QString run = m.captured();
        qsizetype nameStart = 0;
        for (qsizetype i = 0; i < run.size(); ++i) {
            if (folderSeparators.contains(run[i]))
                nameStart = i + 1;
            qsizetype nameEnd = nameStart;
            while (nameEnd < run.size() && !folderSeparators.contains(run[nameEnd]))
                ++nameEnd;
            out += run[i];
            const bool longName = nameEnd - nameStart > LONG_NAME;
            if (i + 1 < run.size() &&
                (folderSeparators.contains(run[i]) || (longName && nameSeparators.contains(run[i]))))
                out += QChar(0x200B);
            else if (run[i] == QLatin1Char('-') && i + 1 < run.size())
                // The line breaker would split a name at its hyphen by itself: a word joiner keeps it.
                out += QChar(0x2060);
        }
        done = m.capturedEnd();
    }
    out += QStringView(text).mid(done);
    return out;
}

AlertBox* openBox(QWidget* owner, const QString& text, const QString& title, const QString& buttons) {
    auto* box = new AlertBox(owner);
    box->setIncludeButtons(buttons);
    box->setTitle(title);
    box->setText(text);
    box->openModal();
    return box;
}

} // namespace

AlertBox* AlertBox::Show(QWidget* owner, const QString& text, const QString& title) {
    return openBox(owner, text, title, OK_BUTTONS);
}

AlertBox* AlertBox::Question(QWidget* owner, const QString& text, const QString& title, bool withCancel) {
    return openBox(owner, text, title, withCancel ? YES_NO_CANCEL_BUTTONS : YES_NO_BUTTONS);
}

AlertBox::AlertBox(QWidget* owner)
    : PopUp(owner), _titleLabel(new FitLabel), _textLabel(new QLabel), _closeControl(new ButtonEx),
      _header(new QWidget), _textArea(new QScrollArea), _buttonRow(new QHBoxLayout),
      _centreTimer(new QTimer(this)) {
    setPlacement(Placement::CentredOnOwner);
    setOutsidePress(OutsidePress::Ignore);

    QWidget* win = panel();
    win->setObjectName(QStringLiteral("tWin"));
    win->setAttribute(Qt::WA_StyledBackground);
    win->setStyleSheet(QStringLiteral("#tWin { background: %1; border: %2px solid %3; border-radius: %4px; }")
                           .arg(QColor(WINDOW_COLOR).name())
                           .arg(std::max(1, UIManager::dp(2)))
                           .arg(QColor(ButtonEx::PRESSED_COLOR).name())
                           .arg(UIManager::dp(8)));

    QFont textFont = font();
    textFont.setPixelSize(UIManager::sp(TEXT_PX));

    auto* header = _header;
    header->setObjectName(QStringLiteral("tWinHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#tWinHeader { background: %1; border-top-left-radius: %2px; "
                                         "border-top-right-radius: %2px; }")
                              .arg(QColor(HEADER_COLOR).name())
                              .arg(UIManager::dp(7)));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(UIManager::dp(16), UIManager::dp(2), UIManager::dp(4), UIManager::dp(2));
    QFont titleFont = textFont;
    titleFont.setBold(true);
    _titleLabel->setFont(titleFont);
    _titleLabel->setTextFormat(Qt::PlainText);
    _titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(UIManager::THEME_FG_COLOR).name()));
    headerRow->addWidget(_titleLabel, 1);
    _closeControl->setIcon(UIManager::icon(UIManager::CLOSE_ICON));
    _closeControl->setChromeColor(QColor(HEADER_COLOR));
    _closeControl->setToolTip(tr("Close"));
    _closeControl->setFocusPolicy(Qt::NoFocus);
    headerRow->addWidget(_closeControl);
    connect(_closeControl, &QAbstractButton::clicked, this, &AlertBox::closeWindow);

    _textLabel->setFont(textFont);
    _textLabel->setTextFormat(Qt::PlainText); // the text is shown as it stands, never as markup
    _textLabel->setWordWrap(true);
    _textLabel->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(UIManager::THEME_FG_ALT_COLOR).name()));
    _textLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    // The box's width decides the lines: a word that cannot break is cut alone, not every line with it.
    _textLabel->setMinimumWidth(1);

    auto* column = new QVBoxLayout(win);
    const int m = std::max(1, UIManager::dp(2));
    column->setContentsMargins(m, m, m, UIManager::dp(16));
    column->setSpacing(0);
    column->addWidget(header);
    // A message taller than the window scrolls, so the buttons always stay in reach.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("alertTextHolder"));
    auto* body = new QVBoxLayout(holder);
    body->setContentsMargins(UIManager::dp(18), UIManager::dp(16), UIManager::dp(18), UIManager::dp(18));
    body->addWidget(_textLabel);
    _textArea->setObjectName(QStringLiteral("alertText"));
    _textArea->setFrameShape(QFrame::NoFrame);
    _textArea->setWidgetResizable(true);
    _textArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _textArea->setWidget(holder);
    _textArea->setStyleSheet(QStringLiteral("#alertText, #alertTextHolder { background: transparent; }"));
    _textArea->viewport()->setAutoFillBackground(false);
    enableKineticScrolling(_textArea);
    column->addWidget(_textArea, 1);
    _buttonRow->setContentsMargins(UIManager::dp(16), 0, UIManager::dp(16), 0);
    _buttonRow->setSpacing(UIManager::dp(10));
    column->addLayout(_buttonRow);

    _centreTimer->setSingleShot(true);
    _centreTimer->setInterval(CENTRE_DELAY_MS);
    connect(_centreTimer, &QTimer::timeout, this, [this] {
        place();
        BusyPointer::remove();
    });
    // A closed box is never reused.
    connect(this, &PopUp::closed, this, &QObject::deleteLater);

    setIncludeButtons(OK_BUTTONS);
}

void AlertBox::setTitle(const QString& title) {
    _title = title;
    _titleLabel->setText(title);
    setAccessibleDescription(title);
}

void AlertBox::setText(const QString& text) {
    _text = text;
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    _textLabel->setText(breakable(shown));
    _textArea->setVisible(!shown.isEmpty());
    // The box is named by its question, so a screen reader says it before the buttons.
    setAccessibleName(shown.simplified());
}

void AlertBox::setIncludeButtons(const QString& buttons) {
    _includeButtons = buttons;
    QList<QPair<int, QString>> wanted;
    const bool asks = buttons == YES_NO_BUTTONS || buttons == YES_NO_CANCEL_BUTTONS;
    setAccessibleRole(this, asks ? QAccessible::Dialog : QAccessible::AlertMessage);
    if (asks) {
        wanted = {{YES, tr("Yes")}, {NO, tr("No")}};
        if (buttons == YES_NO_CANCEL_BUTTONS)
            wanted.append({CANCEL, tr("Cancel")});
    } else {
        wanted = {{OK, tr("OK")}};
    }
    // Rebuild the row: its stretches and buttons go, the new buttons sit centred between two stretches.
    while (QLayoutItem* item = _buttonRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _buttons.clear();
    QFont buttonFont = font();
    buttonFont.setPixelSize(UIManager::sp(TEXT_PX));
    _buttonRow->addStretch(1);
    for (const auto& [result, label] : wanted) {
        auto* button = new ButtonEx(label);
        button->setFont(buttonFont);
        button->setMinimumWidth(_minButtonWidth);
        _buttonRow->addWidget(button);
        _buttons.append({result, button});
        const int value = result;
        connect(button, &QAbstractButton::clicked, this, [this, value] { finish(value); });
    }
    _buttonRow->addStretch(1);
}

ButtonEx* AlertBox::button(int result) const {
    for (const auto& [value, button] : _buttons)
        if (value == result)
            return button;
    return nullptr;
}

QAbstractButton* AlertBox::closeControl() const {
    return _closeControl;
}

void AlertBox::openModal() {
    QWidget* ownerWidget = owner() ? owner() : parentWidget();
    const int ownerWidth = ownerWidget ? ownerWidget->width() : 0;
    _minButtonWidth = ownerWidth / (_includeButtons == YES_NO_CANCEL_BUTTONS ? 4 : 3);
    int needed = _buttonRow->spacing() * (int(_buttons.size()) - 1);
    for (const auto& [value, button] : _buttons) {
        button->setMinimumWidth(_minButtonWidth);
        needed += std::max(_minButtonWidth, button->sizeHint().width());
    }
    // Buttons too wide for one row even in the widest box (a long translation on a phone) stand
    // one above the other, each with its whole label.
    const QMargins row = _buttonRow->contentsMargins();
    const QMargins box = panel()->layout()->contentsMargins();
    const int room = ownerWidth * 9 / 10 - box.left() - box.right() - row.left() - row.right();
    _buttonRow->setDirection(needed > room ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    open();
    // The default button holds the focus, so Space and Return answer with it.
    if (ButtonEx* preferred = defaultButton())
        preferred->setFocus();
    _centreTimer->start();
}

ButtonEx* AlertBox::defaultButton() const {
    ButtonEx* ok = button(OK);
    return ok ? ok : button(YES);
}

void AlertBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // The button the user moved to with Tab answers; otherwise the default one.
        ButtonEx* target = defaultButton();
        for (const auto& [value, button] : _buttons)
            if (button->hasFocus())
                target = button;
        if (target)
            target->click();
        return;
    }
    PopUp::keyPressEvent(event);
}

QSize AlertBox::panelSize(const QSize& layer) const {
    // Between 70% and 90% of the window's width, as high as the wrapped text needs.
    const int minW = layer.width() * 7 / 10;
    const int maxW = layer.width() * 9 / 10;
    QWidget* win = panel();
    const int w = std::clamp(win->sizeHint().width(), minW, std::max(minW, maxW));
    const QMargins m = win->layout()->contentsMargins();
    int h = m.top() + m.bottom() + _header->sizeHint().height() + _buttonRow->sizeHint().height();
    if (_textArea->isVisibleTo(win))
        h += _textArea->widget()->heightForWidth(w - m.left() - m.right());
    // Keep a margin above and below, so the box never looks like a screen of its own.
    const int room = std::max(0, layer.height() - 2 * UIManager::dp(16));
    // The scroll area judges by the wrapped text's height at its narrowest and would scroll a text
    // that fits: it scrolls only when the box is too short for the text.
    _textArea->setVerticalScrollBarPolicy(h <= room ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    return {w, std::min(h, room)};
}

void AlertBox::dismissedFromOutside() {
    closeWindow();
}

void AlertBox::closeWindow() {
    dismiss();
}

void AlertBox::finish(int result) {
    _result = result;
    dismiss();
}

} // namespace varelta
