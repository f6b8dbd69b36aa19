#pragma once

#include "data/Value.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace varelta {

class ViewNavigator;

// Handed to a screen when the hardware back key reaches it; a screen that handles the key itself
// suppresses the navigator's default (popping the screen).
class BackKeyEvent {
public:
    void suppressDefault() { _suppressed = true; }
    bool isDefaultSuppressed() const { return _suppressed; }

private:
    bool _suppressed = false;
};

// One screen of the navigator's stack. The navigator sets its data object and context value before
// any notification, then calls, in this order: addedToDisplay, creationComplete (once per instance),
// activated. Covering or popping the screen deactivates it. Screens override the on...() hooks; the
// signals of the same names let owners and tests observe the same moments.
class View : public QWidget {
    Q_OBJECT
public:
    using Value = data::Value;

    // What happens to this screen while another one covers it.
    enum class CoveredPolicy { Destroy, KeepAlive };

    explicit View(QWidget* parent = nullptr);
    ~View() override;

    const Value& data() const { return _data; }
    const Value& context() const { return _context; }
    // Lets a screen replace its data object, e.g. when it moves on to the next item; a rebuilt
    // instance receives the replaced value.
    void setData(const Value& data) { _data = data; }

    QString title() const { return _title; }
    void setTitle(const QString& title);

    // Title-bar content of this screen. Until a screen sets an area, the application's own controls
    // show there; setting an empty list leaves the area empty while the screen is active. The screen
    // owns these widgets; the title bar only borrows them while the screen is active.
    void setNavigationContent(const QList<QWidget*>& widgets);
    void setTitleContent(const QList<QWidget*>& widgets);
    void setActionContent(const QList<QWidget*>& widgets);
    bool hasNavigationContent() const { return _navSet; }
    bool hasTitleContent() const { return _titleSet; }
    bool hasActionContent() const { return _actionSet; }
    QList<QWidget*> navigationContent() const { return live(_nav); }
    QList<QWidget*> titleContent() const { return live(_titleWidgets); }
    QList<QWidget*> actionContent() const { return live(_action); }
    // The widgets of a list that still exist.
    static QList<QWidget*> live(const QList<QPointer<QWidget>>& widgets);

    CoveredPolicy coveredPolicy() const { return _coveredPolicy; }
    void setCoveredPolicy(CoveredPolicy policy) { _coveredPolicy = policy; }

    // The value handed to the screen below when this one is popped.
    const Value& returnedValue() const { return _returned; }
    void setReturnedValue(const Value& value) { _returned = value; }

    // The navigator that shows this screen; null before it is pushed and after it is dropped.
    ViewNavigator* navigator() const { return _navigator; }
    bool isActive() const { return _active; }
    bool isCreated() const { return _created; }

signals:
    void titleChanged(const QString& title);
    void titleBarContentChanged();
    void addedToDisplay();
    void creationComplete();
    void activated();
    void deactivated();
    void backKeyPressed(varelta::BackKeyEvent* event);

protected:
    // Every time the screen is put into the display: on arrival and on every return. The value the
    // popped screen returned is navigator()->poppedViewReturnedValue() (none on a first arrival).
    virtual void onAddedToDisplay() {}
    // Once per instance, after the first onAddedToDisplay: data() and context() are set.
    virtual void onCreationComplete() {}
    virtual void onActivated() {}
    virtual void onDeactivated() {}
    virtual void onBackKey(BackKeyEvent& event) { Q_UNUSED(event); }

private:
    friend class ViewNavigator;
    void attach(ViewNavigator* navigator, const Value& data, const Value& context);
    void detach();
    void notifyAddedToDisplay();
    void notifyActivated();
    void notifyDeactivated();
    void takeKeyboardFocus();
    void deliverBackKey(BackKeyEvent& event);

    void adopt(QList<QPointer<QWidget>>& area, const QList<QWidget*>& widgets);

    Value _data;
    Value _context;
    Value _returned;
    QString _title;
    QList<QPointer<QWidget>> _nav, _titleWidgets, _action;
    bool _navSet = false, _titleSet = false, _actionSet = false;
    CoveredPolicy _coveredPolicy = CoveredPolicy::Destroy;
    ViewNavigator* _navigator = nullptr;
    bool _active = false;
    bool _created = false;
};

} // namespace varelta
