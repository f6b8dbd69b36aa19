#include "views/Varelta.h"

#include "components/BusyBox.h"
#include "dataobj/ADM.h"
#include "listening/Downloader.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "platform/Device.h"
#include "platform/Translations.h"
#include "platform/audio/AudioFixtures.h"
#include "platform/audio/ManualClock.h"
#include "support/LibraryDump.h"
#include "support/RecordingHost.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/MenuItem.h"
#include "ui/components/MenuList.h"
#include "ui/file/FileChooser.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace varelta;
using namespace varelta::testing;

namespace {

// The window over a library of its own: a played recording, a playlist, settings, positions.
class LibraryBackupViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Device::setQuitHandler([this] { ++quits; });
        played = TempCatalogue::item("S", 1, "S-1-1", "Played", false);
        auto detail = std::make_shared<EmpDetail>();
        detail->setEtId(played->uid());
        detail->setPosition(1500);
        TempCatalogue::insert(detail);
        storeRecording(played, repeatedFrames(cbrSample("S-1-1"), 2489));
        auto list = TempCatalogue::playlist("Journey", "for the road");
        TempCatalogue::entry(list, played, 1);
        ADM::instance().setParamValue(ADM::CONTINUOUS_PLAY, "TRUE");
        window.resize(480, 800);
        window.show();
    }
    void TearDown() override { Device::resetForTests(); }
    QString working() const { return ADM::instance().databasePath(); }
    AlertBox* waitForBox() {
        QSignalSpy done(&window, &Varelta::libraryTaskDone);
        EXPECT_TRUE(done.wait(20000)) << "the backup or check never ended";
        return window.libraryBox();
    }
    // Applies a confirmed restore as the next start does.
    void startAgain() {
        const ADM::Setup setup{.shippedFile = folder.filePath("none.db"), .workingFile = working()};
        ADM::releaseInstance();
        ASSERT_TRUE(ADM::instance(setup).startupError().isEmpty());
    }

    // Member order matters: the catalogue is open before the window is built and closes after the
    // window has gone.
    TempCatalogue catalogue;
    QTemporaryDir folder;
    ManualClock clock;
    Varelta window;
    std::shared_ptr<EmpThree> played;
    int quits = 0;
};

} // namespace

TEST_F(LibraryBackupViewTest, TheOptionsMenuEntriesOpenAChooserOverTheWindow) {
    struct Case {
        QString id;
        QFileDialog::AcceptMode mode;
        const char* title;
    } const cases[] = {{Varelta::MENU_BACKUP, QFileDialog::AcceptSave, "Back up library"},
                       {Varelta::MENU_RESTORE, QFileDialog::AcceptOpen, "Restore library"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QTest::mouseClick(window.cMenu(), Qt::LeftButton);
        MenuList* menu = window.cMenu()->menu();
        ASSERT_TRUE(window.cMenu()->isOpen());
        // The entry is looked up by id, so its place in the menu may change; -1 remains if it is
        // missing.
        int row = -1;
        for (int i = 0; i < menu->count(); ++i)
            if (menu->itemAt(i)->id() == c.id)
                row = i;
        ASSERT_GE(row, 0);
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->visualRect(menu->model()->index(row, 0)).center());
        auto* chooser = window.findChild<FileChooser*>();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->dialog()->acceptMode(), c.mode);
        EXPECT_EQ(chooser->dialog()->windowTitle(), c.title);
        EXPECT_TRUE(chooser->dialog()->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(chooser->isVisible());
        EXPECT_EQ(chooser->geometry(), window.rect()) << "over the whole window";
        chooser->dialog()->reject();
        // Closing schedules the chooser for deletion, and this delivers it before the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.findChild<FileChooser*>(), nullptr) << "gone once closed";
        EXPECT_FALSE(window.libraryTaskRunning());
    }
}

