#include "platform/TitleBar.h"

#include "platform/FitLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace varelta {

namespace {

// The bar's row: the side areas at the ends, the title area centred on the whole bar rather than on
// the room between the sides (a button on one side only would push it off centre). The title moves
// off centre only as far as it must to stay clear of the sides, and is cut to the room between them.
class TitleRowLayout : public QLayout {
public:
    // The order is fixed: setGeometry() and total() find navigation, title and action at indexes
    // 0, 1 and 2.
    TitleRowLayout(QWidget* parent, QLayout* nav, QLayout* title, QLayout* action) : QLayout(parent) {
        for (QLayout* area : {nav, title, action}) {
            addChildLayout(area);
            _items.append(area);
        }
    }
    ~TitleRowLayout() override {
        // Each area leaves the list before it is deleted, so the list never holds a deleted item.
        while (!_items.isEmpty())
            delete _items.takeLast();
    }

    // QLayout requires this method, but the areas come only from the constructor.
    void addItem(QLayoutItem*) override {}
    int count() const override { return int(_items.size()); }
    // value() gives null past the end, which is how QLayout's callers detect the last item.
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
    }

    QSize sizeHint() const override { return total(&QLayoutItem::sizeHint, true); }
    // The title can always be cut, so it never makes the window wider.
    QSize minimumSize() const override { return total(&QLayoutItem::minimumSize, false); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        // takeAt() can remove an area, and the fixed indexes below need all three.
        if (_items.size() != 3)
            return;
        const QRect r = rect.marginsRemoved(contentsMargins());
        const int navW = sideWidth(_items[0]);
        const int actionW = sideWidth(_items[2]);
        // Laid out left to right, then mirrored for a right-to-left language: navigation on the right.
        const Qt::LayoutDirection dir = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
        auto place = [&](QLayoutItem* item, const QRect& ltr) { item->setGeometry(QStyle::visualRect(dir, rect, ltr)); };
        place(_items[0], QRect(r.left(), r.top(), navW, r.height()));
        // QRect::right() is the last pixel inside, hence the 1 added to get the edge.
        place(_items[2], QRect(r.right() + 1 - actionW, r.top(), actionW, r.height()));
        // A side without visible content takes neither width nor spacing, so the title may reach
        // the margin.
        const int left = r.left() + navW + (navW > 0 ? spacing() : 0);
        const int right = r.right() + 1 - actionW - (actionW > 0 ? spacing() : 0);
        const int room = std::max(0, right - left);
        QLayoutItem* title = _items[1];
        // Content that wants to expand gets the whole room; other content gets its preferred
        // width, as far as there is room.
        const int want = title->expandingDirections() & Qt::Horizontal ? room : title->sizeHint().width();
        const int w = std::min(want, room);
        // In a bar 400 wide with margins of 4, spacing of 6, navigation 100 wide and no action,
        // the title may lie between 110 and 396. A title 200 wide would be centred at x = 100 and
        // is moved to 110; one 100 wide stays centred at 150.
        const int x = std::clamp(rect.left() + (rect.width() - w) / 2, left, right - w);
        place(title, QRect(x, r.top(), w, r.height()));
    }

private:
    // A layout counts as empty when nothing in it is visible, so hidden controls reserve no width.
    static int sideWidth(QLayoutItem* area) { return area->isEmpty() ? 0 : area->sizeHint().width(); }

    // Adds widths and takes the greatest height over the areas that are not empty, using whichever
    // size method is passed in.
    QSize total(QSize (QLayoutItem::*size)() const, bool withTitle) const {
        int w = 0, h = 0, shown = 0;
        for (QLayoutItem* item : _items) {
            if (item->isEmpty() || (!withTitle && item == _items.value(1)))
                continue;
            const QSize s = (item->*size)();
            w += s.width();
            h = std::max(h, s.height());
            ++shown;
        }
        const QMargins m = contentsMargins();
        // Spacing lies only between shown areas: three give two gaps, one or none gives no gap.
        return {w + std::max(0, shown - 1) * spacing() + m.left() + m.right(), h + m.top() + m.bottom()};
    }

    QList<QLayoutItem*> _items;
};

} // namespace

TitleBar::TitleBar(QWidget* parent) : QWidget(parent) {
    setObjectName("titleBar");
    setFixedHeight(HEIGHT);
    _navArea = new QHBoxLayout;
    _titleArea = new QHBoxLayout;
    _actionArea = new QHBoxLayout;
    for (auto* area : {_navArea, _titleArea, _actionArea}) {
        area->setContentsMargins(0, 0, 0, 0);
        area->setSpacing(4);
    }
    // Constructed with the bar as parent, the row becomes its layout, and it deletes the three
    // areas with itself.
    auto* row = new TitleRowLayout(this, _navArea, _titleArea, _actionArea);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(6);

    // A long title (a long translation) shrinks a little before it is cut.
    _titleLabel = new FitLabel(this);
    _titleLabel->setObjectName("titleBarTitle");
    _titleLabel->setAlignment(Qt::AlignCenter);
    QFont f = _titleLabel->font();
    f.setPixelSize(20);
    f.setBold(true);
    _titleLabel->setFont(f);
    QPalette p = _titleLabel->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    _titleLabel->setPalette(p);
    _titleLabel->setMinimumWidth(0);
    _titleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    refresh();
}

