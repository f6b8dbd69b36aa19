#include "views/NowPlayingStrip.h"

#include "dataobj/ADM.h"
#include "listening/ArrivingPlay.h"
#include "listening/ArrivingRecording.h"
#include "listening/BookmarkKeeper.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "ui/callout/CalloutMenu.h"
#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"
#include "views/BookmarkActions.h"
#include "views/BookmarkNotice.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace varelta {

namespace {

// An item's name is data of any length: it is cut with an ellipsis to the room there is, instead of
// widening the strip (and with it the window). text() keeps the whole name.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A width of 0 lets the layout shrink the label below the length of its text; the height stays
    // that of a normal label.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    // Only the drawn text is shortened, to the current width, so a resize shows more or less of
    // the name without anyone setting it again. The alignment is turned into its visual form
    // first, which mirrors it in a right-to-left layout.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect room = contentsRect();
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(room, static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())),
                         fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

} // namespace

// The strip's name and time as one control a keyboard or a screen reader can reach: Enter, Space or
// its press action opens the play screen, as a tap on the strip does.
class StripOpenArea : public QAbstractButton {
public:
    explicit StripOpenArea(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("stripOpen"));
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Return too, like the list rows; a plain button takes only Space.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus())
            return;
        QPainter painter(this);
        const int w = std::max(2, UIManager::dp(2));
        painter.setPen(QPen(QColor(UIManager::THEME_FG_COLOR), w));
        painter.drawRect(QRectF(rect()).adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0));
    }
};

NowPlayingStrip::NowPlayingStrip(ListeningSession* session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("nowPlayingStrip"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#nowPlayingStrip { background: #1A1A1A; border-top: 1px solid %1; }")
                      .arg(QColor(UIManager::THEME_FG_COLOR).name()));
    setCursor(Qt::PointingHandCursor);
    _open = new StripOpenArea(this);
    connect(_open, &QAbstractButton::clicked, this, &NowPlayingStrip::openRequested);
    _name = new ElidedLabel(_open);
    _name->setObjectName(QStringLiteral("stripName"));
    _name->setTextFormat(Qt::PlainText);
    UIManager::setStyleName(_name, QStringLiteral("menuItemStyle"));
    _time = new QLabel(_open);
    _time->setObjectName(QStringLiteral("stripTime"));
    _time->setTextFormat(Qt::PlainText);
    UIManager::setStyleName(_time, QStringLiteral("menuDescStyle"));
    _butPlayPause = new ButtonEx(UIManager::icon(UIManager::PLAY_ICON), QString());
    _butPlayPause->setObjectName(QStringLiteral("stripPlayPause"));
    _butPlayPause->setMinimumSize(UIManager::dp(UIManager::TOUCH_SIZE), UIManager::dp(UIManager::TOUCH_SIZE));
    connect(_butPlayPause, &ButtonEx::clicked, _session, &ListeningSession::togglePlay);
    auto stepButton = [this](UIManager::Icon icon, const char* name, const QString& tip, int direction) {
        auto* button = new ButtonEx(UIManager::icon(icon), QString());
        button->setObjectName(QLatin1String(name));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setMinimumSize(UIManager::dp(UIManager::TOUCH_SIZE), UIManager::dp(UIManager::TOUCH_SIZE));
        connect(button, &ButtonEx::clicked, _session, [this, direction] { _session->goTo(direction); });
        return button;
    };
    _butPrevious = stepButton(UIManager::PREVIOUS_ICON, "stripPrevious", tr("Previous"), -1);
    _butNext = stepButton(UIManager::NEXT_ICON, "stripNext", tr("Next"), 1);

    auto* texts = new QVBoxLayout(_open);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    texts->addWidget(_name);
    texts->addWidget(_time);
    _notice = new BookmarkNotice(this);
    _actions = new BookmarkActions(this, _notice, this);
    _actions->setKeeper(_session->bookmarks());
    auto* column = new QVBoxLayout(this);
    const int pad = UIManager::dp(8);
    column->setContentsMargins(pad, UIManager::dp(4), pad, UIManager::dp(4));
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->addWidget(_open, 1);
    // In the order of the play screen's controls, in every language.
    auto* controls = new QWidget(this);
    controls->setLayoutDirection(Qt::LeftToRight);
    auto* buttons = new QHBoxLayout(controls);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addWidget(_butPrevious);
    buttons->addWidget(_butPlayPause);
    buttons->addWidget(_butNext);
    row->addWidget(controls);
    column->addLayout(row);
    column->addWidget(_notice);
    _hold.setSingleShot(true);
    _hold.setInterval(HOLD_MS);
    connect(&_hold, &QTimer::timeout, this, [this] {
        _heldOpen = true;
        openMenu();
    });

    _refresh.setInterval(REFRESH_MS);
    connect(&_refresh, &QTimer::timeout, this, &NowPlayingStrip::refresh);
    connect(_session, &ListeningSession::stateChanged, this, &NowPlayingStrip::followState);
    connect(_session, &ListeningSession::itemChanged, this, &NowPlayingStrip::followState);
    // The session announces a state before its sound starts: the button follows the sound itself.
    connect(_session->playback(), &Playback::runningChanged, this, &NowPlayingStrip::followState);
    connect(_session->arriving(), &ArrivingPlay::stateChanged, this, &NowPlayingStrip::refresh);
    connect(_session->arriving(), &ArrivingPlay::storedChanged, this, qOverload<>(&QWidget::update));
    followState();
}

