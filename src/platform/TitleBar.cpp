#include "platform/TitleBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace varelta {

TitleBar::TitleBar(QWidget* parent) : QWidget(parent) {
    setObjectName("titleBar");
    setFixedHeight(HEIGHT);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(6);
    _navArea = new QHBoxLayout;
    _titleArea = new QHBoxLayout;
    _actionArea = new QHBoxLayout;
    for (auto* area : {_navArea, _titleArea, _actionArea}) {
        area->setContentsMargins(0, 0, 0, 0);
        area->setSpacing(4);
    }
    row->addLayout(_navArea);
    row->addLayout(_titleArea, 1);
    row->addLayout(_actionArea);

    _titleLabel = new QLabel(this);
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
    _titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    refresh();
}

void TitleBar::adoptOwn(QList<QPointer<QWidget>>& list, const QList<QWidget*>& widgets, QWidget* parent) {
    for (const auto& w : list)
        if (w && !widgets.contains(w.data()))
            w->hide();
    list.clear();
    for (QWidget* w : widgets)
        if (w) {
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
    if (_view)
        _view->disconnect(this);
    _view = view;
    if (view) {
        connect(view, &View::titleChanged, this,
                [this] { _titleLabel->setText(_view ? _view->title() : QString()); });
        connect(view, &View::titleBarContentChanged, this, &TitleBar::refresh);
    }
    refresh();
}

QString TitleBar::title() const {
    return _titleLabel->text();
}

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
            _borrowed.append({w, _view});
            w->setParent(this);
        }
        area->addWidget(w);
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
}

void TitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x4a, 0x4a, 0x4a));
    g.setColorAt(1, QColor(0x1c, 0x1c, 0x1c));
    p.fillRect(rect(), g);
    p.setPen(QColor(0x8c, 0xce, 0x34));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

} // namespace varelta
