#include "views/PlaySermonView.h"
#include "views/SpeechOptions.h"

#include "components/BusyBox.h"
#include "components/FillBox.h"
#include "components/MediaButton.h"
#include "components/ProgressBar.h"
#include "components/VolumeControlVert.h"
#include "platform/Touch.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/ButtonEx.h"
#include "ui/alert/AlertBox.h"
#include "ui/components/MenuItem.h"
#include "ui/components/MenuList.h"
#include "ui/utils/Capabilities.h"
#include "ui/utils/UIManager.h"
#include "listening/SleepTimer.h"
#include "views/BookmarkPanel.h"
#include "views/PlayBar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The play screen's widgets and how they are arranged for the window's shape.

namespace varelta {

namespace {

// A figure with its unit reads the same in every language: isolated as left to right, it keeps its
// order in a right-to-left screen too.
QString leftToRight(const QString& text) {
    return QChar(0x2066) + text + QChar(0x2069);
}

// "1.5×": the speed as the presets and the speed label show it.
QString speedText(double speed) {
    return QString::number(speed, 'f', 1) + QChar(0x00D7);
}

QLabel* textLabel(const QString& style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    UIManager::setStyleName(label, style);
    return label;
}

} // namespace

void PlaySermonView::buildTitleBar() {
    _butBack = new ButtonEx(UIManager::icon(UIManager::BACK_ICON), QString());
    _butBack->setObjectName(QStringLiteral("butBack"));
    _butBack->setToolTip(tr("Back"));
    _butBack->setAccessibleName(tr("Back"));
    connect(_butBack, &ButtonEx::clicked, this, [this] { leave(LeaveTo::Previous); });
    setNavigationContent({_butBack});

    _cMenu = new CalloutMenuButton;
    _cMenu->setObjectName(QStringLiteral("cMenu"));
    _cMenu->setToolTip(tr("Options"));
    _cMenu->setAccessibleName(tr("Options"));
    _cMenu->setMenuItems({
        {{MenuItem::ID, MENU_HOME},
         {MenuItem::NAME, tr("Home")},
         {MenuItem::DESCRIPTION, tr("Back to the first screen")}},
        {{MenuItem::ID, MENU_ADD_TO_PLAYLIST},
         {MenuItem::NAME, tr("Add to playlist\u2026")},
         {MenuItem::DESCRIPTION, tr("Put this recording into one of your playlists")}},
        {{MenuItem::ID, MENU_RESET},
         {MenuItem::NAME, tr("Reset download")},
         {MenuItem::DESCRIPTION, tr("Download this recording again")}},
        {{MenuItem::ID, MENU_REMOVE},
         {MenuItem::NAME, tr("Remove download")},
         {MenuItem::DESCRIPTION, tr("Free the room this recording takes on the device")}},
    });
    connect(_cMenu, &CalloutMenuButton::closed, this, &PlaySermonView::onMenuClosed);
    _bookmarkPanel = new BookmarkPanel;
    setActionContent({_bookmarkPanel->butBookmark(), _cMenu});
}

void PlaySermonView::buildBody() {
    _labBanner = textLabel(QStringLiteral("playTitleStyle"), this);
    _labBanner->setObjectName(QStringLiteral("labBanner"));
    _labBanner->setAlignment(Qt::AlignHCenter);

    _scroller = new QScrollArea(this);
    _scroller->setObjectName(QStringLiteral("scroller"));
    _scroller->setFrameShape(QFrame::NoFrame);
    _scroller->setWidgetResizable(true);
    _scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The frame is no control: the keyboard starts on the first one inside it, which it scrolls to.
    _scroller->setFocusPolicy(Qt::NoFocus);
    enableKineticScrolling(_scroller);
    _trackDetail = textLabel(QStringLiteral("menuDescStyle"), nullptr);
    _trackDetail->setObjectName(QStringLiteral("trackDetail"));
    _trackDetail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _trackDetail->setContentsMargins(UIManager::dp(4), 0, UIManager::dp(4), 0);
    _scroller->setWidget(_trackDetail);
    // Never shown: measures the detail text at its tallest (see showDetail).
    _detailReserve = textLabel(QStringLiteral("menuDescStyle"), this);
    _detailReserve->setObjectName(QStringLiteral("detailReserve"));
    _detailReserve->setContentsMargins(_trackDetail->contentsMargins());
    _detailReserve->hide();

    // The download panel: shown while the item has no recording.
    _downloadGroup = new QWidget;
    _downloadGroup->setObjectName(QStringLiteral("downloadGroup"));
    _butDownload = new ButtonEx(UIManager::icon(UIManager::DOWNLOAD_ICON), tr(DOWNLOAD_LABEL));
    _butDownload->setObjectName(QStringLiteral("butDownload"));
    connect(_butDownload, &ButtonEx::clicked, this, &PlaySermonView::downloadClicked);
    _butPlayArriving = new ButtonEx(UIManager::icon(UIManager::PLAY_ICON), tr(PLAY_ARRIVING_LABEL));
    _butPlayArriving->setObjectName(QStringLiteral("butPlayArriving"));
    connect(_butPlayArriving, &ButtonEx::clicked, this, &PlaySermonView::playArrivingClicked);
    _progBar = new ProgressBar;
    _progBar->setObjectName(QStringLiteral("progBar"));
    _progBar->hide();
    _progLabel = textLabel(QStringLiteral("menuDescStyle"), nullptr);
    _progLabel->setObjectName(QStringLiteral("progLabel"));
    _progLabel->setAlignment(Qt::AlignHCenter);
    auto* downloadColumn = new QVBoxLayout(_downloadGroup);
    downloadColumn->setContentsMargins(0, 0, 0, 0);
    downloadColumn->setSpacing(UIManager::dp(8));
    // Under the download button rather than beside it: side by side, long translations do not fit a
    // narrow phone.
    downloadColumn->addWidget(_butDownload, 0, Qt::AlignHCenter);
    downloadColumn->addWidget(_butPlayArriving, 0, Qt::AlignHCenter);
    downloadColumn->addWidget(_progBar);
    downloadColumn->addWidget(_progLabel);

    // The play controls: the position bar between its two times, and the media buttons. Both keep
    // their left-to-right order in a right-to-left language, as on every media player.
    _barRow = new QWidget;
    _barRow->setLayoutDirection(Qt::LeftToRight);
    _playBar = new PlayBar;
    _playBar->setObjectName(QStringLiteral("playBar"));
    _trackTime = textLabel(QStringLiteral("playTimeStyle"), nullptr);
    _trackTime->setObjectName(QStringLiteral("trackTime"));
    _trackTime->setWordWrap(false);
    _totTrackTime = textLabel(QStringLiteral("playTimeStyle"), nullptr);
    _totTrackTime->setObjectName(QStringLiteral("totTrackTime"));
    _totTrackTime->setWordWrap(false);
    auto* barLine = new QHBoxLayout(_barRow);
    _barLine = barLine;
    barLine->setContentsMargins(0, 0, 0, 0);
    barLine->setSpacing(UIManager::dp(8));
    barLine->addWidget(_trackTime);
    barLine->addWidget(_playBar, 1);
    barLine->addWidget(_totTrackTime);
    connect(_playBar, &PlayBar::trackTimeChanged, _trackTime, &QLabel::setText);
    connect(_playBar, &PlayBar::totTrackTimeChanged, _totTrackTime, &QLabel::setText);
    // Where Play goes on from, in the detail text, follows the sound once it has settled.
    connect(_playBar, &PlayBar::runningChanged, this, &PlaySermonView::showDetail);
    connect(_playBar, &PlayBar::seeked, this, &PlaySermonView::showDetail);
    connect(_playBar, &PlayBar::placeChanged, this, [this](double ms) {
        _trackTime->setText(PlayBar::formatTime(ms));
        showDetail();
    });

    _playGroup = new QWidget;
    _playGroup->setObjectName(QStringLiteral("playGroup"));
    _playGroup->setLayoutDirection(Qt::LeftToRight);
    auto media = [this](UIManager::Icon icon, const char* name, const QString& tip, void (PlaySermonView::*action)()) {
        auto* button = new MediaButton(UIManager::icon(icon));
        button->setObjectName(QLatin1String(name));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        connect(button, &ButtonEx::clicked, this, action);
        return button;
    };
    _butPlay = media(UIManager::PLAY_ICON, "butPlay", tr("Play"), &PlaySermonView::playClicked);
    _butPause = media(UIManager::PAUSE_ICON, "butPause", tr("Pause"), &PlaySermonView::pauseClicked);
    _butStop = media(UIManager::STOP_ICON, "butStop", tr("Stop"), &PlaySermonView::stopClicked);
    _butReset = media(UIManager::RESTART_ICON, "butReset", tr("Start again"), &PlaySermonView::resetClicked);
    // Play and Pause are what a listener looks for: their pictures fill the button, the others' do not.
    for (MediaButton* b : {_butPlay, _butPause})
        b->setIconSize(QSize(UIManager::dp(MediaButton::MAIN_ICON), UIManager::dp(MediaButton::MAIN_ICON)));
    for (MediaButton* b : {_butStop, _butReset})
        b->setIconSize(QSize(UIManager::dp(MediaButton::ICON), UIManager::dp(MediaButton::ICON)));
    auto* playColumn = new QVBoxLayout(_playGroup);
    playColumn->setContentsMargins(0, 0, 0, 0);
    // The panel's height beyond what its controls need goes between them, half on each side of
    // the media buttons; the gaps never close below their spacing.
    playColumn->setSpacing(0);
    auto gap = [playColumn](int least) {
        playColumn->addSpacerItem(new QSpacerItem(0, least, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
        playColumn->setStretch(playColumn->count() - 1, 1);
    };
    playColumn->addWidget(_barRow);
    gap(UIManager::dp(12));
    auto* mediaRow = new QHBoxLayout;
    _mediaRow = mediaRow;
    mediaRow->setSpacing(UIManager::dp(8));
    mediaRow->addStretch(1);
    for (MediaButton* b : {_butPlay, _butPause, _butStop, _butReset})
        mediaRow->addWidget(b);
    mediaRow->addStretch(1);
    playColumn->addLayout(mediaRow);
    gap(UIManager::dp(10));

    // Skips and speed: text buttons, so the amounts can be read at a glance.
    _comfortRow = new QWidget;
    _comfortRow->setObjectName(QStringLiteral("comfortRow"));
    auto textButton = [this](const QString& text, const char* name, const QString& tip) {
        auto* button = new ButtonEx(text);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setMinimumSize(UIManager::dp(UIManager::TOUCH_SIZE), UIManager::dp(UIManager::TOUCH_SIZE));
        return button;
    };
    _butSkipBack = textButton(leftToRight(tr("\u2212 10 s")), "butSkipBack", tr("Back 10 seconds"));
    _butSkipForward = textButton(leftToRight(tr("+ 30 s")), "butSkipForward", tr("Forward 30 seconds"));
    _butSlower = textButton(QStringLiteral("\u2212"), "butSlower", tr("Slower"));
    _butFaster = textButton(QStringLiteral("+"), "butFaster", tr("Faster"));
    // The amounts are never cut: the rows give way instead.
    for (ButtonEx* b : {_butSkipBack, _butSkipForward})
        b->setMinimumWidth(std::max(b->minimumWidth(),
                                    b->fontMetrics().horizontalAdvance(b->text()) + 2 * UIManager::dp(12)));
    // Previous and Next go where continuous play goes: the type's or the playlist's order.
    auto stepButton = [this](UIManager::Icon icon, const char* name, const QString& tip, int direction) {
        auto* button = new ButtonEx(UIManager::icon(icon), QString());
        button->setObjectName(QLatin1String(name));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setMinimumSize(UIManager::dp(UIManager::TOUCH_SIZE), UIManager::dp(UIManager::TOUCH_SIZE));
        button->setEnabled(false);
        connect(button, &ButtonEx::clicked, this, [this, direction] { goTo(direction); });
        return button;
    };
    _butPrevious = stepButton(UIManager::PREVIOUS_ICON, "butPrevious", tr("Previous"), -1);
    _butNext = stepButton(UIManager::NEXT_ICON, "butNext", tr("Next"), 1);
    connect(_butSkipBack, &ButtonEx::clicked, this, &PlaySermonView::skipBackClicked);
    connect(_butSkipForward, &ButtonEx::clicked, this, &PlaySermonView::skipForwardClicked);
    connect(_butSlower, &ButtonEx::clicked, this, [this] { changeSpeed(-1); });
    connect(_butFaster, &ButtonEx::clicked, this, [this] { changeSpeed(1); });
    _speedLabel = textLabel(QStringLiteral("menuItemStyle"), nullptr);
    _speedLabel->setObjectName(QStringLiteral("speedLabel"));
    _speedLabel->setWordWrap(false);
    _speedLabel->setAlignment(Qt::AlignCenter);
    // As wide as the widest speed, so the + does not move with the figure.
    _speedLabel->setFixedWidth(QFontMetrics(UIManager::styleFont(QStringLiteral("menuItemStyle"), font()))
                                   .horizontalAdvance(speedText(PlayBar::MAX_SPEED)) + UIManager::dp(8));
    _speedCaption = textLabel(QStringLiteral("sectionCaptionStyle"), nullptr);
    _speedCaption->setObjectName(QStringLiteral("speedCaption"));
    _speedCaption->setText(tr("Speed"));
    _speedCaption->setWordWrap(false);
    _speedCaption->setBuddy(_speedLabel);
    for (double speed : SPEED_PRESETS) {
        auto* button = textButton(speedText(speed), "butSpeedPreset", tr("Speed %1").arg(speedText(speed)));
        connect(button, &ButtonEx::clicked, this, [this, speed] { setSpeed(speed); });
        _speedPresets.append(button);
    }
    _butSleep = textButton(QString(), "butSleep", tr("Sleep timer"));
    connect(_butSleep, &ButtonEx::clicked, this, &PlaySermonView::sleepClicked);
    // One width for every choice of the timer, so the skips beside it stay where they are.
    int sleepWidth = _butSleep->minimumWidth();
    for (const QString& text : SleepTimer::sampleTexts()) {
        _butSleep->setText(text);
        sleepWidth = std::max(sleepWidth, _butSleep->sizeHint().width());
    }
    _butSleep->setText(QString());
    _butSleep->setFixedWidth(sleepWidth);
    _sleepCaption = textLabel(QStringLiteral("sectionCaptionStyle"), nullptr);
    _sleepCaption->setObjectName(QStringLiteral("sleepCaption"));
    _sleepCaption->setText(tr("Sleep timer"));
    _sleepCaption->setWordWrap(false);
    _sleepCaption->setAlignment(Qt::AlignHCenter);
    // The skips around the sleep timer; the speed with its fine steps; the speed presets. Each goes
    // beside the one before it where the track is wide enough (a phone on its side), to leave height.
    auto* comfortLines = new QBoxLayout(QBoxLayout::TopToBottom, _comfortRow);
    _comfortLines = comfortLines;
    comfortLines->setContentsMargins(0, 0, 0, 0);
    comfortLines->setSpacing(UIManager::dp(6));
    _comfortUpper = new QBoxLayout(QBoxLayout::TopToBottom);
    _comfortUpper->setSpacing(UIManager::dp(6));
    auto* skipLine = new QHBoxLayout;
    skipLine->setSpacing(UIManager::dp(6));
    skipLine->addWidget(_butPrevious, 0, Qt::AlignBottom);
    skipLine->addWidget(_butSkipBack, 0, Qt::AlignBottom);
    skipLine->addStretch(1);
    _sleepColumn = new QVBoxLayout;
    _sleepColumn->setSpacing(UIManager::dp(2));
    _sleepColumn->addWidget(_sleepCaption);
    _sleepColumn->addWidget(_butSleep, 0, Qt::AlignHCenter);
    skipLine->addLayout(_sleepColumn);
    skipLine->addStretch(1);
    _skipLine = skipLine;
    skipLine->addWidget(_butSkipForward, 0, Qt::AlignBottom);
    skipLine->addWidget(_butNext, 0, Qt::AlignBottom);
    auto* speedLine = new QHBoxLayout;
    speedLine->setSpacing(UIManager::dp(6));
    speedLine->addStretch(1);
    speedLine->addWidget(_speedCaption);
    speedLine->addWidget(_butSlower);
    speedLine->addWidget(_speedLabel);
    speedLine->addWidget(_butFaster);
    speedLine->addStretch(1);
    auto* presetLine = new QHBoxLayout;
    presetLine->setSpacing(UIManager::dp(6));
    presetLine->addStretch(1);
    for (ButtonEx* b : _speedPresets)
        presetLine->addWidget(b);
    presetLine->addStretch(1);
    _comfortUpper->addLayout(skipLine);
    _comfortUpper->addLayout(speedLine);
    comfortLines->addLayout(_comfortUpper);
    comfortLines->addLayout(presetLine);
    // Skip silence and even loudness, to try while listening.
    _speechOptions = new SpeechOptions(SpeechOptions::Form::Compact);
    _speechOptions->setObjectName(QStringLiteral("speechOptions"));
    comfortLines->addWidget(_speechOptions);
    playColumn->addWidget(_comfortRow);
    playColumn->addWidget(_bookmarkPanel);

    _fcTrack = new FillBox;
    _fcTrack->setObjectName(QStringLiteral("fcTrack"));
    _fcTrack->setCornerRadius(UIManager::dp(6));
    _fcTrack->setBorderWidth(1);
    auto* track = new QVBoxLayout(_fcTrack);
    const int pad = UIManager::dp(12);
    track->setContentsMargins(pad, pad, pad, pad);
    track->setSpacing(UIManager::dp(12));
    // The download panel first: where the panel is taller than it (beside the volume), the rest
    // lies below it.
    track->addWidget(_downloadGroup);
    track->addWidget(_playGroup, 1);
    track->addStretch(0);

    _volumeCon = new VolumeControlVert;
    _volumeCon->setObjectName(QStringLiteral("volumeCon"));
    _fcVolume = new FillBox;
    _fcVolume->setObjectName(QStringLiteral("fcVolume"));
    _fcVolume->setCornerRadius(UIManager::dp(6));
    _fcVolume->setBorderWidth(1);
    auto* volume = new QVBoxLayout(_fcVolume);
    volume->setContentsMargins(UIManager::dp(6), UIManager::dp(8), UIManager::dp(6), UIManager::dp(8));
    volume->addWidget(_volumeCon);

    _controls = new QGridLayout;
    _controls->setSpacing(UIManager::dp(8));
    _controls->setColumnStretch(0, 1);
    // Below the download panel, which is only as tall as it needs: the rest of the screen.
    _controls->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0, 1, 2);

    auto* layout = new QVBoxLayout(this);
    const int margin = UIManager::dp(10);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(UIManager::dp(8));
    layout->addWidget(_labBanner);
    layout->addLayout(_controls, 1);
    arrangeControls(false);

    _busyBox = new BusyBox(this);
    // Leaving writes where the recording was left: the box says the screen is going.
    _busyBox->setLabel(tr("Closing\u2026"));
    _busyBox->hide();

    // Space and the arrows work wherever the focus is in the window (a focused button would take
    // Space for itself); only on the desktop, where there is a keyboard.
    if (!Capabilities::isAndroid())
        qApp->installEventFilter(this);
}


void PlaySermonView::markSpeedPreset(double speed) {
    for (std::size_t i = 0; i < SPEED_PRESETS.size() && i < std::size_t(_speedPresets.size()); ++i) {
        const bool heard = std::abs(SPEED_PRESETS[i] - speed) < 1e-9;
        _speedPresets[i]->setChosen(heard);
    }
}

void PlaySermonView::setEnabledKeepingFocus(const QList<std::pair<QWidget*, bool>>& states, QWidget* heir) {
    // Qt hands the focus of a widget that goes disabled to the next one in the chain, some other
    // button; what takes over the pressed one's role gets it instead, before the pressed one goes.
    for (const auto& [widget, enabled] : states)
        if (enabled)
            widget->setEnabled(true);
    QWidget* focused = QApplication::focusWidget();
    for (const auto& [widget, enabled] : states) {
        if (enabled || widget != focused || !heir || !heir->isEnabled() || heir == widget)
            continue;
        const bool byKeyboard = widget->property(ButtonEx::KEYBOARD_FOCUS).toBool();
        heir->setFocus(byKeyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
    for (const auto& [widget, enabled] : states)
        if (!enabled)
            widget->setEnabled(false);
}

void PlaySermonView::arrangeControls(bool narrow) {
    if (_controls->indexOf(_scroller) >= 0 && narrow == _narrow)
        return;
    _narrow = narrow;
    for (QWidget* w : {static_cast<QWidget*>(_scroller), static_cast<QWidget*>(_fcTrack),
                       static_cast<QWidget*>(_fcVolume)})
        _controls->removeWidget(w);
    if (narrow) {
        // The media buttons need the whole width: the volume goes up beside the detail text.
        _controls->addWidget(_scroller, 0, 0, Qt::AlignTop);
        // Only as tall as it needs: the rest of the height beside it is the text's.
        _controls->addWidget(_fcVolume, 0, 1, Qt::AlignTop);
        _controls->addWidget(_fcTrack, 1, 0, 1, 2);
    } else {
        _controls->addWidget(_scroller, 0, 0, 1, 2, Qt::AlignTop);
        _controls->addWidget(_fcTrack, 1, 0);
        _controls->addWidget(_fcVolume, 1, 1);
    }
}

void PlaySermonView::fitDetail() {
    // The text is only as tall as it is (beside the volume at least as tall as that), and the
    // controls come right under it: with the recording they take the rest of the height, the
    // download panel leaves it below. A text longer than what the controls leave scrolls.
    const bool playing = _playGroup->isVisibleTo(this);
    _controls->setRowStretch(1, playing ? 1 : 0);
    _controls->setRowStretch(2, playing ? 0 : 1);
    static_cast<QBoxLayout*>(_fcTrack->layout())->setStretch(2, playing ? 0 : 1);
    const QMargins outer = layout()->contentsMargins();
    const int inside = width() - outer.left() - outer.right();
    const int spacing = _controls->verticalSpacing();
    const int volumeW = _fcVolume->sizeHint().width() + _controls->horizontalSpacing();
    const int textW = _narrow ? inside - volumeW : inside;
    const int text = std::max({0, _trackDetail->heightForWidth(textW),
                               _detailReserve->text().isEmpty() ? 0 : _detailReserve->heightForWidth(textW)});
    const int beside = _narrow ? _fcVolume->sizeHint().height() : 0;
    const int below = _narrow ? _fcTrack->minimumSizeHint().height()
                              : std::max(_fcTrack->minimumSizeHint().height(), _fcVolume->minimumSizeHint().height());
    const int room = height() - outer.top() - outer.bottom() - layout()->spacing() -
                     _labBanner->heightForWidth(inside) - spacing - below;
    const int least = std::min(text, 2 * _trackDetail->fontMetrics().lineSpacing());
    _scroller->setFixedHeight(std::max({least, std::min(text, room), std::min(beside, room)}));
}

void PlaySermonView::placeSteps(QBoxLayout* in) {
    if (in->indexOf(_butPrevious) >= 0)
        return;
    for (QBoxLayout* l : {_skipLine, _mediaRow, _barLine}) {
        l->removeWidget(_butPrevious);
        l->removeWidget(_butNext);
    }
    // Before the first of the row's controls and after the last of its buttons (the media row's
    // stretches and the sleep timer stay outside).
    if (in == _mediaRow) {
        in->insertWidget(in->indexOf(_butPlay), _butPrevious);
        in->insertWidget(in->indexOf(_butReset) + 1, _butNext);
    } else if (in == _barLine) {
        in->insertWidget(0, _butPrevious);
        in->addWidget(_butNext);
    } else {
        in->insertWidget(0, _butPrevious, 0, Qt::AlignBottom);
        in->insertWidget(in->indexOf(_butSkipForward) + 1, _butNext, 0, Qt::AlignBottom);
    }
}

void PlaySermonView::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    // The play controls (also while the download panel shows) beside the volume, with the margins.
    const QMargins outer = layout()->contentsMargins();
    const QMargins inner = _fcTrack->layout()->contentsMargins();
    const int sideBySide = outer.left() + outer.right() + inner.left() + inner.right() +
                           _playGroup->sizeHint().width() + _controls->horizontalSpacing() +
                           _fcVolume->sizeHint().width();
    arrangeControls(width() < sideBySide);
    // The track's inner width: the whole width when narrow, else what the volume leaves.
    const int track = width() - outer.left() - outer.right() - inner.left() - inner.right() -
                      (_narrow ? 0 : _controls->horizontalSpacing() + _fcVolume->sizeHint().width());
    auto sideBySideWidth = [](QBoxLayout* lines) {
        int w = lines->spacing() * (lines->count() - 1);
        for (int i = 0; i < lines->count(); ++i)
            w += lines->itemAt(i)->sizeHint().width();
        return w;
    };
    // The sleep timer goes between the skips. Where that line and the speed do not fit side by side
    // on a wide, short screen, it goes after the media buttons, to keep the height; where even the
    // skips and the timer are too wide for a line (a long translation), on a line of its own.
    const int sleepW = _butSleep->width();
    const int stepsW = _butPrevious->minimumWidth() + _butNext->minimumWidth() + 2 * _mediaRow->spacing();
    int skips = _butSkipBack->minimumWidth() + _butSkipForward->minimumWidth() + 2 * _skipLine->spacing();
    const int speedW = _comfortUpper->spacing() + _speedCaption->sizeHint().width() + _butSlower->minimumWidth() +
                       _speedLabel->width() + _butFaster->minimumWidth() + 3 * _skipLine->spacing();
    const int mediaW = 4 * UIManager::dp(MediaButton::WIDTH) + 4 * _mediaRow->spacing();
    auto sleepPlace = [&] {
        if (!_narrow && track < skips + sleepW + speedW && track >= mediaW + sleepW)
            return _mediaRow;
        return track < skips + sleepW ? _comfortUpper : _skipLine;
    };
    QBoxLayout* sleepIn = sleepPlace();
    // Previous and Next beside the media buttons where there is room; else, on a wide screen, at the
    // ends of the position bar, which has length to spare, and also on a narrow one where beside the
    // skips they would push the sleep timer onto a line of its own: at the bar they take no height,
    // which the bookmarks below need. Else at the ends of the skips.
    QBoxLayout* stepsIn = _skipLine;
    const bool stepsTakeALine = sleepIn == _skipLine && track < skips + stepsW + sleepW;
    if (track >= mediaW + stepsW + (sleepIn == _mediaRow ? sleepW : 0))
        stepsIn = _mediaRow;
    else if (!_narrow || stepsTakeALine)
        stepsIn = _barLine;
    if (stepsIn == _skipLine) {
        skips += stepsW;
        sleepIn = sleepPlace();
    }
    placeSteps(stepsIn);
    if (sleepIn->indexOf(_sleepColumn) < 0) {
        for (QBoxLayout* l : {_skipLine, _mediaRow, _comfortUpper})
            l->removeItem(_sleepColumn);
        _sleepColumn->setParent(nullptr);
        // Between the skips; after Reset, before the row's closing stretch; above the skips.
        sleepIn->insertLayout(sleepIn == _comfortUpper ? 0
                              : sleepIn == _skipLine   ? sleepIn->indexOf(_butSkipBack) + 2
                                                       : sleepIn->count() - 1,
                              _sleepColumn);
        // On a line of its own the button's text ("Sleep off") says what it is; the height is needed.
        _sleepCaption->setVisible(sleepIn != _comfortUpper);
    }
    const bool sleepApart = sleepIn == _comfortUpper;
    const bool upperInOne = !sleepApart && track >= sideBySideWidth(_comfortUpper);
    _comfortUpper->setDirection(upperInOne ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _comfortLines->setDirection(upperInOne && track >= sideBySideWidth(_comfortLines)
                                    ? QBoxLayout::LeftToRight
                                    : QBoxLayout::TopToBottom);
    // The speech options only where the screen has the height for them; the settings have them too.
    _speechOptions->show();
    _speechOptions->setVisible(_speechOptions->sizeHint().width() <= track &&
                               layout()->minimumSize().height() <= height());
    fitDetail();
}


} // namespace varelta
