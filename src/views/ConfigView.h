#pragma once

#include "listening/SpeechShaper.h"
#include "platform/View.h"
#include "ui/alert/AlertBox.h"

#include <QCheckBox>
#include <QPointer>
#include <QString>

namespace varelta {

class SpeechOptions;

class ButtonEx;

// The settings screen: the continuous-play switch. Save stores the switch and goes back; abandon goes
// back and forgets any change; Back asks first when a switch was changed. Every opening loads the switch anew
// from the database.
class ConfigView : public View {
    Q_OBJECT
public:
    explicit ConfigView(QWidget* parent = nullptr);

    ButtonEx* saveButton() const { return _butSave; }
    ButtonEx* butAbandon() const { return _butAbandon; }
    QCheckBox* cbContPlay() const { return _cbContPlay; }
    QCheckBox* cbKeepPlaying() const { return _cbKeepPlaying; }
    SpeechOptions* speechOptions() const { return _speechOptions; }
    QCheckBox* cbContinueNotStored() const { return _cbContinueNotStored; }
    // The state last loaded from or written to the setting.
    bool contPlay() const { return _contPlay; }
    // A switch differs from what is stored: Back asks before throwing that away.
    bool hasChanges() const;
    // The question Back asked last, while it is open.
    AlertBox* alert() const { return _alert; }

    // Stores the switch as "TRUE" or "FALSE" and pops the screen.
    void save();
    // Pops the screen without storing.
    void abandon();

protected:
    void onCreationComplete() override;
    void onBackKey(BackKeyEvent& event) override;

private:
    void load();

    ButtonEx* _butSave;
    ButtonEx* _butAbandon;
    QCheckBox* _cbContPlay;
    QCheckBox* _cbKeepPlaying;
    SpeechOptions* _speechOptions;
    QCheckBox* _cbContinueNotStored;
    bool _contPlay = false;
    bool _keepPlaying = false;
    bool _continueNotStored = false;
    SpeechShaper::SkipSilence _skipSilence = SpeechShaper::SkipSilence::Off;
    bool _evenLoudness = false;
    QPointer<AlertBox> _alert;
};

// A check box drawn as a finger-sized on/off switch, with its label and a hint line on the left; the
// whole row takes the tap.
class SwitchRow : public QCheckBox {
    Q_OBJECT
public:
    SwitchRow(const QString& label, const QString& hint, QWidget* parent = nullptr);

    QString hint() const { return _hint; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect switchRect() const;
    int textWidth(int rowWidth) const;
    QRect labelBounds(int rowWidth) const;
    QRect hintBounds(int rowWidth) const;

    QString _hint;
};

} // namespace varelta
