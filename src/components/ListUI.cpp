#include "components/ListUI.h"

#include "components/BusyBox.h"
#include "data/CriteriaQuery.h"
#include "data/Entity.h"
#include "data/Record.h"
#include "dataobj/ADM.h"
#include "dataobj/EntityNames.h"
#include "platform/FitLabel.h"
#include "platform/BusyPointer.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutTitled.h"
#include "ui/components/ButtonEx.h"
#include "ui/utils/Capabilities.h"
#include "ui/utils/UIManager.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace varelta {

namespace {

// Splits a comma-separated setting into trimmed names, keeping their order. SkipEmptyParts drops
// empty parts but not blank ones, so the trimmed name is tested again: "name, , pos," gives name
// and pos.
std::vector<std::string> names(const QString& list) {
    std::vector<std::string> out;
    for (const QString& name : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const QString trimmed = name.trimmed(); !trimmed.isEmpty())
            out.push_back(trimmed.toStdString());
    return out;
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

ButtonEx* titleButton(UIManager::Icon icon, const QString& name, const QString& tip) {
    auto* button = new ButtonEx(UIManager::icon(icon), QString());
    button->setObjectName(name);
    button->setToolTip(tip);
    return button;
}

} // namespace

QLabel* ListUI::makeNoticeLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("labInfo"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(UIManager::dp(24), UIManager::dp(24), UIManager::dp(24), UIManager::dp(24));
    UIManager::setStyleName(label, QStringLiteral("listNoticeStyle"));
    // It stands where the rows would: on the list's own ground, not on the window's.
    // The margins go into the sheet: a style sheet's box takes the place of the contents margins.
    label->setStyleSheet(QStringLiteral("QLabel#labInfo { background: %1; padding: %2px; }")
                             .arg(QColor(UIManager::LIST_BG_COLOR).name())
                             .arg(UIManager::dp(24)));
    label->hide();
    return label;
}

ListUI::ListUI(QWidget* parent) : View(parent) {
    _butHome = titleButton(UIManager::BACK_ICON, QStringLiteral("butHome"), tr("Back"));
    connect(_butHome, &ButtonEx::clicked, this, &ListUI::goBack);

    // Owned by the screen: when the title bar does not take it, it must not outlive the screen.
    // Hidden until the title bar shows it.
    _hgSearch = new QWidget(this);
    _hgSearch->hide();
    _hgSearch->setObjectName(QStringLiteral("hgSearch"));
    auto* searchRow = new QHBoxLayout(_hgSearch);
    searchRow->setContentsMargins(0, 0, 0, 0);
    _searchTxt = new QLineEdit(_hgSearch);
    _searchTxt->setObjectName(QStringLiteral("searchTxt"));
    _searchTxt->setPlaceholderText(tr("Search"));
    _searchTxt->setAccessibleName(tr("Search"));
    _searchTxt->setMinimumHeight(UIManager::dp(40));
    QFont searchFont = _searchTxt->font();
    searchFont.setPixelSize(UIManager::sp(17));
    _searchTxt->setFont(searchFont);
    searchRow->addWidget(_searchTxt);
    _hgSearch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    _butSearch = titleButton(UIManager::SEARCH_ICON, QStringLiteral("butSearch"), tr("Search"));
    _butAdd = titleButton(UIManager::ADD_ICON, QStringLiteral("butAdd"), tr("Add"));
    connect(_butSearch, &ButtonEx::clicked, this, [this] {
        // getList stops the timer too, but it is virtual: stopping it here also holds for an
        // override that does not.
        _searchTimer->stop();
        getList();
    });
    connect(_butAdd, &ButtonEx::clicked, this, [this] {
        // Read at the click, because a concrete screen sets _canAdd only after this constructor
        // has run. add() does not test it itself.
        if (_canAdd)
            add();
    });

    // Search as the user types: one query once the typing pauses; Enter searches at once.
    _searchTimer = new QTimer(this);
    _searchTimer->setSingleShot(true);
    _searchTimer->setInterval(SEARCH_DELAY_MS);
    // getList is virtual, so a derived screen's override is what the timer runs.
    connect(_searchTimer, &QTimer::timeout, this, &ListUI::getList);
    // start() on a running timer begins the interval anew: keys at 0, 100 and 200 ms lead to one
    // search at 350 ms. Text set from code starts the timer as well.
    connect(_searchTxt, &QLineEdit::textChanged, _searchTimer, qOverload<>(&QTimer::start));
    // The clear button costs as much to make as the field itself: it comes with the first text.
    connect(_searchTxt, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty() && !_searchTxt->isClearButtonEnabled())
            _searchTxt->setClearButtonEnabled(true);
    });
    connect(_searchTxt, &QLineEdit::returnPressed, _butSearch, &ButtonEx::click);

    // A long playlist name is fitted to the line, ending in an ellipsis, instead of being clipped.
    _labBanner = new FitLabel(this);
    _labBanner->setObjectName(QStringLiteral("labBanner"));
    _labBanner->setTextFormat(Qt::PlainText);
    _labBanner->setContentsMargins(UIManager::dp(12), UIManager::dp(6), UIManager::dp(12), UIManager::dp(6));
    UIManager::setStyleName(_labBanner, QStringLiteral("listBannerStyle"));
    _labBanner->hide();

    _itemListUI = new ItemList(this);
    _itemListUI->setObjectName(QStringLiteral("itemListUI"));
    _itemListUI->setAccessibleName(tr("List"));
    connect(_itemListUI, &ItemList::change, this, &ListUI::onSelectionChange);
    connect(_itemListUI, &ItemList::clicked, this, &ListUI::onListClick);
    connect(_itemListUI, &ItemList::longPressMenuItemSelected, this, &ListUI::longPressMenuItemSelected);

    _labInfo = ListUI::makeNoticeLabel(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_labBanner);
    column->addWidget(_itemListUI, 1);
    column->addWidget(_labInfo, 1);

    // Left out of the column on purpose: a CentredPanel places itself over the middle of its
    // parent, and the layout would fight it for the position.
    _busyBox = new BusyBox(this);
    _busyBox->setLabel(tr("Opening\u2026"));
    _busyBox->hide();

    _hintTimer = new QTimer(this);
    _hintTimer->setInterval(HINT_FIRST_MS);
    connect(_hintTimer, &QTimer::timeout, this, &ListUI::onHintTick);

    setNavigationContent({_butHome});
    // Provisional, since _canAdd is not settled yet; onCreationComplete sets the action content
    // again.
    setActionContent({_butSearch, _butAdd});
}

