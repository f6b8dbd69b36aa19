#pragma once

#include "platform/View.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace varelta {

// The bar above the screens: navigation area on the left, the title in the middle, the action area on
// the right. The application's own controls show in an area unless the active screen has set content
// for it; the screen's widgets are borrowed while it is active and handed back when it is not.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    explicit TitleBar(QWidget* parent = nullptr);

    // The application's controls; the title bar owns them.
    void setApplicationNavigationContent(const QList<QWidget*>& widgets);
    void setApplicationActionContent(const QList<QWidget*>& widgets);

    // Shows the title and content of this screen (null: the application's content, no title).
    void setView(View* view);
    View* view() const { return _view; }

    QString title() const;
    // The widgets each area shows now, left to right.
    QList<QWidget*> navigationWidgets() const { return areaWidgets(_navArea); }
    QList<QWidget*> titleWidgets() const { return areaWidgets(_titleArea); }
    QList<QWidget*> actionWidgets() const { return areaWidgets(_actionArea); }

    static constexpr int HEIGHT = 56;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Borrowed {
        QPointer<QWidget> widget;
        QPointer<View> owner;
    };
    void refresh();
    void orderTabs();
    void handBack();
    void fill(QHBoxLayout* area, const QList<QWidget*>& widgets, bool borrowed);
    QList<QWidget*> areaWidgets(QHBoxLayout* area) const;
    static void adoptOwn(QList<QPointer<QWidget>>& list, const QList<QWidget*>& widgets, QWidget* parent);

    QHBoxLayout* _navArea;
    QHBoxLayout* _titleArea;
    QHBoxLayout* _actionArea;
    QLabel* _titleLabel;
    QList<QPointer<QWidget>> _appNav, _appAction;
    QList<Borrowed> _borrowed;
    QPointer<View> _view;
};

} // namespace varelta
