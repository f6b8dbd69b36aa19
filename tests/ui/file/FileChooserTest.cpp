#include "ui/file/FileChooser.h"

#include "ui/utils/UIManager.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace varelta;

namespace {

// Every visible widget of the chooser lies inside the window.
QStringList outside(QWidget* window, QWidget* chooser) {
    QStringList names;
    for (QWidget* w : chooser->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow())
            continue;
        const QRect at(w->mapTo(window, QPoint()), w->size());
        if (!window->rect().contains(at))
            names << w->objectName() + "/" + w->metaObject()->className();
    }
    return names;
}

TEST(FileChooserTest, FitsAPhoneWithRowsAFingerCanHitAndTheWholeProposedName) {
    QTemporaryDir folder;
    for (const char* file : {"one.db", "two.db"}) {
        QFile f(folder.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString name = "Varelta library 2027-01-03.db";
    for (const QSize size : {QSize(360, 640), QSize(480, 800), QSize(800, 480)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        QWidget window;
        window.resize(size);
        window.show();
        FileChooser* chooser =
            FileChooser::open(&window, FileChooser::Purpose::Save, "Back up library", folder.path(), name);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return chooser->dialog()
                           ->findChild<QListView*>("listView")
                           ->model()
                           ->rowCount(chooser->dialog()->findChild<QListView*>("listView")->rootIndex()) >= 2;
            },
            3000));
        QCoreApplication::processEvents();
        EXPECT_LE(chooser->minimumSizeHint().width(), size.width());
        EXPECT_TRUE(outside(&window, chooser).isEmpty())
            << outside(&window, chooser).join(", ").toStdString();
        auto* list = chooser->dialog()->findChild<QListView*>("listView");
        const QModelIndex first = list->model()->index(0, 0, list->rootIndex());
        EXPECT_GE(list->visualRect(first).height(), UIManager::dp(UIManager::TOUCH_SIZE)) << "a finger's row";
        auto* edit = chooser->dialog()->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), name);
        EXPECT_GE(edit->width() - 2 * UIManager::dp(8), edit->fontMetrics().horizontalAdvance(name))
            << "the proposed name is seen whole";
        auto* buttons = chooser->dialog()->findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(buttons, nullptr);
        for (QAbstractButton* b : buttons->buttons())
            EXPECT_GE(b->height(), UIManager::dp(UIManager::TOUCH_SIZE)) << b->text().toStdString();
        chooser->dialog()->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
