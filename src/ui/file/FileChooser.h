#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QFileDialog;

namespace varelta {

// Chooses a file to write or to read, inside the owner's window: the toolkit's own file dialog in
// its widget form, laid over the whole window like the other pop-ups, so it works the same on a
// desktop, on a touch screen and offscreen (no separate system window). Deletes itself once closed.
class FileChooser : public QWidget {
    Q_OBJECT
public:
    enum class Purpose { Save, Open };

    // Opens the chooser over `owner`'s window in `folder`; with Save, `name` is proposed and an
    // existing file is replaced only after a question.
    static FileChooser* open(QWidget* owner, Purpose purpose, const QString& title, const QString& folder,
                             const QString& name = {});

    QFileDialog* dialog() const { return _dialog; }

signals:
    // The chosen file's full path.
    void chosen(const QString& path);
    void cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FileChooser(QWidget* window, Purpose purpose, const QString& title, const QString& folder, const QString& name);
    void fitForTouch();

    QFileDialog* _dialog;
};

} // namespace varelta