QAbstractButton* NowPlayingStrip::openButton() const {
    return _open;
}

void NowPlayingStrip::followState() {
    const bool playing = _session->playback()->isPlaying();
    _butPlayPause->setIcon(UIManager::icon(playing ? UIManager::PAUSE_ICON : UIManager::PLAY_ICON));
    const QString what = playing ? tr("Pause") : tr("Play");
    _butPlayPause->setToolTip(what);
    _butPlayPause->setAccessibleName(what);
    // Asked only while on show: each answer is a look-up in the catalogue.
    const bool ready = isVisible() && _session->isReady();
    _butPrevious->setEnabled(ready && _session->canGo(-1));
    _butNext->setEnabled(ready && _session->canGo(1));
    if (playing && isVisible())
        _refresh.start();
    else
        _refresh.stop();
    refresh();
}

void NowPlayingStrip::refresh() {
    const Playback* playback = _session->playback();
    const QString name = _session->empThree() ? QString::fromStdString(_session->empThree()->name()) : QString();
    _name->setText(name);
    _name->setToolTip(name);
    _open->setAccessibleName(tr("Now playing: %1").arg(name));
    // Isolated left to right: the two times keep their order in a right-to-left screen.
    const ArrivingPlay::State arriving =
        this->arriving() ? _session->arriving()->state() : ArrivingPlay::State::Off;
    const QString heard = Playback::formatTime(playback->position());
    const QString whole = Playback::formatTime(playback->length());
    QString said = tr("%1 of %2").arg(heard, whole);
    if (arriving == ArrivingPlay::State::Loading)
        said = tr("Loading…");
    else if (arriving == ArrivingPlay::State::Buffering)
        said = tr("Buffering");
    _time->setText(arriving == ArrivingPlay::State::Loading || arriving == ArrivingPlay::State::Buffering
                       ? said
                       : QChar(0x2066) + heard + QStringLiteral(" / ") + whole + QChar(0x2069));
    // Digits alone would align the line to the left in a right-to-left screen too, away from the
    // name above it: it keeps to the screen's leading edge.
    _time->setAlignment(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft) | Qt::AlignAbsolute |
                        Qt::AlignVCenter);
    if (_open->accessibleDescription() != said)
        _open->setAccessibleDescription(said);
    if (this->arriving())
        update();
}

bool NowPlayingStrip::arriving() const {
    return _session->empThree() && _session->arriving()->holds(_session->empThree()->uid()) &&
           !_session->arriving()->recording()->isComplete();
}

void NowPlayingStrip::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!arriving())
        return;
    QPainter painter(this);
    const int thick = std::max(2, UIManager::dp(2));
    const QRect foot(0, height() - thick, width(), thick);
    const double length = _session->playback()->length();
    const double heard = length > 0 ? std::clamp(_session->playback()->position() / length, 0.0, 1.0) : 0;
    QColor stored(UIManager::THEME_FG_COLOR);
    stored.setAlpha(110);
    painter.fillRect(QRect(foot.left(), foot.top(),
                           static_cast<int>(foot.width() * _session->arriving()->storedShare()), thick),
                     stored);
    painter.fillRect(QRect(foot.left(), foot.top(), static_cast<int>(foot.width() * heard), thick),
                     QColor(UIManager::THEME_FG_COLOR));
}

void NowPlayingStrip::mousePressEvent(QMouseEvent* event) {
    _heldOpen = false;
    if (event->button() == Qt::LeftButton)
        _hold.start();
    QWidget::mousePressEvent(event);
}

void NowPlayingStrip::mouseReleaseEvent(QMouseEvent* event) {
    _hold.stop();
    if (!_heldOpen && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit openRequested();
    _heldOpen = false;
    QWidget::mouseReleaseEvent(event);
}

void NowPlayingStrip::contextMenuEvent(QContextMenuEvent* event) {
    _hold.stop();
    _heldOpen = true;
    openMenu();
    event->accept();
}

void NowPlayingStrip::openMenu() {
    if (!_menu) {
        _menu = new CalloutMenu(this);
        _menu->setObjectName(QStringLiteral("stripMenu"));
        _menu->setMenuItems({{{"id", MENU_BOOKMARK}, {"name", tr("Bookmark this place")}},
                             {{"id", MENU_OPEN}, {"name", tr("Open play screen")}}});
        connect(_menu, &CalloutMenu::closed, this, [this] {
            const MenuItemPtr chosen = _menu->result();
            if (!chosen)
                return;
            if (chosen->id() == MENU_BOOKMARK)
                addBookmark();
            else if (chosen->id() == MENU_OPEN)
                emit openRequested();
        });
    }
    _menu->openOn(this);
}

bool NowPlayingStrip::addBookmark() {
    const auto id = _session->bookmarks()->addHere();
    if (!id)
        return false;
    const auto bookmark = ADM::instance().bookmark(*id);
    const std::int64_t added = *id;
    _notice->showNotice(tr("Bookmark added at %1")
                            .arg(bookmark ? BookmarkKeeper::formatTime(bookmark->positionMs()) : QString()),
                        tr("Add note"), [this, added] { _actions->editNote(added); });
    return true;
}

void NowPlayingStrip::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Catches up with changes made while the strip was hidden and starts the timer again if
    // something is playing.
    followState();
}

void NowPlayingStrip::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _refresh.stop();
}

} // namespace varelta
