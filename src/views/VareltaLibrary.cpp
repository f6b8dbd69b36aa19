// The shell's backup and restore of the library: choosing the file, the work off the screen's
// thread under a busy box, and the boxes that tell how it went.
#include "views/Varelta.h"

#include "components/BusyBox.h"
#include "dataobj/ADM.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "ui/alert/AlertBox.h"
#include "ui/file/FileChooser.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QThread>

#include <memory>

namespace varelta {

AlertBox* Varelta::libraryBox() const {
    return _libraryBox;
}

FileChooser* Varelta::chooseBackup() {
    if (_libraryTask)
        return nullptr;
    // The extension is no part of the translated name, which a translation could change or repeat.
    const QString name =
        tr("Varelta library %1").arg(QDate::currentDate().toString(Qt::ISODate)) + QStringLiteral(".db");
    FileChooser* chooser = FileChooser::open(this, FileChooser::Purpose::Save, tr("Back up library"),
                                             FileSystem::documentsFolder(), name);
    chooser->dialog()->setDefaultSuffix(QStringLiteral("db"));
    connect(chooser, &FileChooser::chosen, this, &Varelta::backUpTo);
    return chooser;
}

void Varelta::backUpTo(const QString& path) {
    ADM& adm = ADM::instance();
    // The work runs on the task's thread, so it holds its own copy of the path and leaves the
    // window alone. It reports through its returned text: empty means success, and anything else
    // is the message to show.
    runLibraryTask(tr("Backing up…"), [&adm, path] { return adm.backUpLibrary(path); },
                   [this, path](const QString& error) {
                       const QString text =
                           error.isEmpty() ? tr("The library was backed up to\r%1").arg(QDir::toNativeSeparators(path))
                                           : error;
                       _libraryBox = AlertBox::Show(this, text, tr("Back up library"));
                   });
}

FileChooser* Varelta::chooseRestore() {
    if (_libraryTask)
        return nullptr;
    FileChooser* chooser = FileChooser::open(this, FileChooser::Purpose::Open, tr("Restore library"),
                                             FileSystem::documentsFolder());
    connect(chooser, &FileChooser::chosen, this, &Varelta::restoreFrom);
    return chooser;
}

// Stages the file on the task's thread first and asks the user only once that has worked. From
// then on askRestore has to either confirm or cancel what was staged.
void Varelta::restoreFrom(const QString& path) {
    ADM& adm = ADM::instance();
    runLibraryTask(tr("Checking the backup…"), [&adm, path] { return adm.stageRestore(path); },
                   [this, path](const QString& error) {
                       if (!error.isEmpty())
                           _libraryBox = AlertBox::Show(this, error, tr("Restore library"));
                       else
                           askRestore(path);
                   });
}

void Varelta::askRestore(const QString& path) {
    AlertBox* box =
        AlertBox::Question(this,
                           tr("Restore the library from\r%1?\r\rIts playlists, settings, positions and "
                              "recordings take the place of "
                              "the ones here. The program then starts again with the restored library.")
                               .arg(QDir::toNativeSeparators(path)),
                           tr("Restore library"));
    _libraryBox = box;
    connect(box, &AlertBox::closed, this, [this, box, path] {
        ADM& adm = ADM::instance();
        if (box->Result() != AlertBox::YES) {
            adm.cancelRestore();
            return;
        }
        if (!adm.confirmRestore(path)) {
            _libraryBox = AlertBox::Show(
                this, tr("The restore could not be prepared.\r\rThe library here is left unchanged."),
                tr("Restore library"));
            return;
        }
        _quitting = true;
        Device::restart();
    });
}

void Varelta::showRestored(const QString& source) {
    const QString what = tr("Its playlists, settings, positions and recordings are the ones here now.");
    const QString text = source.isEmpty() ? tr("The library was restored from a backup.\r\r%1").arg(what)
                                          : tr("The library was restored from\r%1\r\r%2").arg(source, what);
    _libraryBox = AlertBox::Show(this, text, tr("Restore library"));
}

void Varelta::runLibraryTask(const QString& label, std::function<QString()> work,
                             std::function<void(const QString&)> done) {
    // One task at a time: a second call is dropped, and neither its work nor its done callback
    // runs.
    if (_libraryTask)
        return;
    if (!_busyBox)
        _busyBox = new BusyBox(this);
    _busyBox->setLabel(label);
    _busyBox->show();
    _busyBox->raise();
    // Shared by both lambdas: the thread writes it and the finished handler reads it after the
    // work has returned, so it needs no lock.
    auto result = std::make_shared<QString>();
    _libraryTask = QThread::create([work = std::move(work), result] { *result = work(); });
    _libraryTask->setObjectName(QStringLiteral("library task"));
    // Connected before start, so that even very short work is noticed. With the window as context
    // the handler runs on the window's thread, where boxes may be opened.
    connect(_libraryTask, &QThread::finished, this, [this, result, done = std::move(done)] {
        _libraryTask->deleteLater();
        // Cleared before done runs, so that done may start another task. The signal comes last,
        // when libraryBox() already gives the box that done opened.
        _libraryTask = nullptr;
        _busyBox->hide();
        done(*result);
        emit libraryTaskDone();
    });
    _libraryTask->start();
}

} // namespace varelta