TEST_F(LibraryBackupViewTest, TheBackupNameAndFilterCarryTheExtensionOnceInEveryLanguage) {
    for (const char* language : {"en", Translations::PSEUDO_LANGUAGE}) {
        SCOPED_TRACE(language);
        Translations::install({QString::fromLatin1(language)});
        FileChooser* chooser = window.chooseBackup();
        ASSERT_NE(chooser, nullptr);
        auto* edit = chooser->dialog()->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        const QString date = QDate::currentDate().toString(Qt::ISODate);
        EXPECT_TRUE(edit->text().endsWith(date + ".db")) << edit->text().toStdString();
        const QStringList filters = chooser->dialog()->nameFilters();
        ASSERT_EQ(filters.size(), 2);
        EXPECT_TRUE(filters[0].endsWith(" (*.db)")) << filters[0].toStdString();
        EXPECT_TRUE(filters[1].endsWith(" (*)")) << filters[1].toStdString();
        chooser->dialog()->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Translations::remove();
}

TEST_F(LibraryBackupViewTest, ABackupTakenWhileARecordingPlaysAndADownloadRunsRestoresToTheSameLibrary) {
    // The download: a recording of several pieces over a slow link, so it runs through the backup.
    auto server = startRecordingServer(6'000'000);
    // Slow enough for the copy to be taken part-way through, which the size comparisons further
    // down depend on.
    server->setFaults({.bytesPerSecond = 3'000'000});
    auto fetched = TempCatalogue::item("S", 2, "S-2-1");
    Downloader downloader(server->urlFor(QStringLiteral("S-2-1")), server->address());
    downloader.setItem(fetched);
    bool complete = false;
    QStringList failures;
    QObject::connect(&downloader, &Downloader::downloadComplete, [&] { complete = true; });
    QObject::connect(&downloader, &Downloader::downloadFailed, [&](const QString& text) { failures << text; });
    // An interrupted download is started again and does not count as a failure.
    QObject::connect(&downloader, &Downloader::downloadInterrupted, [&] { downloader.load(); });
    downloader.load();
    // At least one stored piece is needed first, or the copy might hold none of this recording.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ADM::instance().recordingState(fetched->uid()).stored > 0; }, 10000));

    // The recording plays on a clock that moves on by itself meanwhile.
    ListeningSession session;
    session.open(data::Value(data::EntityPtr(played)));
    ASSERT_TRUE(session.isReady());
    session.play();
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { clock.advance(40); });
    // Each 5 ms of real time moves the clock by 40 ms, about eight times normal speed, so the 65
    // seconds of recording last roughly eight. The ticks need the event loop, which runs while the
    // test waits.
    ticks.start(5);
    const double positionBefore = session.playback()->position();

    // Taken before the copy starts, as the reference for tables that should not change meanwhile.
    const std::vector<std::string> atStart = dumpLibrary(working().toStdString());
    const QString backup = folder.filePath("library.db");
    window.backUpTo(backup);
    EXPECT_TRUE(window.libraryTaskRunning());
    EXPECT_TRUE(window.busyBox()->isVisible()) << "a busy box while it copies";
    AlertBox* box = waitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith("The library was backed up to")) << box->text().toStdString();
    EXPECT_FALSE(window.busyBox()->isVisible());
    EXPECT_GT(session.playback()->position(), positionBefore) << "the recording played on";
    EXPECT_TRUE(session.isReady());

    // The download goes on to the end, unharmed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return complete || !failures.isEmpty(); }, 20000));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(' ').toStdString();
    ticks.stop();
    session.close();

    // The copy is one moment of the library: what the download had stored then, whole pieces in
    // order, and everything else as it was.
    const std::vector<std::string> copy = dumpLibrary(backup.toStdString());
    for (const char* table : {"playHead", "playItem", "sysParam"})
        EXPECT_TRUE(dumpTable(copy, table) == dumpTable(atStart, table)) << table;
    {
        // The block closes this second connection before the file is used for the restore.
        SQLite::Database db(backup.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement pieces(db, "SELECT offset, bytes FROM recordingPiece WHERE et_id = ? ORDER BY offset");
        pieces.bind(1, fetched->uid());
        QByteArray stored;
        while (pieces.executeStep()) {
            // Each offset must equal the bytes collected so far, so a gap, an overlap or a missing
            // first piece fails. After a first piece of 1,000 bytes the next has to begin at
            // 1,000.
            EXPECT_EQ(pieces.getColumn(0).getInt64(), stored.size());
            stored.append(static_cast<const char*>(pieces.getColumn(1).getBlob()), pieces.getColumn(1).getBytes());
        }
        const QByteArray served = server->library().find("S-2-1")->bytes();
        EXPECT_TRUE(served.startsWith(stored)) << "only served bytes, in order";
        EXPECT_GT(stored.size(), 0);
        EXPECT_LT(stored.size(), served.size()) << "taken while the download ran";
        EXPECT_EQ(storedRecording(played->uid()), repeatedFrames(cbrSample("S-1-1"), 2489)) << "the played one whole";
    }

    // Restored, the library is the copy, row by row and byte by byte.
    ASSERT_EQ(ADM::instance().stageRestore(backup), QString());
    ASSERT_TRUE(ADM::instance().confirmRestore());
    // The downloader lets go before the ADM instance it stores into is released.
    downloader.unload();
    startAgain();
    const std::vector<std::string> restored = dumpLibrary(working().toStdString());
    EXPECT_EQ(restored.size(), copy.size());
    EXPECT_TRUE(restored == copy);
}

