#pragma once

#include "data/Entity.h"
#include "data/Responder.h"
#include "platform/View.h"
#include "platform/ViewNavigator.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <string>
#include <vector>

namespace varelta {

class AlertBox;
class ButtonEx;
class CalloutMenuButton;
class LabelUI;
class VGroupUI;

// The editor form of one entity, built at run time from its class's field descriptors: a caption
// and at most one editor per field. Pushed with the entity as data object and "ADD" (new) or any
// other context (existing). Saving inserts or updates through DMan, deleting asks first; a refusal
// of the database is shown in the user's words and the form stays open with the input. When popped
// it returns the record {entity, action}.
class AdminUI : public View {
    Q_OBJECT
public:
    static inline const QString ADD = QStringLiteral("ADD");
    static inline const QString SAVE = QStringLiteral("SAVE");
    static inline const QString DELETE = QStringLiteral("DELETE");
    static inline const QString CLOSE = QStringLiteral("CLOSE");
    // The numeric field that gets a spinner; other integers show their caption only.
    static constexpr const char* DECIMALS_FIELD = "decimals";

    // A child list offered as a button: pushed with the form's entity and a banner record.
    struct ChildView {
        QString label;
        ViewNavigator::ViewFactory viewClass;
    };

    // One edited property.
    struct Editor {
        std::string property;
        QWidget* editor = nullptr;
        QString caption;
        bool notNull = false;
    };

    explicit AdminUI(QWidget* parent = nullptr);
    ~AdminUI() override;

    QString entityDescField() const { return _entityDescField; }
    void setEntityDescField(const QString& field) { _entityDescField = field; }
    const QList<ChildView>& childViews() const { return _childViews; }
    void setChildViews(const QList<ChildView>& views) { _childViews = views; }

    data::EntityPtr entity() const;
    // The class's TABLE_DESC ("Playlist").
    QString entityName() const { return _entityName; }
    QString lastAction() const { return _lastAction; }
    bool isAdding() const;

    ButtonEx* saveButton() const { return _butSave; }
    ButtonEx* cancelButton() const { return _butCancel; }
    // An editor holds something else than the entity: Back asks before throwing it away.
    bool hasChanges() const;
    CalloutMenuButton* cMenu() const { return _cMenu; }
    VGroupUI* vg() const { return _vg; }
    const std::vector<Editor>& editors() const { return _editors; }
    // The editor of a property, null when the field has none.
    QWidget* editorFor(const std::string& property) const;
    // The child buttons, in the order of childViews.
    QList<ButtonEx*> childButtons() const;
    // The message box last opened by the form, while it exists.
    AlertBox* alert() const;

    void save();
    void deleteEntity();

protected:
    void onCreationComplete() override;
    void onBackKey(BackKeyEvent& event) override;

private:
    void buildForm();
    void addChildButtons();
    void onMenuClosed();
    void onResult(const data::Value& result, const data::Value& token);
    void onFault(const data::Fault& fault, const data::Value& token);
    void setLastAction(const QString& action);
    void updateReturnedValue();
    void close();
    void showMessage(const QString& text, const QString& title);

    QString _entityDescField;
    QList<ChildView> _childViews;
    QString _entityName;
    QString _lastAction;
    std::vector<Editor> _editors;
    QList<QPair<ButtonEx*, int>> _childButtons;
    ButtonEx* _butSave;
    ButtonEx* _butCancel;
    CalloutMenuButton* _cMenu;
    VGroupUI* _vg;
    data::Responder _responder;
    QPointer<AlertBox> _alert;
};

} // namespace varelta
