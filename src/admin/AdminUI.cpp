#include "admin/AdminUI.h"

#include "admin/LabelUI.h"
#include "admin/VGroupUI.h"
#include "data/EntityClass.h"
#include "data/Record.h"
#include "dataobj/ADM.h"
#include "dataobj/EntityNames.h"
#include "platform/BusyPointer.h"
#include "ui/alert/AlertBox.h"
#include "ui/alert/DiscardQuestion.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/callout/CalloutNumericButton.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/MenuList.h"
#include "ui/lookup/TextInputEx.h"
#include "ui/utils/UIManager.h"

#include <QVBoxLayout>

namespace varelta {

namespace {

// Set on _responder just before a request and handed back with the answer, so onResult and onFault
// can tell an insert from an update or a delete.
const data::Value ADD_TOKEN("add");
const data::Value UPDATE_TOKEN("update");
const data::Value DELETE_TOKEN("delete");

// The captions of the fields the program's forms show, so they can be translated; any other field
// is captioned by its own name.
struct FieldCaption {
    const char* field;
    const char* caption;
};
// The context string has to match the one AdminUI::tr looks in, or the marked texts are extracted
// for translation but never found at run time.
constexpr FieldCaption CAPTIONS[] = {
    {"name", QT_TRANSLATE_NOOP("varelta::AdminUI", "Name")},
    {"description", QT_TRANSLATE_NOOP("varelta::AdminUI", "Description")},
};

// Takes the translated caption when the field is in CAPTIONS, otherwise capitalises the field's
// name: "decimals" becomes "Decimals". An empty name is returned as it is, since it has no first
// character to change.
QString captionOf(const std::string& fieldName) {
    for (const FieldCaption& known : CAPTIONS)
        if (fieldName == known.field)
            return AdminUI::tr(known.caption);
    QString caption = QString::fromStdString(fieldName);
    if (!caption.isEmpty())
        caption[0] = caption[0].toUpper();
    return caption;
}

} // namespace

AdminUI::AdminUI(QWidget* parent) : View(parent) {
    _butSave = new ButtonEx(UIManager::icon(UIManager::SAVE_ICON), QString());
    _butSave->setObjectName(QStringLiteral("butSave"));
    _butSave->setToolTip(tr("Save"));
    connect(_butSave, &ButtonEx::clicked, this, &AdminUI::save);
    _butCancel = new ButtonEx(UIManager::icon(UIManager::CLOSE_ICON), QString());
    _butCancel->setObjectName(QStringLiteral("butCancel"));
    _butCancel->setToolTip(tr("Cancel"));
    connect(_butCancel, &ButtonEx::clicked, this, [this] {
        setLastAction(CLOSE);
        close();
    });
    // As on every form: Cancel at the start, Save at the end.
    setNavigationContent({_butCancel});

    _cMenu = new CalloutMenuButton;
    _cMenu->setObjectName(QStringLiteral("cMenu"));
    _cMenu->setMenuItems({
        {{"id", SAVE}, {"name", tr("Save")}},
        {{"id", CLOSE}, {"name", tr("Close without saving")}},
        {{"id", DELETE}, {"name", tr("Delete")}},
    });
    connect(_cMenu, &CalloutMenuButton::closed, this, &AdminUI::onMenuClosed);
    setActionContent({_butSave, _cMenu});

    _vg = new VGroupUI(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_vg);

    _responder.result = [this](const data::Value& result, const data::Value& token) {
        onResult(result, token);
    };
    _responder.fault = [this](const data::Fault& fault, const data::Value& token) { onFault(fault, token); };
}

AdminUI::~AdminUI() {
    // The title bar borrows these; the form owns them.
    delete _butSave;
    delete _butCancel;
    delete _cMenu;
}

data::EntityPtr AdminUI::entity() const {
    return data().is(data::Value::Kind::Entity) ? data().asEntity() : nullptr;
}

bool AdminUI::isAdding() const {
    return context().is(data::Value::Kind::Text) && context().asText() == ADD.toStdString();
}

QWidget* AdminUI::editorFor(const std::string& property) const {
    for (const Editor& e : _editors)
        if (e.property == property)
            return e.editor;
    return nullptr;
}

AlertBox* AdminUI::alert() const {
    return _alert;
}

QList<ButtonEx*> AdminUI::childButtons() const {
    QList<ButtonEx*> out;
    for (const auto& b : _childButtons)
        out.append(b.first);
    return out;
}

// The record exists from the start, so a form popped before any action still returns its entity.
void AdminUI::onCreationComplete() {
    buildForm();
    updateReturnedValue();
}

void AdminUI::buildForm() {
    const data::EntityPtr target = entity();
    if (!target)
        return;
    const data::EntityClass& cls = target->getClass();
    _entityName = entityDisplayName(cls.TABLE_DESC.value_or(cls.TABLE_NAME));

    QWidget* firstEditor = nullptr;
    bool firstCaption = true;
    for (const data::FieldInfo& field : cls.FIELD_INFO) {
        // Such a field gets neither a caption nor an entry in _editors, so save leaves its value
        // in the entity alone.
        if (field.references)
            continue;
        const QString caption = captionOf(field.fieldName);
        _vg->addChild(new LabelUI(tr("%1:", "a field's caption").arg(caption)));
        QWidget* editor = nullptr;
        if (field.dataType == "TEXT") {
            auto* input = new TextInputEx;
            input->setObjectName(QString::fromStdString(field.property));
            input->setAccessibleName(caption);
            input->setText(QString::fromStdString(target->get(field.property).toString()));
            // The keyboard's Enter (Done on a phone) saves, as the save button does.
            connect(input, &QLineEdit::returnPressed, this, &AdminUI::save);
            _vg->addChild(input, VGroupUI::Width::Full);
            editor = input;
        } else if (field.dataType == "INTEGER" && field.property == DECIMALS_FIELD) {
            auto* spinner = new CalloutNumericButton;
            spinner->setObjectName(QString::fromStdString(field.property));
            spinner->setMinimum(0);
            spinner->setMaximum(3);
            spinner->setValue(target->get(field.property));
            _vg->addChild(spinner, VGroupUI::Width::Half);
            editor = spinner;
        }
        // Only the first captioned field can take the focus: if it has no editor, firstEditor
        // stays null and no later field is tried.
        if (firstCaption)
            firstEditor = editor;
        firstCaption = false;
        if (editor)
            _editors.push_back({field.property, editor, caption, field.notNull});
    }

    setTitle((isAdding() ? tr("New %1") : tr("Edit %1")).arg(_entityName));
    if (isAdding())
        _cMenu->menu()->disableMenuItem(DELETE);
    else
        addChildButtons();
    if (qobject_cast<TextInputEx*>(firstEditor))
        firstEditor->setFocus(Qt::OtherFocusReason);
}

void AdminUI::addChildButtons() {
    for (int i = 0; i < _childViews.size(); ++i) {
        const ChildView& child = _childViews[i];
        _vg->addChild(new LabelUI(tr("%1:", "a field's caption").arg(child.label)));
        auto* button = new ButtonEx(tr("View %1").arg(child.label));
        _vg->addChild(button);
        _childButtons.append({button, i});
        // The index is captured, not the ChildView, because setChildViews can replace the list
        // after the buttons exist; a click whose index is past the new end does nothing.
        connect(button, &ButtonEx::clicked, this, [this, i] {
            if (!navigator() || i >= _childViews.size())
                return;
            const ChildView& c = _childViews[i];
            auto banner = data::Record::make({{"label", c.label.toStdString()},
                                              {"parentLabel", _entityName.toStdString()},
                                              {"parentDescField", _entityDescField.toStdString()}});
            navigator()->pushView(c.viewClass, data(), data::Value(banner));
        });
    }
}

bool AdminUI::hasChanges() const {
    const data::EntityPtr target = entity();
    if (!target)
        return false;
    for (const Editor& e : _editors) {
        if (auto* input = qobject_cast<TextInputEx*>(e.editor)) {
            if (input->text().trimmed().toStdString() != target->get(e.property).toString())
                return true;
        } else if (auto* spinner = qobject_cast<CalloutSpinnerButton*>(e.editor)) {
            if (spinner->value().toString() != target->get(e.property).toString())
                return true;
        }
    }
    return false;
}

void AdminUI::onBackKey(BackKeyEvent& event) {
    if (!hasChanges())
        return;
    event.suppressDefault();
    _alert = askToDiscard(this, [this] {
        setLastAction(CLOSE);
        close();
    });
}

void AdminUI::save() {
    setLastAction(SAVE);
    const data::EntityPtr target = entity();
    if (!target)
        return;
    // Every input is checked before anything is written into the entity.
    std::vector<data::Value> values;
    for (const Editor& e : _editors) {
        data::Value v;
        if (auto* input = qobject_cast<TextInputEx*>(e.editor))
            v = input->text().trimmed().toStdString(); // a phone keyboard leaves a space after a word
        else if (auto* spinner = qobject_cast<CalloutSpinnerButton*>(e.editor))
            v = spinner->value();
        if (e.notNull && v.toString().empty()) {
            showMessage(tr("Enter a value for %1").arg(e.caption), tr("Missing entry"));
            return;
        }
        values.push_back(std::move(v));
    }
    for (std::size_t i = 0; i < _editors.size(); ++i)
        if (!values[i].isNone())
            target->set(_editors[i].property, values[i]);

    _responder.token = isAdding() ? ADD_TOKEN : UPDATE_TOKEN;
    if (isAdding())
        ADM::DMan().insert(target, &_responder);
    else
        ADM::DMan().update(target, &_responder);
}

void AdminUI::deleteEntity() {
    if (isAdding())
        return;
    setLastAction(DELETE);
    BusyPointer::show();
    _alert = AlertBox::Question(this, tr("Are you sure you want to Delete?"),
                                tr("Delete %1").arg(_entityName));
    // The answer is read from this box and not from _alert, which showMessage may have pointed at
    // another box by then; the QPointer turns null if the box is destroyed first.
    QPointer<AlertBox> box = _alert;
    connect(_alert, &AlertBox::closed, this, [this, box] {
        if (!box || box->Result() != AlertBox::YES || !entity())
            return;
        _responder.token = DELETE_TOKEN;
        ADM::DMan().remove(entity(), &_responder);
    });
}

void AdminUI::onMenuClosed() {
    const MenuItemPtr chosen = _cMenu->selectedItem();
    if (!chosen)
        return;
    const QString id = chosen->id();
    if (id == SAVE) {
        save();
    } else if (id == DELETE) {
        deleteEntity();
    } else {
        setLastAction(id);
        close();
    }
}

// An update or a delete needs only a result that is not None to close the form; an insert must
// also return an entity.
void AdminUI::onResult(const data::Value& result, const data::Value& token) {
    if (result.isNone())
        return;
    if (token == ADD_TOKEN) {
        if (!result.is(data::Value::Kind::Entity) || !result.asEntity())
            return;
        // The inserted entity replaces the form's data before close() builds the record, so the
        // caller receives the one DMan returned.
        setData(result);
    }
    close();
}

void AdminUI::onFault(const data::Fault& fault, const data::Value& token) {
    QString title = tr("Update Failed");
    if (token == ADD_TOKEN)
        title = tr("Failed to Create");
    else if (token == DELETE_TOKEN)
        title = tr("Delete Failed");
    QString text = QString::fromStdString(fault.details());
    // Names the column when a unique rule refused a save: for a column called name the text is
    // "name has already been used." When no column is known, the fault's own details stay.
    if (fault.errorId() == data::DbError::COLUMN_NOT_UNIQUE && _lastAction != DELETE) {
        if (const auto column = fault.dbError()->uniqueColumn())
            text = QString::fromStdString(*column) + QStringLiteral(" has already been used.");
    }
    showMessage(text, title);
}

void AdminUI::showMessage(const QString& text, const QString& title) {
    _alert = AlertBox::Show(this, text, title);
}

void AdminUI::setLastAction(const QString& action) {
    _lastAction = action;
    updateReturnedValue();
}

// Until an action has been set, action is a None value; entity is whatever data() holds at this
// moment, so a later setData needs another call.
void AdminUI::updateReturnedValue() {
    data::Value action = _lastAction.isEmpty() ? data::Value() : data::Value(_lastAction.toStdString());
    setReturnedValue(data::Value(data::Record::make({{"entity", data()}, {"action", std::move(action)}})));
}

// The record is refreshed before the pop, because the pop is what hands it over. Without a
// navigator only the record is updated.
void AdminUI::close() {
    updateReturnedValue();
    if (navigator())
        navigator()->pop();
}

} // namespace varelta