ListUI::~ListUI() {
    // The hint lives in the window while it is open.
    delete _callout.data();
}

// _callout is a QPointer and turns null if the callout is deleted elsewhere, in which case the
// next call makes a new one. Code that only closes the hint tests _callout directly, so that
// closing never creates one.
CalloutTitled* ListUI::callout() {
    // Made on first use: no screen of the program asks for the hint.
    if (!_callout)
        _callout = new CalloutTitled(_butAdd);
    return _callout;
}

QString ListUI::nameField() const {
    return _itemListUI->nameField();
}

void ListUI::setNameField(const QString& spec) {
    _itemListUI->setNameField(spec);
}

QString ListUI::descField() const {
    return _itemListUI->descField();
}

void ListUI::setDescField(const QString& spec) {
    _itemListUI->setDescField(spec);
}

void ListUI::setIconFunc(ItemList::IconFunc func) {
    _itemListUI->setIconFunc(std::move(func));
}

QString ListUI::entityName() const {
    return _classObj && _classObj->TABLE_DESC ? entityDisplayName(*_classObj->TABLE_DESC) : QString();
}

// Falls back to the singular name when the class has no plural, and so to an empty string when no
// class is set or it has neither name.
QString ListUI::pluralName() const {
    return _classObj && _classObj->TABLE_DESC_PLURAL ? entityDisplayName(*_classObj->TABLE_DESC_PLURAL)
                                                     : entityName();
}

QString ListUI::rowsName() const {
    if (!_rowsName.isEmpty())
        return _rowsName;
    return title().isEmpty() ? pluralName() : title();
}

