#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace varelta {

// A pop-up shown inside its owner's top-level window instead of as a window of its own (separate
// windows misbehave on Android). The pop-up is a layer over the whole window that holds one panel;
// the layer takes every press, so nothing under it can be touched while it is open, and the panel is
// centred on the owner or dropped down below it. Subclasses fill panel() and react to closed().
class PopUp : public QWidget {
    Q_OBJECT
public:
    // AroundOwner: below the owner's area when it fits there, else above it, else on the side with
    // more room; never over the area when there is room beside it. The panel stays inside bounds().
    enum class Placement { CentredOnOwner, BelowOwner, AroundOwner };
    // What a press on the layer outside the panel does.
    enum class OutsidePress { Ignore, Close };

    explicit PopUp(QWidget* owner);
    ~PopUp() override;

    QWidget* owner() const { return _owner; }
    // Moves the pop-up to another owner; an open pop-up is placed against it at once.
    void setOwner(QWidget* owner);
    // The part of the owner the panel is placed against (in the owner's coordinates), e.g. one row of
    // a list; an empty rectangle means the whole owner.
    QRect ownerArea() const { return _ownerArea; }
    void setOwnerArea(const QRect& area);
    QWidget* panel() const { return _panel; }
    // The widget the panel must stay inside (e.g. the screen, not its title bar); none: the window.
    QWidget* bounds() const { return _bounds; }
    void setBounds(QWidget* bounds) { _bounds = bounds; }

    Placement placement() const { return _placement; }
    void setPlacement(Placement placement) { _placement = placement; }
    // A tint over the window behind the panel; fully transparent by default.
    QColor veilColor() const { return _veil; }
    void setVeilColor(const QColor& color);
    OutsidePress outsidePress() const { return _outside; }
    void setOutsidePress(OutsidePress outside) { _outside = outside; }

    // Shows the layer over the owner's window, places the panel and takes the keyboard focus.
    void open();
    // Hides the pop-up and announces closed(); closing a pop-up that is not open does nothing.
    void dismiss();
    bool isOpen() const { return _open; }

    // Sizes and positions the panel for the current window and owner geometry.
    void place();

    // The open pop-up that lies on top of all others, if any.
    static PopUp* topmost();

signals:
    void closed();

protected:
    // The panel's size for a layer of the given size; the default is its size hint, bounded by the
    // layer. Subclasses with width rules override it.
    virtual QSize panelSize(const QSize& layer) const;
    // Called when the pop-up is dismissed from outside (a press outside the panel, Escape, the
    // back key); the default closes it.
    virtual void dismissedFromOutside();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QRect ownerRect() const;
    QRect boundsRect() const;

    QPointer<QWidget> _owner;
    QPointer<QWidget> _bounds;
    QPointer<QWidget> _focusBefore;
    QWidget* _panel;
    Placement _placement = Placement::CentredOnOwner;
    OutsidePress _outside = OutsidePress::Ignore;
    QRect _ownerArea;
    bool _open = false;
    QColor _veil{Qt::transparent};
};

} // namespace varelta
