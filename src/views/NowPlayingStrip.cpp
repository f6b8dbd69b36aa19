#include "views/NowPlayingStrip.h"

#include "listening/ArrivingPlay.h"
#include "listening/ArrivingRecording.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"

#include <QHBoxLayout>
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
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect room = contentsRect();
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(room, static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())),
                         fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

} // namespace

NowPlayingStrip::NowPlayingStrip(ListeningSession* session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("nowPlayingStrip"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#nowPlayingStrip { background: #1A1A1A; border-top: 1px solid %1; }")
                      .arg(QColor(UIManager::THEME_FG_COLOR).name()));
    setCursor(Qt::PointingHandCursor);
    _name = new ElidedLabel(this);
    _name->setObjectName(QStringLiteral("stripName"));
    _name->setTextFormat(Qt::PlainText);
    UIManager::setStyleName(_name, QStringLiteral("menuItemStyle"));
    _time = new QLabel(this);
    _time->setObjectName(QStringLiteral("stripTime"));
    _time->setTextFormat(Qt::PlainText);
    UIManager::setStyleName(_time, QStringLiteral("menuDescStyle"));
    _butPlayPause = new ButtonEx(UIManager::icon(UIManager::PLAY_ICON), QString());
    _butPlayPause->setObjectName(QStringLiteral("stripPlayPause"));
    _butPlayPause->setMinimumSize(UIManager::dp(UIManager::TOUCH_SIZE), UIManager::dp(UIManager::TOUCH_SIZE));
    connect(_butPlayPause, &ButtonEx::clicked, _session, &ListeningSession::togglePlay);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(_name);
    texts->addWidget(_time);
    auto* row = new QHBoxLayout(this);
    const int pad = UIManager::dp(8);
    row->setContentsMargins(pad, UIManager::dp(4), pad, UIManager::dp(4));
    row->addLayout(texts, 1);
    row->addWidget(_butPlayPause);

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

void NowPlayingStrip::followState() {
    const bool playing = _session->playback()->isPlaying();
    _butPlayPause->setIcon(UIManager::icon(playing ? UIManager::PAUSE_ICON : UIManager::PLAY_ICON));
    const QString what = playing ? tr("Pause") : tr("Play");
    _butPlayPause->setToolTip(what);
    _butPlayPause->setAccessibleName(what);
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
    // Isolated left to right: the two times keep their order in a right-to-left screen.
    const ArrivingPlay::State arriving =
        this->arriving() ? _session->arriving()->state() : ArrivingPlay::State::Off;
    if (arriving == ArrivingPlay::State::Loading)
        _time->setText(tr("Loading…"));
    else if (arriving == ArrivingPlay::State::Buffering)
        _time->setText(tr("Buffering"));
    else
        _time->setText(QChar(0x2066) + Playback::formatTime(playback->position()) + QStringLiteral(" / ") +
                       Playback::formatTime(playback->length()) + QChar(0x2069));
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

void NowPlayingStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint()))
        emit openRequested();
    QWidget::mouseReleaseEvent(event);
}

void NowPlayingStrip::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followState();
}

void NowPlayingStrip::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _refresh.stop();
}

} // namespace varelta
