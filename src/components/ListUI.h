#pragma once

#include "data/Constraints.h"
#include "data/EntityClass.h"
#include "data/Responder.h"
#include "data/Value.h"
#include "platform/View.h"
#include "platform/ViewNavigator.h"
#include "ui/components/ItemList.h"

#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QTimer;

namespace varelta {

class BusyBox;
class ButtonEx;
class CalloutTitled;

// The screen every list of the application is made from. Given an entity class, it queries all its
// rows (optionally only the children of the parent object it was pushed with, narrowed by extra
// constraints and a search text), shows them in an ItemList and offers back, search, add, opening a
// row and the press-and-hold menu with edit and delete. Concrete screens set the settings in their
// constructor and add their handlers; the creation steps run once the screen is in the navigator.
class ListUI : public View {
    Q_OBJECT
public:
    static inline const QString ROW_SELECTED = QStringLiteral("RowSelected");
    static inline const QString CONTEXT_ADD = QStringLiteral("ADD");
    static inline const QString CONTEXT_UPDATE = QStringLiteral("UPDATE");
    static inline const QString CONTEXT_VIEW = QStringLiteral("VIEW");
    static inline const QString TOKEN_GET_LIST = QStringLiteral("getList");
    static inline const QString TOKEN_DELETE = QStringLiteral("delete");
    static constexpr int HINT_FIRST_MS = 1000;
    // The hidden "labInfo" notice that stands in for a list's rows (an empty list, a fault).
    static QLabel* makeNoticeLabel(QWidget* parent);
    static constexpr int HINT_SECOND_MS = 5000;
    // Quiet time after the last keystroke before the list is searched again.
    static constexpr int SEARCH_DELAY_MS = 150;

    using EntityFunc = std::function<data::EntityPtr()>;

    explicit ListUI(QWidget* parent = nullptr);
    ~ListUI() override;

    // Settings.
    const data::EntityClass* classObj() const { return _classObj; }
    void setClassObj(const data::EntityClass& cls) { _classObj = &cls; }
    QString nameField() const;
    void setNameField(const QString& spec);
    QString descField() const;
    void setDescField(const QString& spec);
    void setIconFunc(ItemList::IconFunc func);
    QString sortFields() const { return _sortFields; }
    void setSortFields(const QString& names) { _sortFields = names; }
    QString numericSortFields() const { return _numericSortFields; }
    void setNumericSortFields(const QString& names) { _numericSortFields = names; }
    QString searchFields() const { return _searchFields; }
    void setSearchFields(const QString& names) { _searchFields = names; }
    // Extra constraints that every query of the screen includes.
    data::ConstraintList& constraints() { return _constraints; }
    void setConstraints(data::ConstraintList constraints) { _constraints = std::move(constraints); }
    void setNewEntityFunc(EntityFunc func) { _newEntityFunc = std::move(func); }
    void setAdminView(ViewNavigator::ViewFactory factory) { _adminView = std::move(factory); }
    void setDetailView(ViewNavigator::ViewFactory factory) { _detailView = std::move(factory); }
    bool canAdd() const { return _canAdd; }
    void setCanAdd(bool canAdd) { _canAdd = canAdd; }
    bool canSearch() const { return _canSearch; }
    void setCanSearch(bool canSearch) { _canSearch = canSearch; }
    bool addHelp() const { return _addHelp; }
    void setAddHelp(bool addHelp) { _addHelp = addHelp; }
    // The banner as it shows now (see banner rules in the source), and the text a screen gives it.
    QString bannerTitle() const;
    void setBannerTitle(const QString& title);

    // The class's display names.
    QString entityName() const;
    QString pluralName() const;
    // What the notices call the rows ("No Letters to show."): the name a screen gives, else its
    // title, else the class's plural name.
    QString rowsName() const;
    void setRowsName(const QString& name) { _rowsName = name; }

    // The rows of the last query.
    const data::List& items() const { return _items; }

    ButtonEx* butHome() const { return _butHome; }
    QWidget* hgSearch() const { return _hgSearch; }
    QLineEdit* searchTxt() const { return _searchTxt; }
    // Null while the search field takes the title's place.
    QLabel* labTitle() const { return _labTitle; }
    ButtonEx* butSearch() const { return _butSearch; }
    ButtonEx* butAdd() const { return _butAdd; }
    QLabel* labBanner() const { return _labBanner; }
    ItemList* itemListUI() const { return _itemListUI; }
    QLabel* labInfo() const { return _labInfo; }
    // The page buttons' row; null except on Windows.
    QWidget* pageGroup() const { return _pageGroup; }
    ButtonEx* butPgUp() const { return _butPgUp; }
    ButtonEx* butPgDown() const { return _butPgDown; }
    BusyBox* busyBox() const { return _busyBox; }
    // The add hint, made on first use.
    CalloutTitled* callout();
    const QTimer* hintTimer() const { return _hintTimer; }
    const QTimer* searchTimer() const { return _searchTimer; }

    // Runs the query with the current search text and shows the result.
    virtual void getList();
    // Pushes the editor form with a new entity.
    virtual void add();
    virtual void longPressMenuItemSelected(const varelta::LongPressMenuEvent& event);
    virtual void onQueryResult(const data::Value& result, const data::Value& token);
    virtual void onQueryFault(const data::Fault& fault, const data::Value& token);
    // Scroll the list by one list height.
    void pageDown();
    void pageUp();

    // The query getList() runs.
    data::CriteriaQuery buildQuery() const;

signals:
    // "RowSelected": a tap on a row while an item is selected.
    void rowSelected(const varelta::data::Value& selectedItem);

protected:
    void onCreationComplete() override;
    void onActivated() override;
    void onBackKey(BackKeyEvent& event) override;
    void resizeEvent(QResizeEvent* event) override;
    void goBack();
    void closeHint();
    // A responder that reports to onQueryResult / onQueryFault with the token.
    data::Responder responder(const QString& token);
    void push(const ViewNavigator::ViewFactory& factory, const data::EntityPtr& entity,
              const QString& context);

private:
    void onSelectionChange();
    void onListClick();
    void onHintTick();
    void showRows(bool any);
    void refreshNotice();
    void makePageGroup();
    void updatePageButtons();
    void refreshBanner();
    QString searchText() const;

    const data::EntityClass* _classObj = nullptr;
    QString _sortFields, _numericSortFields, _searchFields;
    data::ConstraintList _constraints;
    EntityFunc _newEntityFunc;
    ViewNavigator::ViewFactory _adminView, _detailView;
    bool _canAdd = false;
    bool _canSearch = true;
    bool _addHelp = false;
    QString _bannerText;
    QString _rowsName;
    data::List _items;
    int _hintTicks = 0;

    ButtonEx* _butHome;
    QWidget* _hgSearch;
    QLineEdit* _searchTxt;
    QLabel* _labTitle = nullptr;
    ButtonEx* _butSearch;
    ButtonEx* _butAdd;
    QLabel* _labBanner;
    ItemList* _itemListUI;
    QLabel* _labInfo;
    QWidget* _pageGroup = nullptr;
    ButtonEx* _butPgUp = nullptr;
    ButtonEx* _butPgDown = nullptr;
    BusyBox* _busyBox;
    QPointer<CalloutTitled> _callout;
    QTimer* _hintTimer;
    QTimer* _searchTimer;
};

} // namespace varelta
