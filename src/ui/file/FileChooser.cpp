#include "ui/file/FileChooser.h"

#include "ui/utils/UIManager.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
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
    _dialog->setFileMode(purpose == Purpose::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    _dialog->setViewMode(QFileDialog::List);
    // The patterns stay out of the translated texts: a translation must not change them.
    _dialog->setNameFilters(
        {tr("Library backups") + QStringLiteral(" (*.db)"), tr("All files") + QStringLiteral(" (*)")});
    if (!name.isEmpty())
        _dialog->selectFile(name);
    fitForTouch();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_dialog);
    setGeometry(window->rect());
    window->installEventFilter(this);

    connect(_dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        emit chosen(QDir::cleanPath(path));
        deleteLater();
    });
    connect(_dialog, &QFileDialog::rejected, this, [this] {
        emit cancelled();
        deleteLater();
    });
}

void FileChooser::fitForTouch() {
    // The desktop dialog's parts, arranged for a phone: no side bar or view switches taking width,
    // rows a finger can hit, and each caption above its field, so a narrow screen cuts no name.
    for (const char* name : {"sidebar", "listModeButton", "detailModeButton", "backButton", "forwardButton"})
        if (auto* part = _dialog->findChild<QWidget*>(QLatin1String(name)))
            part->hide();
    // The folder shows its own icon: its caption's width goes to the folder's name instead.
    auto* lookInLabel = _dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"));
    auto* lookIn = _dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    if (lookInLabel && lookIn) {
        lookIn->setAccessibleName(lookInLabel->text().remove(QLatin1Char('&')).remove(QLatin1Char(':')));
        lookInLabel->hide();
        lookIn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        lookIn->setMinimumHeight(UIManager::dp(UIManager::TOUCH_SIZE));
    }
    const int touch = UIManager::dp(UIManager::TOUCH_SIZE);
    if (auto* list = _dialog->findChild<QListView*>(QStringLiteral("listView"))) {
        list->setWrapping(false);
        list->setFlow(QListView::TopToBottom);
        list->setIconSize(QSize(UIManager::dp(28), UIManager::dp(28)));
        list->setStyleSheet(QStringLiteral("QListView::item { min-height: %1px; }").arg(touch));
    }
    for (QAbstractButton* button : _dialog->findChildren<QAbstractButton*>())
        button->setMinimumHeight(touch);
    auto* grid = qobject_cast<QGridLayout*>(_dialog->layout());
    auto* nameLabel = _dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    auto* nameEdit = _dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* typeLabel = _dialog->findChild<QLabel*>(QStringLiteral("fileTypeLabel"));
    auto* typeCombo = _dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* buttons = _dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!grid || !nameLabel || !nameEdit || !typeLabel || !typeCombo || !buttons)
        return;
    for (QWidget* w :
         {static_cast<QWidget*>(nameLabel), static_cast<QWidget*>(nameEdit), static_cast<QWidget*>(typeLabel),
          static_cast<QWidget*>(typeCombo), static_cast<QWidget*>(buttons)})
        grid->removeWidget(w);
    const int below = grid->rowCount();
    const int columns = std::max(1, grid->columnCount());
    // The folder's row over the whole width, now that its caption is hidden.
    if (QLayoutItem* top = grid->itemAtPosition(0, 1); top && top->layout() && lookInLabel) {
        QLayout* row = top->layout();
        grid->removeItem(top);
        grid->removeWidget(lookInLabel);
        grid->addLayout(row, 0, 0, 1, columns);
    }
    grid->addWidget(nameLabel, below, 0, 1, columns);
    grid->addWidget(nameEdit, below + 1, 0, 1, columns);
    grid->addWidget(typeLabel, below + 2, 0, 1, columns);
    grid->addWidget(typeCombo, below + 3, 0, 1, columns);
    buttons->setOrientation(Qt::Horizontal);
    grid->addWidget(buttons, below + 4, 0, 1, columns);
    nameEdit->setMinimumHeight(touch);
    typeCombo->setMinimumHeight(touch);
}

bool FileChooser::eventFilter(QObject* watched, QEvent* event) {
    // Covers the whole window, also after it turned or was resized.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace varelta