// The context decides between three texts: none gives the class's plural name, a record with a
// label gives the composed title of a child list, and any other context gives the text from
// setBannerTitle. A text set by the screen therefore shows only in the last case.
QString ListUI::bannerTitle() const {
    const Value& ctx = context();
    if (ctx.isNone())
        return pluralName();
    if (ctx.is(Value::Kind::Record) && ctx.asRecord() && ctx.asRecord()->has("label")) {
        // A child list opened from the editor form: "Items of Playlist: Morning".
        const data::Record& r = *ctx.asRecord();
        // The field name is looked up in the parent's class before it is read. A missing or
        // unknown name leaves the part after the colon empty instead of asking the entity for a
        // property it does not have.
        const std::string field = r.get("parentDescField").toString();
        const std::string parent = data().is(Value::Kind::Entity) && data().asEntity() && !field.empty() &&
                                           data().asEntity()->getClass().property(field)
                                       ? data().asEntity()->get(field).toString()
                                       : std::string();
        return qs(r.get("label").toString() + " of " + r.get("parentLabel").toString() + ": " + parent);
    }
    return _bannerText;
}

void ListUI::setBannerTitle(const QString& title) {
    _bannerText = title;
    // Before creation the text is only stored; onCreationComplete brings the banner up to date.
    if (isCreated())
        refreshBanner();
}

void ListUI::refreshBanner() {
    const QString text = bannerTitle();
    _labBanner->setText(text);
    _labBanner->setVisible(!text.isEmpty());
}

void ListUI::onCreationComplete() {
    // Without adding, the add button takes no room in the title bar.
    setActionContent(_canAdd ? QList<QWidget*>{_butSearch, _butAdd} : QList<QWidget*>{_butSearch});
    if (_canSearch) {
        setTitleContent({_hgSearch});
    } else {
        // Made only when asked for: most lists show the search field in its place.
        _labTitle = new FitLabel(this);
        _labTitle->hide();
        _labTitle->setObjectName(QStringLiteral("labTitle"));
        _labTitle->setAlignment(Qt::AlignCenter);
        UIManager::setStyleName(_labTitle, QStringLiteral("listTitleStyle"));
        connect(this, &View::titleChanged, _labTitle, &QLabel::setText);
        setTitleContent({_labTitle});
    }
    // titleChanged is already connected, so a title set here reaches the label through the signal.
    // The explicit copy below serves a title that was set before the label existed.
    if (title().isEmpty())
        setTitle(pluralName());
    if (_labTitle)
        _labTitle->setText(title());
    // Page buttons are for Windows only; elsewhere they are not made at all.
    if (Capabilities::isWindows())
        makePageGroup();
    refreshBanner();
    _items.clear();
    // The query goes last, so that the title is in place when the rows arrive: the notice for an
    // empty list may take its wording from it.
    getList();
}

void ListUI::onActivated() {
    // An empty list leaves the screen nothing to focus, and the control left behind is gone: a
    // keyboard user starts from the add button, or from back.
    const QWidget* focus = QApplication::focusWidget();
    if (_itemListUI->isVisibleTo(this) || (focus && focus->isVisible()))
        return;
    // The add button counts only if adding is allowed and the button is on show. If the chosen
    // button is not visible, the focus is left alone.
    ButtonEx* start = _canAdd && _butAdd->isVisible() ? _butAdd : _butHome;
    if (start->isVisible())
        start->setFocus(Qt::OtherFocusReason);
}

QString ListUI::searchText() const {
    return _searchTxt->text().trimmed();
}

