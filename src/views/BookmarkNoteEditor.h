#pragma once

#include "ui/components/PopUp.h"

class QLabel;
class QPlainTextEdit;

namespace varelta {

class ButtonEx;

// The pop-up in which a bookmark's note is typed or changed: the place it belongs to, the text
// (several lines), Save and Cancel. saved() carries the text; a dismissal keeps the old note.
class BookmarkNoteEditor : public PopUp {
    Q_OBJECT
public:
    BookmarkNoteEditor(QWidget* owner, const QString& place, const QString& note);

    QPlainTextEdit* edit() const { return _edit; }
    ButtonEx* butSave() const { return _butSave; }
    ButtonEx* butCancel() const { return _butCancel; }

signals:
    void saved(const QString& note);

protected:
    QSize panelSize(const QSize& layer) const override;

private:
    QPlainTextEdit* _edit;
    ButtonEx* _butSave;
    ButtonEx* _butCancel;
};

} // namespace varelta
