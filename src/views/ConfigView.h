#pragma once

#include "platform/View.h"

#include <QCheckBox>
#include <QString>

namespace varelta {

class ButtonEx;

// The settings screen: the continuous-play switch. Save stores the switch and goes back; abandon goes
// back and forgets any change. Every opening loads the switch anew from the database.
class ConfigView : public View {
    Q_OBJECT
public:
    explicit ConfigView(QWidget* parent = nullptr);

    ButtonEx* saveButton() const { return _butSave; }
    ButtonEx* butAbandon() const { return _butAbandon; }
    QCheckBox* cbContPlay() const { return _cbContPlay; }
    QCheckBox* cbKeepPlaying() const { return _cbKeepPlaying; }
    QCheckBox* cbContinueNotStored() const { return _cbContinueNotStored; }
    // The state last loaded from or written to the setting.
    bool contPlay() const { return _contPlay; }

    // Stores the switch as "TRUE" or "FALSE" and pops the screen.
    void save();
    // Pops the screen without storing.
    void abandon();

protected:
    void onCreationComplete() override;

private:
    void load();

    ButtonEx* _butSave;
    ButtonEx* _butAbandon;
    QCheckBox* _cbContPlay;
    QCheckBox* _cbKeepPlaying;
    QCheckBox* _cbContinueNotStored;
    bool _contPlay = false;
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