// Replaces one list of application controls. Those left out are hidden but not deleted and keep
// their parent; null entries are skipped. The caller must call refresh() afterwards to put the new
// list into its area.
void TitleBar::adoptOwn(QList<QPointer<QWidget>>& list, const QList<QWidget*>& widgets, QWidget* parent) {
    for (const auto& w : list)
        if (w && !widgets.contains(w.data()))
            w->hide();
    list.clear();
    for (QWidget* w : widgets)
        if (w) {
            // setParent() also hides the widget; refresh() shows it again if its area uses it.
            w->setParent(parent);
            list.append(w);
        }
}

void TitleBar::setApplicationNavigationContent(const QList<QWidget*>& widgets) {
    adoptOwn(_appNav, widgets, this);
    refresh();
}

void TitleBar::setApplicationActionContent(const QList<QWidget*>& widgets) {
    adoptOwn(_appAction, widgets, this);
    refresh();
}

void TitleBar::setView(View* view) {
    // Otherwise the former view could still change the title, and setting the same view twice
    // would connect it twice.
    if (_view)
        _view->disconnect(this);
    _view = view;
    if (view) {
        // A new title changes only the label's text; new content needs the full rebuild connected
        // below.
        connect(view, &View::titleChanged, this,
                [this] { _titleLabel->setText(_view ? _view->title() : QString()); });
        connect(view, &View::titleBarContentChanged, this, &TitleBar::refresh);
    }
    refresh();
}

QString TitleBar::title() const {
    return _titleLabel->text();
}

// Ends every loan: the widget is hidden and returned to its view. If the view is gone, the widget
// stays a hidden child of the bar.
void TitleBar::handBack() {
    for (const auto& b : std::as_const(_borrowed)) {
        if (!b.widget)
            continue;
        b.widget->hide();
        if (b.owner)
            b.widget->setParent(b.owner);
    }
    _borrowed.clear();
}

void TitleBar::fill(QHBoxLayout* area, const QList<QWidget*>& widgets, bool borrowed) {
    for (QWidget* w : widgets) {
        if (borrowed) {
            // The lender is stored with the widget because _view already names the next view by
            // the time handBack() runs.
            _borrowed.append({w, _view});
            w->setParent(this);
        }
        area->addWidget(w);
        // Needed each time, as refresh() and setParent() have hidden the widget.
        w->show();
    }
}

QList<QWidget*> TitleBar::areaWidgets(QHBoxLayout* area) const {
    QList<QWidget*> out;
    for (int i = 0; i < area->count(); ++i)
        if (QWidget* w = area->itemAt(i)->widget())
            out.append(w);
    return out;
}

void TitleBar::refresh() {
    for (auto* area : {_navArea, _titleArea, _actionArea})
        while (QLayoutItem* item = area->takeAt(0)) {
            if (item->widget())
                item->widget()->hide();
            delete item;
        }
    handBack();

    View* v = _view;
    const bool ownNav = v && v->hasNavigationContent();
    const bool ownTitle = v && v->hasTitleContent();
    const bool ownAction = v && v->hasActionContent();
    fill(_navArea, ownNav ? v->navigationContent() : View::live(_appNav), ownNav);
    if (ownTitle) {
        fill(_titleArea, v->titleContent(), true);
    } else {
        _titleLabel->setText(v ? v->title() : QString());
        fill(_titleArea, {_titleLabel}, false);
    }
    fill(_actionArea, ownAction ? v->actionContent() : View::live(_appAction), ownAction);
    orderTabs();
}

void TitleBar::orderTabs() {
    // Tab goes the way the bar reads: borrowed controls keep the place they had in their screen's
    // chain (a search field made before its buttons would come after them).
    QList<QWidget*> chain;
    for (auto* area : {_navArea, _titleArea, _actionArea})
        for (QWidget* w : areaWidgets(area)) {
            if (w->focusPolicy() & Qt::TabFocus)
                chain.append(w);
            for (QWidget* inner : w->findChildren<QWidget*>())
                if (inner->focusPolicy() & Qt::TabFocus)
                    chain.append(inner);
        }
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x4a, 0x4a, 0x4a));
    g.setColorAt(1, QColor(0x1c, 0x1c, 0x1c));
    p.fillRect(rect(), g);
    p.setPen(QColor(0x8c, 0xce, 0x34));
    // The line covers the bottom row of pixels, 55 at the fixed height of 56.
    p.drawLine(0, height() - 1, width(), height() - 1);
}

} // namespace varelta