// A class must be set, which getList checks before calling. The parent key, the screen's own
// constraints and the search are joined by AND, the search fields among themselves by OR: with
// fields "name,desc" and the text "sea", a row must meet every constraint and match in name or
// desc.
data::CriteriaQuery ListUI::buildQuery() const {
    data::CriteriaQuery query = ADM::DMan().getCriteriaQuery(*_classObj);
    // A field sorts as a number only when it is in both lists. Sort fields "pos,name" with numeric
    // fields "pos" order by pos as a number, then by name; a name in the numeric list alone adds
    // no sorting.
    const std::vector<std::string> numeric = names(_numericSortFields);
    for (const std::string& name : names(_sortFields)) {
        data::SortSpec sort{.name = name, .caseInsensitive = true};
        if (std::find(numeric.begin(), numeric.end(), name) != numeric.end())
            sort.numeric = true;
        query.addSortField(sort);
    }
    auto all = std::make_shared<data::AndConstraint>();
    // A context marks a list of children: each parent-key reference of the class must equal
    // data(). add() fills the same fields from the same value, so a new row belongs to the list it
    // was added from.
    if (!context().isNone())
        for (const data::FieldInfo& field : _classObj->FIELD_INFO)
            if (field.references && field.parentKey)
                all->add(std::make_shared<data::EqConstraint>(field.property, data()));
    all->addAll(_constraints);
    const QString text = searchText();
    const std::vector<std::string> fields = names(_searchFields);
    if (!text.isEmpty() && !fields.empty()) {
        auto any = std::make_shared<data::OrConstraint>();
        // The text is a bound value, never part of the statement.
        for (const std::string& field : fields)
            any->add(std::make_shared<data::LikeConstraint>(field, data::Value(text.toStdString())));
        all->add(any);
    }
    // With nothing to restrict, no constraint is set at all, rather than an empty AND.
    if (all->length() > 0)
        query.setConstraint(all);
    return query;
}

data::Responder ListUI::responder(const QString& token) {
    data::Responder r;
    // The handlers hold a QPointer instead of a bare this, so an answer that comes after the
    // screen is destroyed is dropped.
    QPointer<ListUI> self(this);
    r.result = [self](const Value& result, const Value& t) {
        if (self)
            self->onQueryResult(result, t);
    };
    r.fault = [self](const data::Fault& fault, const Value& t) {
        if (self)
            self->onQueryFault(fault, t);
    };
    r.token = token.toStdString();
    return r;
}

void ListUI::getList() {
    // This query already uses the current text, so a search still waiting for the typing pause
    // would only repeat it.
    _searchTimer->stop();
    const data::Responder r = responder(TOKEN_GET_LIST);
    // A missing class is reported through the same responder as a failed query, so callers have
    // one path for errors.
    if (!_classObj) {
        r.reportFault(data::Fault::from(std::make_exception_ptr(data::FrameworkError("No class to list"))));
        return;
    }
    try {
        buildQuery().execute(&r);
    } catch (...) {
        // An error before the statement ran (a bad sort name) is the query's fault too.
        r.reportFault(data::Fault::from(std::current_exception()));
    }
}

void ListUI::onQueryResult(const Value& result, const Value& token) {
    // A none result changes nothing, whatever its token: the rows stay and no new query starts.
    if (result.isNone())
        return;
    const std::string t = token.toString();
    if (t == TOKEN_GET_LIST.toStdString()) {
        // Any result that is not a list counts as no rows, which brings up the notice.
        _items = result.is(Value::Kind::List) ? result.asList() : data::List{};
        _itemListUI->setItems(_items);
        showRows(!_items.empty());
        // The hint is meant for a list with exactly one row. Both counter and interval must be
        // reset, because an earlier hint leaves them at its second stage: the timer would wait
        // 5000 ms and onHintTick would dismiss instead of show.
        if (_addHelp && _canAdd && _items.size() == 1) {
            _hintTicks = 0;
            _hintTimer->setInterval(HINT_FIRST_MS);
            _hintTimer->start();
        }
    } else if (t == TOKEN_DELETE.toStdString()) {
        // The rows are read again rather than removed from _items, so the notice and the hint
        // follow too: deleting the second-last row can start the hint.
        getList();
    }
}

// The list and the notice have the same stretch in the column and exactly one of them is visible,
// so the notice takes over the list's space. Its text is built only when it is needed.
void ListUI::showRows(bool any) {
    _itemListUI->setVisible(any);
    _labInfo->setVisible(!any);
    if (!any)
        refreshNotice();
}

