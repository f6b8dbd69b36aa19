#include "views/SpeechOptions.h"

#include "listening/Playback.h"
#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace varelta {

namespace {

ButtonEx* choiceButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new ButtonEx(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(text);
    button->setMinimumSize(UIManager::dp(UIManager::TOUCH_SIZE), UIManager::dp(UIManager::TOUCH_SIZE));
    return button;
}

void markChosen(ButtonEx* button, bool chosen) {
    button->setChromeColor(QColor(chosen ? UIManager::CHOSEN_CHROME_COLOR : ButtonEx::DEFAULT_CHROME_COLOR));
    button->setAccessibleDescription(chosen ? SpeechOptions::tr("Chosen") : QString());
}

} // namespace

SpeechOptions::SpeechOptions(Form form, QWidget* parent) : QWidget(parent), _form(form) {
    using Skip = SpeechShaper::SkipSilence;
    _butOff = choiceButton(tr("Off"), "butSkipOff", this);
    _butShorter = choiceButton(tr("Shorter pauses"), "butSkipShorter", this);
    _butShortest = choiceButton(tr("Shortest pauses"), "butSkipShortest", this);
    _butEven = choiceButton(tr("Even loudness"), "butEvenLoudness", this);
    const auto choose = [this](Skip skip) {
        setSkipSilence(skip);
        emit skipSilenceChosen(_skip);
    };
    connect(_butOff, &ButtonEx::clicked, this, [choose] { choose(Skip::Off); });
    connect(_butShorter, &ButtonEx::clicked, this, [choose] { choose(Skip::Shorter); });
    connect(_butShortest, &ButtonEx::clicked, this, [choose] { choose(Skip::Shortest); });
    connect(_butEven, &ButtonEx::clicked, this, [this] {
        setEvenLoudness(!_even);
        emit evenLoudnessChosen(_even);
    });
    _saved = new QLabel(this);
    _saved->setObjectName(QStringLiteral("labTimeSaved"));
    UIManager::setStyleName(_saved, QStringLiteral("sectionCaptionStyle"));
    _saved->setAlignment(Qt::AlignCenter);
    _saved->setWordWrap(true);
    _saved->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(UIManager::dp(6));
    if (form == Form::Compact) {
        // One button for the three choices, in their order, as the sleep timer's.
        _butCycle = choiceButton(QString(), "butSkipSilence", this);
        _butCycle->setToolTip(tr("Skip silence"));
        _butCycle->setAccessibleName(tr("Skip silence"));
        connect(_butCycle, &ButtonEx::clicked, this, [this, choose] {
            choose(_skip == Skip::Off ? Skip::Shorter : _skip == Skip::Shorter ? Skip::Shortest : Skip::Off);
        });
        for (ButtonEx* b : {_butOff, _butShorter, _butShortest})
            b->hide();
        auto* line = new QHBoxLayout;
        line->setSpacing(UIManager::dp(6));
        line->addStretch(1);
        line->addWidget(_butCycle);
        line->addWidget(_butEven);
        line->addStretch(1);
        column->addLayout(line);
        column->addWidget(_saved);
    } else {
        auto* caption = new QLabel(tr("Skip silence"), this);
        caption->setObjectName(QStringLiteral("skipSilenceCaption"));
        UIManager::setStyleName(caption, QStringLiteral("sectionCaptionStyle"));
        caption->setBuddy(_butOff);
        column->addWidget(caption);
        for (ButtonEx* b : {_butOff, _butShorter, _butShortest, _butEven})
            column->addWidget(b);
        column->addWidget(_saved);
    }
    mark();
}

void SpeechOptions::follow(SpeechShaper* shaper) {
    const auto show = [this, shaper] {
        setSkipSilence(shaper->skipSilence());
        setEvenLoudness(shaper->evenLoudness());
        setSavedMs(shaper->analysed() && shaper->skipSilence() != SpeechShaper::SkipSilence::Off
                       ? shaper->savedMs()
                       : -1);
    };
    connect(shaper, &SpeechShaper::changed, this, show);
    connect(this, &SpeechOptions::skipSilenceChosen, shaper, &SpeechShaper::setSkipSilence);
    connect(this, &SpeechOptions::evenLoudnessChosen, shaper, &SpeechShaper::setEvenLoudness);
    show();
}

ButtonEx* SpeechOptions::skipButton(SpeechShaper::SkipSilence skip) const {
    switch (skip) {
    case SpeechShaper::SkipSilence::Shorter:
        return _butShorter;
    case SpeechShaper::SkipSilence::Shortest:
        return _butShortest;
    case SpeechShaper::SkipSilence::Off:
        break;
    }
    return _butOff;
}

void SpeechOptions::setSkipSilence(SpeechShaper::SkipSilence skip) {
    _skip = skip;
    mark();
}

void SpeechOptions::setEvenLoudness(bool on) {
    _even = on;
    mark();
}

void SpeechOptions::setSavedMs(double ms) {
    _saved->setVisible(ms >= 0);
    if (ms >= 0)
        _saved->setText(savedText(ms));
}

QString SpeechOptions::savedText(double ms) {
    return tr("Skip silence saves %1 on this recording").arg(Playback::formatTime(ms));
}

void SpeechOptions::mark() {
    for (auto skip : {SpeechShaper::SkipSilence::Off, SpeechShaper::SkipSilence::Shorter,
                      SpeechShaper::SkipSilence::Shortest})
        markChosen(skipButton(skip), skip == _skip);
    markChosen(_butEven, _even);
    if (_butCycle) {
        _butCycle->setText(_skip == SpeechShaper::SkipSilence::Off ? tr("Skip silence: off")
                                                                   : skipButton(_skip)->text());
        markChosen(_butCycle, _skip != SpeechShaper::SkipSilence::Off);
    }
}

} // namespace varelta