TEST_F(LibraryBackupViewTest, TheChosenFileIsCheckedAndARefusalSaysWhyAndChangesNothing) {
    const QString notes = folder.filePath("notes.db");
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Fourteen bytes a hundred times, 1,400 in all. The name ends in .db but the content is
        // plain text, so it takes a look inside to refuse it.
        file.write(QByteArray("not a library\n").repeated(100));
    }
    const QByteArray before = [&] {
        QFile file(working());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    FileChooser* chooser = window.chooseRestore();
    ASSERT_NE(chooser, nullptr);
    chooser->dialog()->selectFile(notes);
    // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
    // possible, and as the method is virtual the file dialog's version still runs.
    static_cast<QDialog*>(chooser->dialog())->accept();
    AlertBox* box = waitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), "Restore library");
    EXPECT_TRUE(box->text().contains("is not a library backup")) << box->text().toStdString();
    QFile file(working());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == before);
    EXPECT_EQ(quits, 0);
}

TEST_F(LibraryBackupViewTest, AFittingFileIsRestoredOnlyAfterYesAndThenTheProgramEnds) {
    const QString backup = folder.filePath("library.db");
    window.backUpTo(backup);
    ASSERT_NE(waitForBox(), nullptr);
    window.libraryBox()->closeWindow();
    const std::string pending = working().toStdString() + ".restore";

    struct Case {
        const char* name;
        int answer;
        bool restores;
    } const cases[] = {{"No", AlertBox::NO, false}, {"Yes", AlertBox::YES, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.restoreFrom(backup);
        AlertBox* question = waitForBox();
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(question->text().startsWith("Restore the library from")) << question->text().toStdString();
        EXPECT_EQ(quits, 0) << "nothing before the answer";
        question->button(c.answer)->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(QFile::exists(QString::fromStdString(pending)), c.restores);
        EXPECT_EQ(quits, c.restores ? 1 : 0);
        EXPECT_EQ(Device::restartRequested(), c.restores) << "it starts again by itself";
        EXPECT_FALSE(QFile::exists(QString::fromStdString(pending + ".partial"))) << "no copy left over";
    }
}

TEST_F(LibraryBackupViewTest, TheQuestionSaysTheProgramStartsAgainAndTheNextStartNamesTheFile) {
    const QString backup = folder.filePath("library.db");
    window.backUpTo(backup);
    ASSERT_NE(waitForBox(), nullptr);
    window.libraryBox()->closeWindow();
    window.restoreFrom(backup);
    AlertBox* question = waitForBox();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->text().contains("starts again")) << question->text().toStdString();
    question->button(AlertBox::YES)->click();
    QCoreApplication::processEvents();

    startAgain();
    ASSERT_TRUE(ADM::instance().restoredFrom().has_value());
    EXPECT_EQ(*ADM::instance().restoredFrom(), QDir::toNativeSeparators(backup));
    Varelta next;
    next.resize(480, 800);
    next.show();
    next.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return next.libraryBox() != nullptr; }, 2000)) << "said at the start";
    EXPECT_EQ(next.libraryBox()->title(), "Restore library");
    EXPECT_TRUE(next.libraryBox()->text().startsWith("The library was restored from\r" +
                                                     QDir::toNativeSeparators(backup)))
        << next.libraryBox()->text().toStdString();

    // Said once: the start after that restores nothing and names nothing.
    next.libraryBox()->closeWindow();
    startAgain();
    EXPECT_FALSE(ADM::instance().restoredFrom().has_value());
    EXPECT_FALSE(QFile::exists(ADM::restoreSourceNote(working())));
}