void ListUI::refreshNotice() {
    const QString text = searchText();
    if (text.isEmpty()) {
        // Where the add button adds, the notice says how to begin.
        const QString none = tr("No %1 to show.").arg(rowsName());
        _labInfo->setText(_canAdd ? none + QLatin1Char('\n') + tr("Press + to add one.") : none);
        return;
    }
    // The label wraps only between words: a search text too long for one line would run off both
    // sides, so it is shortened to the line's width.
    const QFontMetrics metrics(_labInfo->font());
    // Taking the difference of two widths of the same label yields its margins whatever its
    // current size. On a screen 360 wide, with margins of 48 and 12 for the quotes and full stop,
    // 300 remain for the text; a negative room becomes 0.
    const int margins = _labInfo->width() - _labInfo->contentsRect().width();
    const int room = width() - margins - metrics.horizontalAdvance(QStringLiteral("\u201c\u201d."));
    // Passing both strings to one arg call fills the places in a single pass, so a "%1" or "%2"
    // inside a name or a search text is shown as it is.
    _labInfo->setText(tr("No %1 match \u201c%2\u201d.")
                          .arg(rowsName(), metrics.elidedText(text, Qt::ElideRight, std::max(0, room))));
}

void ListUI::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    // The shortened search text depends on the width, so it is worked out again. isVisibleTo
    // leaves aside whether the screen itself is shown, so a resize before that counts as well.
    if (_labInfo->isVisibleTo(this))
        refreshNotice();
}

// Failed queries and failed deletes both arrive here. The rows on show are left as they were.
void ListUI::onQueryFault(const data::Fault& fault, const Value& token) {
    AlertBox::Show(this, qs(fault.details()), qs(token.toString()));
}

void ListUI::onBackKey(BackKeyEvent& event) {
    // The default handling is suppressed so that leaving by key takes the same route as the back
    // button, which closes the hint first.
    event.suppressDefault();
    goBack();
}

void ListUI::goBack() {
    closeHint();
    if (navigator())
        navigator()->pop();
}

void ListUI::closeHint() {
    _hintTimer->stop();
    if (_callout)
        _callout->dismiss();
}

void ListUI::push(const ViewNavigator::ViewFactory& factory, const data::EntityPtr& entity,
                  const QString& ctx) {
    // Without a factory nothing happens, so a screen that sets no admin view has no effect behind
    // add and edit.
    if (!factory || !navigator())
        return;
    navigator()->pushView(factory, Value(entity), Value(ctx.toStdString()));
}

void ListUI::add() {
    closeHint();
    if (!_classObj)
        return;
    // The screen's own function takes the place of the class's create(). A null entity from either
    // one cancels the add.
    data::EntityPtr entity = _newEntityFunc ? _newEntityFunc() : _classObj->create();
    if (!entity)
        return;
    // Set after the entity is made, so the parent replaces whatever the function put into these
    // fields.
    if (!context().isNone())
        for (const data::FieldInfo& field : _classObj->FIELD_INFO)
            if (field.references && field.parentKey)
                entity->set(field.property, data());
    push(_adminView, entity, CONTEXT_ADD);
}

void ListUI::onSelectionChange() {
    closeHint();
    // With neither view set, selecting a row opens nothing and the screen only reports taps
    // through rowSelected.
    if (!_adminView && !_detailView)
        return;
    const Value item = _itemListUI->selectedItem();
    if (!item.is(Value::Kind::Entity))
        return;
    // The detail view wins when both are set: a selected row then opens for viewing, and the
    // editor form is reached from the press-and-hold menu.
    if (_detailView)
        push(_detailView, item.asEntity(), CONTEXT_VIEW);
    else
        push(_adminView, item.asEntity(), CONTEXT_UPDATE);
}

// Reacts to the click, not to the selection change, so it can report a tap on a row that was
// selected before. Without a selected item nothing is emitted.
void ListUI::onListClick() {
    const Value item = _itemListUI->selectedItem();
    if (!item.isNone())
        emit rowSelected(item);
}

