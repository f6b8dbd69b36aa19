/*
 * Wraps the toolkit's file dialog in a widget that covers a window, and turns the dialog's outcome
 * into either chosen or cancelled before deleting itself. The static open is the way in, because
 * the constructor is private. It returns at once, so the caller connects to the signals on the
 * returned pointer.
 */
#include "ui/file/FileChooser.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QVBoxLayout>

namespace varelta {

FileChooser* FileChooser::open(QWidget* owner, Purpose purpose, const QString& title, const QString& folder,
                               const QString& name) {
    // The owner must not be null. Its window becomes the parent, so closing that window for good
    // also destroys the chooser.
    auto* chooser = new FileChooser(owner->window(), purpose, title, folder, name);
    chooser->show();
    chooser->raise();
    chooser->_dialog->setFocus();
    return chooser;
}

FileChooser::FileChooser(QWidget* window, Purpose purpose, const QString& title, const QString& folder,
                         const QString& name)
    : QWidget(window), _dialog(new QFileDialog(this, title, folder)) {
    setObjectName(QStringLiteral("fileChooser"));
    setAutoFillBackground(true);
    // A child widget, not a window of its own; and the toolkit's dialog, never the system's.
    _dialog->setWindowFlags(Qt::Widget);
    _dialog->setOption(QFileDialog::DontUseNativeDialog);
    _dialog->setAcceptMode(purpose == Purpose::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet; opening accepts only a file that does.
    _dialog->setFileMode(purpose == Purpose::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    _dialog->setViewMode(QFileDialog::List);
    _dialog->setNameFilters({tr("Library backups (*.db)"), tr("All files (*)")});
    if (!name.isEmpty())
        _dialog->selectFile(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_dialog);
    setGeometry(window->rect());
    // A child is not resized along with its parent unless a layout does it, so the parent's resize
    // events are watched.
    window->installEventFilter(this);

    connect(_dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        // The signal goes out while the chooser is still whole. deleteLater waits for the event
        // loop, so the dialog is not destroyed inside its own signal.
        emit chosen(QDir::cleanPath(path));
        deleteLater();
    });
    connect(_dialog, &QFileDialog::rejected, this, [this] {
        emit cancelled();
        deleteLater();
    });
}

bool FileChooser::eventFilter(QObject* watched, QEvent* event) {
    // Covers the whole window, also after it turned or was resized.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace varelta
