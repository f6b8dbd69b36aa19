#pragma once

#include "data/Value.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>

class QListWidget;
class QTimer;

namespace varelta {

class ButtonEx;
class PopUp;

// A button that shows the item it holds and, when tapped, opens a pop-up under itself (above it
// where there is no room below) with a spinner of the choices: OK takes the spinner's choice, Cancel leaves
// the value alone. The pop-up is built anew at every opening and discarded when it closes.
//
// Items are Values: an entity or a record shows the properties named by the field lists, anything
// else its own text form.
class CalloutSpinnerButton : public QAbstractButton {
    Q_OBJECT
public:
    using Value = data::Value;

    static constexpr int RELEASE_MS = 2000;
    static constexpr int MIN_HEIGHT = 38;
    static constexpr const char* NO_ITEM_LABEL = QT_TR_NOOP("Lookup...");
    static inline const QString RESULT_NONE = QStringLiteral("NONE");
    static inline const QString RESULT_OK = QStringLiteral("OK");
    static inline const QString RESULT_CANCEL = QStringLiteral("CANCEL");

    explicit CalloutSpinnerButton(QWidget* parent = nullptr);
    ~CalloutSpinnerButton() override;

    const Value& value() const { return _value; }
    void setValue(const Value& value);
    // The label for the current value: labelFields when set, else browseFields.
    QString screenValue() const;
    QString result() const { return _result; }

    const data::List& dataProvider() const { return _dataProvider; }
    void setDataProvider(data::List items) { _dataProvider = std::move(items); }
    QString labelFields() const { return _labelFields; }
    void setLabelFields(const QString& fields);
    QString browseFields() const { return _browseFields; }
    void setBrowseFields(const QString& fields);

    QColor pressedColor() const { return _pressedColor; }
    void setPressedColor(const QColor& color) { _pressedColor = color; }
    QColor chromeColor() const { return _chromeColor; }
    void setChromeColor(const QColor& color);

    // The text of an item under a comma-separated list of property names; an empty list gives the
    // item's own text form, no item gives "Lookup...". A missing property contributes nothing.
    static QString labelOf(const Value& item, const QString& fields);

    void openPopUp();
    // The open pop-up and its parts; null while it is closed.
    PopUp* popUp() const;
    QListWidget* spinList() const;
    ButtonEx* okButton() const;
    ButtonEx* butCancel() const;
    const QTimer* releaseTimer() const { return _releaseTimer; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Only after OK.
    void itemSelected(const varelta::data::Value& selectedItem);

protected:
    // Whether the first choice becomes the value when the button is first laid out without one.
    enum class InitialValue { FirstChoice, AsWritten };
    CalloutSpinnerButton(InitialValue initial, QWidget* parent);

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshLabel();
    void restoreChrome();
    void accept();
    void cancel();

    InitialValue _initial;
    bool _placed = false;
    Value _value;
    data::List _dataProvider;
    QString _labelFields;
    QString _browseFields;
    QString _result = RESULT_NONE;
    QColor _pressedColor;
    QColor _chromeColor;
    QColor _savedChrome;
    QTimer* _releaseTimer;
    QPointer<PopUp> _popUp;
    QPointer<QListWidget> _spinList;
    QPointer<ButtonEx> _butOk;
    QPointer<ButtonEx> _butCancel;
};

} // namespace varelta