void ListUI::longPressMenuItemSelected(const LongPressMenuEvent& event) {
    closeHint();
    if (!event.selectedItem.is(Value::Kind::Entity))
        return;
    const data::EntityPtr entity = event.selectedItem.asEntity();
    if (event.id == ItemList::EDIT) {
        push(_adminView, entity, CONTEXT_UPDATE);
    } else if (event.id == ItemList::DELETE) {
        BusyPointer::show();
        const QString name = entityName();
        // A row without a description is named by its first line, so the user knows which one goes.
        QString which = _itemListUI->msgFunc(event.selectedItem);
        if (which.trimmed().isEmpty())
            which = _itemListUI->labFunc(event.selectedItem);
        AlertBox* box = AlertBox::Question(this, tr("Are you sure you want to Delete %1 '%2'?").arg(name, which),
                                           tr("Delete %1").arg(name));
        QPointer<ListUI> self(this);
        // The answer comes later through closed. The entity is captured, so the row that was held
        // is the one deleted even if the selection or the list has changed meanwhile, and any
        // answer but YES ends it.
        connect(box, &AlertBox::closed, this, [self, box, entity] {
            if (!self || box->Result() != AlertBox::YES)
                return;
            const data::Responder r = self->responder(TOKEN_DELETE);
            ADM::DMan().remove(entity, &r);
        });
    }
}

void ListUI::makePageGroup() {
    _pageGroup = new QWidget(this);
    _pageGroup->setObjectName(QStringLiteral("pageGroup"));
    auto* pageRow = new QHBoxLayout(_pageGroup);
    pageRow->setContentsMargins(UIManager::dp(8), UIManager::dp(4), UIManager::dp(8), UIManager::dp(4));
    _butPgUp = new ButtonEx(tr("Page up"), _pageGroup);
    _butPgUp->setObjectName(QStringLiteral("butPgUp"));
    _butPgDown = new ButtonEx(tr("Page down"), _pageGroup);
    _butPgDown->setObjectName(QStringLiteral("butPgDown"));
    pageRow->addWidget(_butPgUp);
    pageRow->addWidget(_butPgDown);
    connect(_butPgUp, &ButtonEx::clicked, this, &ListUI::pageUp);
    connect(_butPgDown, &ButtonEx::clicked, this, &ListUI::pageDown);
    // The column from the constructor receives the row last, which puts it below both the list and
    // the notice.
    layout()->addWidget(_pageGroup);
}

void ListUI::pageDown() {
    QScrollBar* bar = _itemListUI->verticalScrollBar();
    const int listHeight = _itemListUI->viewport()->height();
    const int largest = std::max(0, bar->maximum());
    // The step is one visible height, cut off at the end: from 300 with a height of 400 and a
    // maximum of 600, the list goes to 600, not 700, and the down button is then disabled.
    bar->setValue(std::min(bar->value() + listHeight, largest));
    updatePageButtons();
}

void ListUI::pageUp() {
    QScrollBar* bar = _itemListUI->verticalScrollBar();
    bar->setValue(std::max(0, bar->value() - _itemListUI->viewport()->height()));
    updatePageButtons();
}

void ListUI::updatePageButtons() {
    const QScrollBar* bar = _itemListUI->verticalScrollBar();
    // pageUp and pageDown are public and also work where no page buttons were made; the button
    // pointers are null then.
    if (!_pageGroup)
        return;
    _butPgDown->setEnabled(bar->value() < bar->maximum());
    _butPgUp->setEnabled(bar->value() > 0);
}

// Runs the hint in two stages on one repeating timer, which is stopped at each tick. The first
// tick, 1000 ms after the rows came, shows the callout and starts the timer again with 5000 ms;
// the second dismisses it, about six seconds after the start.
void ListUI::onHintTick() {
    ++_hintTicks;
    _hintTimer->stop();
    if (_hintTicks == 1) {
        callout()->panel()->setFixedWidth(2 * _butAdd->width());
        callout()->setCallout(tr("Add %1").arg(pluralName()),
                              tr("Press this\rbutton to add\rmore %1.").arg(pluralName()),
                              _butAdd);
        _hintTimer->setInterval(HINT_SECOND_MS);
        _hintTimer->start();
    } else if (_callout) {
        _callout->dismiss();
    }
}

} // namespace varelta
