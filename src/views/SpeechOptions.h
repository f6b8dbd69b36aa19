#pragma once

#include "listening/SpeechShaper.h"

#include <QWidget>

class QLabel;

namespace varelta {

class ButtonEx;

// The choices for speech, as the settings and the play screen show them: skip silence (Off,
// "Shorter pauses", "Shortest pauses") and "Even loudness", and, when given, the time the skip
// saves. It shows values and says what was chosen; its owner stores or applies them.
class SpeechOptions : public QWidget {
    Q_OBJECT
public:
    // Full: every choice a button of its own, one under another (the settings). Compact: one button
    // that steps through the choices and one for even loudness, side by side (the play screen).
    enum class Form { Full, Compact };
    explicit SpeechOptions(Form form, QWidget* parent = nullptr);

    void setSkipSilence(SpeechShaper::SkipSilence skip);
    SpeechShaper::SkipSilence skipSilence() const { return _skip; }
    void setEvenLoudness(bool on);
    bool evenLoudness() const { return _even; }
    // The time saved on the recording, or none shown (negative).
    void setSavedMs(double ms);
    QLabel* savedLabel() const { return _saved; }
    ButtonEx* skipButton(SpeechShaper::SkipSilence skip) const;
    ButtonEx* evenButton() const { return _butEven; }

    // Shows the shaper's choices and the time saved on its recording, and hands it each choice.
    void follow(SpeechShaper* shaper);

    // "Skip silence saves 1:05 on this recording"; the same form for minutes of an hour and more.
    static QString savedText(double ms);

signals:
    void skipSilenceChosen(varelta::SpeechShaper::SkipSilence skip);
    void evenLoudnessChosen(bool on);

private:
    void mark();

    ButtonEx* _butOff;
    ButtonEx* _butShorter;
    ButtonEx* _butShortest;
    ButtonEx* _butEven;
    ButtonEx* _butCycle = nullptr;
    Form _form;
    QLabel* _saved;
    SpeechShaper::SkipSilence _skip = SpeechShaper::SkipSilence::Off;
    bool _even = false;
};

} // namespace varelta
