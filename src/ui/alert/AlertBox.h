#pragma once

#include "ui/components/PopUp.h"

#include <QList>
#include <QString>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QTimer;

namespace varelta {

class ButtonEx;

// The modal message box. Show() informs, Question() asks; neither waits. The caller connects to the
// box's closed() and reads Result() there. A closed box deletes itself once control returns to the
// event loop, so hold it in a QPointer to keep the pointer longer than the closed() handler.
class AlertBox : public PopUp {
    Q_OBJECT
public:
    static constexpr int CANCEL = -1;
    static constexpr int NO = 0;
    static constexpr int YES = 1;
    static constexpr int OK = 2;
    // The box is centred once it has been laid out.
    static constexpr int CENTRE_DELAY_MS = 1;
    static constexpr int TEXT_PX = 18;

    static AlertBox* Show(QWidget* owner, const QString& text = {}, const QString& title = {});
    static AlertBox* Question(QWidget* owner, const QString& text = {}, const QString& title = {},
                              bool withCancel = false);

    explicit AlertBox(QWidget* owner);

    QString title() const { return _title; }
    void setTitle(const QString& title);
    // "\r" breaks lines.
    QString text() const { return _text; }
    void setText(const QString& text);
    // "Ok", "YesNo" or "YesNoCancel"; any other text shows the OK button, so the box can always close.
    QString includeButtons() const { return _includeButtons; }
    void setIncludeButtons(const QString& buttons);

    // The result of the button that closed the box; NO (0) until a button sets it.
    int Result() const { return _result; }
    int minimumButtonWidth() const { return _minButtonWidth; }

    // Sizes the box for its window and owner and opens it modal over the owner.
    void openModal();
    // Closes the box as its window's own close control does: Result() stays as it is.
    void closeWindow();

    QWidget* tWin() const { return panel(); }
    // The row's button with that result, or null when the row does not show it.
    ButtonEx* button(int result) const;
    // OK, or Yes in a question: the button that Return and Space press when the user has not moved.
    ButtonEx* defaultButton() const;
    QAbstractButton* closeControl() const;
    const QTimer* centreTimer() const { return _centreTimer; }

protected:
    QSize panelSize(const QSize& layer) const override;
    void dismissedFromOutside() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finish(int result);

    QString _title;
    QString _text;
    QString _includeButtons;
    int _result = NO;
    int _minButtonWidth = 0;
    QLabel* _titleLabel;
    QLabel* _textLabel;
    ButtonEx* _closeControl;
    QWidget* _header;
    QScrollArea* _textArea;
    QHBoxLayout* _buttonRow;
    QList<QPair<int, ButtonEx*>> _buttons;
    QTimer* _centreTimer;
};

} // namespace varelta
