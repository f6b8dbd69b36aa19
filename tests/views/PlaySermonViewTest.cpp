#include "views/PlaySermonView.h"
#include "support/StoredRecordings.h"

#include "support/RecordingHost.h"
#include "components/BusyBox.h"
#include "components/MediaButton.h"
#include "components/ProgressBar.h"
#include "components/VolumeControlVert.h"
#include "dataobj/ADM.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/Runtime.h"
#include "platform/TextFit.h"
#include "platform/ViewNavigator.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/ManualClockOutput.h"
#include "platform/audio/SoundChannel.h"
#include "support/TempCatalogue.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/MenuList.h"
#include "ui/utils/UIManager.h"
#include "listening/DownloadQueue.h"
#include "listening/Downloader.h"
#include "views/PlayBar.h"
#include "views/SermonsView.h"
#include "views/VareltaHomeView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace varelta;
using data::Value;

namespace {

// Climbs two folders from the path the compiler recorded for this source. The catalogue, the
// samples and the speech fixture are all found this way, so moving the source to another depth
// breaks them.
QString repoPath(const QString& relative) {
    // This file lies in tests/views/.
    return QDir(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../..")).filePath(relative);
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a caller that
// needs the content has to check for emptiness itself.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A recording of about `bytes` bytes (48 kbps: 6 000 bytes a second), made from a catalogue sample.
QByteArray recording(qint64 bytes) {
    // Kept for the whole process and keyed by the size asked for: the library is built once for
    // each distinct size, and later calls return a copy that shares the same bytes.
    static std::map<qint64, QByteArray> made;
    auto it = made.find(bytes);
    if (it == made.end()) {
        // The library is a temporary of this block, so the bytes are copied into the map before it
        // goes. The result of find() is used unchecked, so the catalogue must hold S-1-1.
        const auto library = recordings::RecordingLibrary::fromCatalogue(
            repoPath("src/dataobj/catalogue.csv"), repoPath("src/dataobj/samples"), bytes);
        it = made.emplace(bytes, library.find("S-1-1")->bytes()).first;
    }
    return it->second;
}
// About 8 and about 70 seconds.
QByteArray shortRecording() {
    return recording(50000);
}
// At 6 000 bytes a second this lasts 70 s, which leaves room for the case that starts at 5 s and
// plays on for 37 s without reaching the end.
QByteArray longRecording() {
    return recording(420000);
}

// The fixtures' rows go in as a screen would write them.
const auto insert = varelta::testing::TempCatalogue::insert;

// A new database in a folder of its own, holding exactly the items and playlist entries a case adds,
// whose recordings (and reachability probe) come from a loopback host.
struct Catalogue {
    QTemporaryDir dir;
    std::shared_ptr<PlayHead> playlist;

    explicit Catalogue(const QString& downloadHost) {
        // An instance left from earlier would belong to another folder, so it is let go before the
        // one for this folder is asked for.
        ADM::releaseInstance();
        ADM::Setup setup;
        // Nothing in the new folder has this name, so no shipped items get in among the rows a
        // case adds.
        setup.shippedFile = dir.filePath("no-catalogue.db");
        // The folder name must stay the one that setFreeMegabytes() compares with; otherwise the
        // data folder would report no free space and the download cases would change their
        // outcome.
        setup.workingFile = dir.filePath("com.orbekin.vr/com.orbekin.vr.db");
        ADM& adm = ADM::instance(setup);
        EXPECT_TRUE(adm.startupError().isEmpty()) << adm.startupError().toStdString();
        adm.setParamValue(ADM::DOWNLOAD_HOST, downloadHost.toStdString());
        playlist = std::make_shared<PlayHead>();
        playlist->setName("Morning");
        insert(playlist);
    }
    // The body runs before the members are destroyed, so the database is released before
    // QTemporaryDir deletes the folder it lies in.
    ~Catalogue() { ADM::releaseInstance(); }

    // An item with its detail row; with a recording, the item is marked as downloaded.
    std::shared_ptr<EmpThree> item(int seq, const QByteArray& file = {}, const char* type = "S", int part = 1,
                                   std::string download = {}) {
        auto e = std::make_shared<EmpThree>();
        e->setType(type);
        e->setSeq(seq);
        e->setPart(part);
        e->setName("Sermon " + std::to_string(seq) + (part > 1 ? " part " + std::to_string(part) : ""));
        e->setTitle("Reading " + std::to_string(seq));
        // With no id given it is built from type, number and part: item(4) gets "S-4-1", the form
        // under which the recording server is asked in these cases. Passing an id of its own lets
        // a case ask for something the server does not have.
        e->setDownload(download.empty() ? std::string(type) + "-" + std::to_string(seq) + "-" + std::to_string(part)
                                        : download);
        e->setHasFile(!file.isEmpty());
        insert(e);
        auto d = std::make_shared<EmpDetail>();
        d->setEtId(e->uid());
        d->setDetail("About sermon " + std::to_string(seq));
        insert(d);
        if (!file.isEmpty())
            varelta::testing::storeRecording(e, file);
        return e;
    }
    // Every entry goes into the one playlist of this Catalogue. The number is its place there,
    // independent of the item's own number, and leaving one out makes a gap.
    std::shared_ptr<PlayItem> entry(const std::shared_ptr<EmpThree>& what, int seq) {
        auto e = std::make_shared<PlayItem>();
        e->setPlayHead(playlist);
        e->setEmpThree(what);
        e->setSeq(seq);
        insert(e);
        return e;
    }

    // What the database holds, read past the identity map.
    static data::RecordPtr row(const std::string& sql, const std::string& uid) {
        // Gives the row as it is stored now, or null when no row has this uid; the callers below
        // turn that null into a value of their own.
        return ADM::DMan().executeSQL(sql, std::vector<std::string>{":uid"}, {uid}).resultObject();
    }
    // Answers -1 when there is no detail row or its position is not a number, so neither can pass
    // for a recording that resumes at 0.
    static double storedPosition(const EmpThree& item) {
        auto r = row("SELECT position FROM empDetail WHERE et_id = :uid", item.uid());
        return r ? r->get("position").toNumber().value_or(-1) : -1;
    }
    // The stored bytes of the item's recording, complete or not.
    static QByteArray storedFile(const EmpThree& item) {
        return varelta::testing::storedRecording(item.uid());
    }
    static bool storedHasFile(const EmpThree& item) {
        auto r = row("SELECT hasFile FROM empThree WHERE uid = :uid", item.uid());
        return r && SysParam::isParamValTrue(r->get("hasFile").toString());
    }
    // Empty when the setting has no value, which is how the cases check that leaving did not
    // record a last played item.
    static std::optional<std::string> setting(const char* key) { return ADM::instance().getParamValue(key); }
};

// The screen below the play screen.
class Below : public View {};

// A navigator whose screens are shown in a phone-sized frame.
struct Stage {
    // Declared before the frame and so destroyed after it: the frame goes first and takes the
    // views parented to it along while the navigator still exists.
    ViewNavigator nav;
    QWidget frame;

    Stage() {
        frame.resize(480, 800);
        // Runs for each screen as it is created. The geometry is taken from the frame once and
        // does not follow later changes, so a case that needs another size has to resize the frame
        // before open().
        QObject::connect(&nav, &ViewNavigator::viewCreated, &frame, [this](View* v) {
            v->setParent(&frame);
            v->setGeometry(frame.rect());
            v->show();
        });
        frame.show();
        // Two plain screens lie below, so an opened play screen makes the length 3. Leaving to the
        // previous screen gives 2 and leaving to the first gives 1, which lets the cases tell the
        // two apart.
        nav.push<Below>();
        nav.push<Below>();
    }
    // Returns null if the screen on top is not a play screen. The pointer belongs to the stage and
    // must not be used after the screen has been left.
    PlaySermonView* open(const data::EntityPtr& dataObject) {
        nav.push<PlaySermonView>(Value(dataObject));
        return qobject_cast<PlaySermonView*>(nav.activeView());
    }
};

class PlaySermonViewTest : public ::testing::Test {
protected:
    // The identity is a Linux one because the idle mode is handled differently on Windows. With 1
    // 000 MB free, a download starts without a question unless a case lowers the figure.
    void SetUp() override {
        Device::resetForTests();
        Runtime::setIdentity(QStringLiteral("LNX 6.4.2"), QStringLiteral("Linux 6.1"));
        FileSystem::setDocumentsFolder(docs.path());
        setFreeMegabytes(1000);
    }
    // Undoes the settings shared by the process, so the next case does not inherit a probe, an
    // identity or a documents folder. This runs before the fixture's members are destroyed, so the
    // folder is no longer in use when it is deleted.
    void TearDown() override {
        FileSystem::setSpaceProbe({});
        FileSystem::setDocumentsFolder({});
        Runtime::resetIdentity();
        Device::resetForTests();
    }

    // The free space the data folder (the database's) reports; other folders, the documents folder
    // among them, would report none.
    void setFreeMegabytes(double mb) {
        // The figure is captured by value because the probe is called long after this function has
        // returned.
        FileSystem::setSpaceProbe([mb](const QString& path) -> std::optional<FileSystem::Space> {
            if (QFileInfo(QDir::cleanPath(path)).fileName() != QLatin1String("com.orbekin.vr"))
                return FileSystem::Space{0, 0};
            // Megabytes are counted as 1 048 576 bytes: 50 becomes 52 428 800 and 49.99 becomes 52
            // 418 314, so the two cases at that limit really fall on different sides of it. The
            // total is a fixed 1 TiB.
            return FileSystem::Space{qint64(1) << 40, static_cast<qint64>(std::llround(mb * 1048576.0))};
        });
    }
    static void setContinuousPlay(bool on) {
        ADM::instance().setParamValue(ADM::CONTINUOUS_PLAY, on ? "TRUE" : "FALSE");
    }
    // Leaves the screen without waiting the whole leave delay and waits for the pop.
    static void leaveNow(Stage& stage, PlaySermonView* view,
                         PlaySermonView::LeaveTo to = PlaySermonView::LeaveTo::Previous) {
        // Taken before leaving starts, so a leave to the first screen, which drops more than one,
        // also counts as done once the length has fallen below it.
        const int before = stage.nav.length();
        view->leave(to);
        ASSERT_TRUE(view->isLeaving());
        // The screen hands out its timer as const; restarting it at 0 makes the pop due at the
        // next turn of the event loop. The pop still takes the screen's normal way, only without
        // the delay.
        const_cast<QTimer*>(view->leaveTimer())->start(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return stage.nav.length() < before; }, 5000));
    }
    // The result code also names the button, so the same number picks the button and becomes the
    // answer. A failed ASSERT in these helpers ends only the helper, and the case itself goes on.
    static void answer(PlaySermonView* view, int result) {
        ASSERT_TRUE(view->alert());
        ASSERT_TRUE(view->alert()->button(result)) << "the box has no such button";
        view->alert()->button(result)->click();
    }
    // Taps an entry of the screen's options menu; the button sits in the frame as in a title bar.
    static void choose(Stage& stage, PlaySermonView* view, const QString& id) {
        CalloutMenuButton* button = view->cMenu();
        button->setParent(&stage.frame);
        button->show();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(button->isOpen());
        MenuList* menu = button->menu();
        // The entry is looked up by its id, so the order of the menu may change. An id that is not
        // in the menu leaves -1 and fails below instead of clicking somewhere else.
        int row = -1;
        for (int i = 0; i < menu->count(); ++i)
            if (menu->itemAt(i)->id() == id)
                row = i;
        ASSERT_GE(row, 0) << id.toStdString();
        // Item views take mouse events on their viewport, and visualRect() is in viewport
        // coordinates, so the click has to go there and not to the menu itself.
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->visualRect(menu->model()->index(row, 0)).center());
    }
    // Play, Pause, Stop, Reset, bar.
    static std::vector<bool> controls(const PlaySermonView* v) {
        return {v->butPlay()->isEnabled(), v->butPause()->isEnabled(), v->butStop()->isEnabled(),
                v->butReset()->isEnabled(), v->playBar()->isEnabled()};
    }
    // Lets the recording sound to its end on the manual clock.
    void playToEnd(PlaySermonView* view) {
        QSignalSpy ended(view->playBar(), &PlayBar::playedToEnd);
        clock->advance(static_cast<int>(view->playBar()->length()) + 500);
        // The count is looked at first, since wait() waits for a further signal and would time out
        // if the end had already been told.
        ASSERT_TRUE(ended.size() == 1 || ended.wait(5000));
    }

    QTemporaryDir docs;
    // The host for cases that do not start a server of their own. It is built with the fixture, so
    // its address is known before any Catalogue is made.
    std::unique_ptr<recordings::RecordingServer> host = varelta::testing::startRecordingServer(200000);
    // While this object exists the sound runs on it and moves only through advance(); the case
    // that needs a real output destroys it first.
    std::unique_ptr<ManualClock> clock = std::make_unique<ManualClock>();
};

// To be compared with controls(), in the same order. Stopped leaves Play and the bar usable,
// playing everything but Play, paused everything but Pause.
const std::vector<bool> STOPPED = {true, false, false, false, true};
const std::vector<bool> PLAYING = {false, true, true, true, true};
const std::vector<bool> PAUSED = {true, false, true, true, true};

} // namespace

// The resume point is written to the database before the screen is opened, so the bar can only
// have it from there. A stored recording also means that no downloader is made and the play
// controls show at once.
TEST_F(PlaySermonViewTest, StoredRecordingLoadsAtItsResumePointWithThePlayControls) {
    Catalogue db(host->address());
    auto item = db.item(3, shortRecording());
    ADM::DMan().executeSQL("UPDATE empDetail SET position = 2500");
    Stage stage;
    PlaySermonView* view = stage.open(item);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title(), "Sermon 3");
    EXPECT_EQ(view->labBanner()->text(), "Reading 3");
    EXPECT_EQ(view->trackDetail()->text(), "About sermon 3");
    EXPECT_TRUE(view->downloadGroup()->isHidden());
    EXPECT_FALSE(view->playGroup()->isHidden());
    EXPECT_EQ(view->downloader(), nullptr);
    EXPECT_EQ(controls(view), STOPPED);
    EXPECT_DOUBLE_EQ(view->playBar()->pausePosition(), 2500);
    // 2 500 ms is 2.5 s, and the label cuts the fraction off instead of rounding up to 00:03.
    EXPECT_EQ(view->trackTimeLabel()->text(), "00:02");
    EXPECT_EQ(Device::idleMode(), IdleMode::KeepAwake);
    EXPECT_EQ(view->returnedValue(), Value(PlaySermonView::BACK_FROM_PLAYING.toStdString()));
}

TEST_F(PlaySermonViewTest, ControlsFitTheScreenFromASmallPhoneToTheDesktop) {
    Catalogue db(host->address());
    auto stored = db.item(1, shortRecording());
    auto missing = db.item(2);
    struct Case {
        int width, height;
    };
    const Case cases[] = {{320, 568}, {360, 640}, {412, 732}, {480, 800}, {640, 360}, {732, 412}, {800, 480}, {1280, 800}};
    for (const Case& c : cases) {
        for (const auto& item : {stored, missing}) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " + item->name());
            Stage stage;
            stage.frame.resize(c.width, c.height);
            PlaySermonView* view = stage.open(item);
            ASSERT_NE(view, nullptr);
            QCoreApplication::processEvents();
            std::vector<QWidget*> shown = {view->volumeCon()};
            if (item->hasFile())
                shown.insert(shown.end(),
                             {view->playBar(), view->butPlay(), view->butPause(), view->butStop(),
                              view->butReset(), view->butSkipBack(), view->butSleep(), view->butSkipForward(),
                              view->butSlower(), view->butFaster(), view->butPrevious(), view->butNext()});
            else
                shown.push_back(view->butDownload());
            auto place = [view](const QWidget* w) { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); };
            for (std::size_t i = 0; i < shown.size(); ++i) {
                const QWidget* w = shown[i];
                EXPECT_TRUE(w->isVisibleTo(view)) << w->objectName().toStdString();
                EXPECT_TRUE(view->rect().contains(place(w))) << w->objectName().toStdString() << " leaves the screen";
                for (std::size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(place(w).intersects(place(shown[j])))
                        << w->objectName().toStdString() << " overlaps " << shown[j]->objectName().toStdString();
            }
            TextFit::forgetCuts();
            view->grab();
            EXPECT_TRUE(TextFit::cutTexts().isEmpty()) << "cut off: " << TextFit::cutTexts().join(" | ").toStdString();
        }
    }
}

TEST_F(PlaySermonViewTest, TheControlsStayWhereTheyAreAtPlayAndPause) {
    Catalogue db(host->address());
    auto item = db.item(1, shortRecording());
    // Without a text of its own the screen says where Play goes on, a line that comes and goes.
    ADM::DMan().executeSQL("UPDATE empDetail SET position = 2500, detail = ''");
    for (const QSize size : {QSize(800, 480), QSize(480, 800), QSize(360, 640)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        Stage stage;
        stage.frame.resize(size);
        PlaySermonView* view = stage.open(item);
        ASSERT_NE(view, nullptr);
        QCoreApplication::processEvents();
        auto where = [view] {
            QCoreApplication::processEvents();
            return view->butPlay()->mapTo(view, QPoint());
        };
        const QPoint before = where();
        ASSERT_TRUE(view->trackDetail()->text().contains("Resumes at"))
            << view->trackDetail()->text().toStdString();
        view->playClicked();
        ASSERT_FALSE(view->trackDetail()->text().contains("Resumes at"));
        EXPECT_EQ(where(), before) << "at Play";
        view->pauseClicked();
        EXPECT_EQ(where(), before) << "at Pause";
        leaveNow(stage, view);
    }
}

// Measures the picture and not the layout: it looks for rows of pixels between the text and the
// first control that show nothing but the ground. The three items give a short text with play
// controls, a short text with the download button, and a text far too long for the screen.
TEST_F(PlaySermonViewTest, TheControlsFollowTheTextWithNoEmptyBandBetween) {
    Catalogue db(host->address());
    auto stored = db.item(1, shortRecording());
    auto missing = db.item(2);
    auto wordy = db.item(3, shortRecording());
    QStringList words;
    // 400 words do not fit any of the sizes below, which forces the text to scroll.
    for (int i = 0; i < 400; ++i)
        words << QStringLiteral("word%1").arg(i);
    ADM::DMan().executeSQL("UPDATE empDetail SET detail = :text WHERE et_id = :uid",
                           std::vector<std::string>{":text", ":uid"}, {words.join(' ').toStdString(), wordy->uid()});
    // The outer margin is always the screen's own ground; 8 px between the rows of controls.
    const int most = UIManager::dp(20);
    for (const QSize size : {QSize(480, 800), QSize(360, 640), QSize(800, 480)}) {
        for (const auto& item : {stored, missing, wordy}) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()) + ", " + item->name());
            Stage stage;
            stage.frame.resize(size);
            PlaySermonView* view = stage.open(item);
            ASSERT_NE(view, nullptr);
            QCoreApplication::processEvents();
            auto place = [view](const QWidget* w) { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); };
            const QWidget* first = item->hasFile() ? static_cast<QWidget*>(view->playBar()) : view->butDownload();
            const int from = place(view->trackDetail()).top();
            // The time label can stand beside the bar or above it, so the higher of the two ends
            // the stretch that is looked at.
            const int to = item->hasFile() ? std::min(place(view->trackTimeLabel()).top(), place(first).top())
                                           : place(first).top();
            ASSERT_LT(from, to);
            EXPECT_TRUE(view->rect().contains(place(first))) << "the first control is on the screen";
            // All of a short text shows, and two lines of a long one at least.
            EXPECT_GE(place(view->scroller()).height(),
                      std::min(view->trackDetail()->heightForWidth(view->scroller()->width()),
                               view->trackDetail()->fontMetrics().lineSpacing() * 2));
            const QImage shot = view->grab().toImage();
            // The colour comes from the outer margin at the height of the text's first row, so the
            // check does not depend on the colours of the style in use.
            const QRgb ground = shot.pixel(1, from);
            int band = 0, longest = 0;
            // A row counts only if all its pixels have the ground colour. The run grows with each
            // such row and falls to 0 at any other: plain, plain, text, plain gives 1, 2, 0, 1,
            // and the longest is 2.
            for (int y = from; y < to; ++y) {
                bool plain = true;
                for (int x = 0; x < shot.width() && plain; ++x)
                    plain = shot.pixel(x, y) == ground;
                band = plain ? band + 1 : 0;
                longest = std::max(longest, band);
            }
            EXPECT_LE(longest, most) << "rows of nothing but the ground between the text and the controls";
            // Beside the text (a phone upright), the volume panel is as tall as its control, however
            // long the text.
            const QWidget* volume = view->volumeCon()->parentWidget();
            // The panel stands beside the text when its top lies above the text's lower edge.
            // Below the text this limit on its height is not checked.
            if (place(volume).top() < place(view->scroller()).bottom()) {
                EXPECT_LE(volume->height(), volume->sizeHint().height());
            }
        }
    }
}

// With an empty catalogue text the screen writes its own, and the three cases cover its forms: not
// stored, stored with a resume point, and reached through a playlist.
TEST_F(PlaySermonViewTest, WithoutCatalogueTextTheDetailSaysWhereTheRecordingIsAndWhereItResumes) {
    Catalogue db(host->address());
    const QByteArray recording = shortRecording();
    ASSERT_LT(recording.size(), 1048576) << "the short recording is told in KB";
    // The figure and its unit never part at the end of a line.
    const QString stored = QStringLiteral("Stored on this device (%1\u00A0KB).").arg(qRound(recording.size() / 1024.0));
    auto missing = db.item(4);
    auto resumed = db.item(5, recording);
    auto listed = db.entry(db.item(6, recording), 2);
    // Empties the text of all three items; the update after it gives a resume point to just one.
    // 62 500 ms shows as 01:02, again with the fraction cut off.
    ADM::DMan().executeSQL("UPDATE empDetail SET detail = ''");
    ADM::DMan().executeSQL("UPDATE empDetail SET position = 62500 WHERE et_id = :uid",
                           std::vector<std::string>{":uid"}, {resumed->uid()});
    const struct {
        const char* name;
        data::EntityPtr data;
        QString text;
    } cases[] = {
        {"not downloaded", missing, "Not on this device yet. Download it once to listen at any time, also offline."},
        {"stored with a resume point", resumed, stored + "\nResumes at 01:02."},
        {"a playlist entry from its start", listed, "Playlist: Morning, entry 2\n" + stored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        PlaySermonView* view = stage.open(c.data);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->trackDetail()->text(), c.text);
    }
}

TEST_F(PlaySermonViewTest, ItemWithoutRecordingShowsTheDownloadPanelAndWaitsForTheUser) {
    Catalogue db(host->address());
    auto item = db.item(4);
    Stage stage;
    PlaySermonView* view = stage.open(item);
    EXPECT_FALSE(view->downloadGroup()->isHidden());
    EXPECT_TRUE(view->playGroup()->isHidden());
    EXPECT_EQ(view->butDownload()->text(), PlaySermonView::DOWNLOAD_LABEL);
    // The downloader is made with its address when the screen opens, but opening alone must not
    // start it.
    ASSERT_NE(view->downloader(), nullptr);
    EXPECT_FALSE(view->downloader()->isDownloading());
    EXPECT_EQ(view->downloader()->url(), ADM::instance().downloadUrl("S-4-1"));
}

// Without a detail row there is nowhere to read a resume point from, so even an item marked as
// downloaded shows the download panel, with its button disabled and the reason in the label.
TEST_F(PlaySermonViewTest, ItemWithoutDetailRowOffersNothingToStart) {
    for (bool hasFile : {false, true}) {
        SCOPED_TRACE(hasFile ? "marked as downloaded" : "not downloaded");
        Catalogue db(host->address());
        auto item = db.item(4, hasFile ? shortRecording() : QByteArray());
        // item() always writes a detail row, so it has to be taken away again before the screen is
        // opened.
        ADM::DMan().executeSQL("DELETE FROM empDetail");
        Stage stage;
        PlaySermonView* view = stage.open(item);
        EXPECT_EQ(view->empDetail(), nullptr);
        EXPECT_FALSE(view->downloadGroup()->isHidden());
        EXPECT_TRUE(view->playGroup()->isHidden());
        EXPECT_FALSE(view->butDownload()->isEnabled());
        EXPECT_EQ(view->progLabel()->text(), "The details of this Sermon are missing from the catalogue.");
        // Leaving must also work here, where there is no row to write a position to.
        leaveNow(stage, view);
    }
}

// Walks through the states in one sitting: Play, Pause, Reset, Stop. Reset counts as playing again
// from the start, not as stopping, while Stop gives up the resume point. The long recording keeps
// the end from coming in between.
TEST_F(PlaySermonViewTest, MediaButtonsFollowTheStates) {
    Catalogue db(host->address());
    auto item = db.item(3, longRecording());
    Stage stage;
    PlaySermonView* view = stage.open(item);
    EXPECT_EQ(controls(view), STOPPED);
    view->butPlay()->click();
    EXPECT_EQ(controls(view), PLAYING);
    EXPECT_TRUE(view->playBar()->isPlaying());
    EXPECT_TRUE(view->played());
    clock->advance(1500);
    view->butPause()->click();
    EXPECT_EQ(controls(view), PAUSED);
    EXPECT_NEAR(view->playBar()->pausePosition(), 1500, 30);
    view->butReset()->click();
    EXPECT_EQ(controls(view), PLAYING);
    EXPECT_LT(view->playBar()->channel()->position(), 30) << "Reset starts the recording again";
    view->butStop()->click();
    EXPECT_EQ(controls(view), STOPPED);
    EXPECT_DOUBLE_EQ(view->playBar()->pausePosition(), 0);
}

TEST_F(PlaySermonViewTest, VolumeControlSetsTheBarsVolume) {
    Catalogue db(host->address());
    auto item = db.item(3, longRecording());
    Stage stage;
    PlaySermonView* view = stage.open(item);
    // Playing first gives the bar a sounding channel, so the step down from 1.0 to 0.9 can be
    // checked in both places.
    view->butPlay()->click();
    QTest::mouseClick(view->volumeCon()->stepDownButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view->playBar()->volume(), 0.9);
    EXPECT_DOUBLE_EQ(clock->latest()->volume(), 0.9) << "the sounding channel follows at once";
}

// Free space has two limits: under 50 MB the download is refused, from 50 up to but not including
// 200 the user is asked, and from 200 it starts at once. The cases stand on and just under both.
TEST_F(PlaySermonViewTest, FreeSpaceDecidesWhetherTheDownloadStartsOrIsAskedAbout) {
    struct Case {
        const char* name;
        double freeMb;
        const char* message; // none: the download starts at once
        bool yes;
        bool downloading;
    };
    const std::vector<Case> cases = {
        {"49.99 MB is refused", 49.99, "Not enough storage space.", true, false},
        {"exactly 50 MB asks", 50, "Storage space is low.\rDownload anyway?", true, true},
        {"low, answered No", 120, "Storage space is low.\rDownload anyway?", false, false},
        {"199.9 MB asks", 199.9, "Storage space is low.\rDownload anyway?", true, true},
        {"exactly 200 MB asks nothing", 200, nullptr, true, true},
    };
    auto server = varelta::testing::startRecordingServer();
    // The server holds its answer back from the first byte, so a started download is still running
    // when its state is checked.
    server->setFaults({.stallAfter = 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue db(host->address());
        // Replaces the address that Catalogue wrote, so the downloads of this case go to the
        // stalling server. It has to happen before the screen is opened and makes its downloader.
        ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, server->address().toStdString());
        auto item = db.item(4);
        setFreeMegabytes(c.freeMb);
        Stage stage;
        PlaySermonView* view = stage.open(item);
        view->butDownload()->click();
        if (c.message) {
            ASSERT_TRUE(view->alert());
            EXPECT_EQ(view->alert()->text(), c.message);
            EXPECT_EQ(view->alert()->title(), "Download");
            EXPECT_FALSE(view->downloader()->isDownloading()) << "nothing starts before the answer";
            // A refusal has only OK, a question has Yes and No. The button found in the box
            // decides how to answer, so the yes of the refused case is never looked at.
            answer(view, view->alert()->button(AlertBox::YES) ? (c.yes ? AlertBox::YES : AlertBox::NO)
                                                               : AlertBox::OK);
        } else {
            EXPECT_FALSE(view->alert());
        }
        EXPECT_EQ(view->downloader()->isDownloading(), c.downloading);
        EXPECT_EQ(view->butDownload()->text(),
                  c.downloading ? PlaySermonView::CANCEL_LABEL : PlaySermonView::DOWNLOAD_LABEL);
        EXPECT_EQ(view->progBar()->isVisible(), c.downloading);
        leaveNow(stage, view);
    }
}

// Checks the two things told before anything is fetched: an item without a download id, which ends
// there, and a mobile network, which is only a question.
TEST_F(PlaySermonViewTest, MissingDownloadIdAndMobileNetworkAreSaidBeforeAnyRequest) {
    struct Case {
        const char* name;
        bool noId;
        QString network;
        int answer;
        const char* text;
        const char* title;
        bool downloading;
    };
    const char* mobile = "You are connected to a MOBILE network.\rIt is recommended that you connect to a WiFi "
                         "network instead.\rDownload anyway?";
    const std::vector<Case> cases = {
        {"no id", true, "wifi", AlertBox::OK, "This Sermon is not yet available for download.", "Download", false},
        {"mobile, No", false, "mobile", AlertBox::NO, mobile, "Are You Sure?", false},
        {"mobile, Yes", false, "mobile", AlertBox::YES, mobile, "Are You Sure?", true},
        {"wifi", false, "wifi", -99, nullptr, nullptr, true},
    };
    auto server = varelta::testing::startRecordingServer();
    server->setFaults({.stallAfter = 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue db(host->address());
        ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, server->address().toStdString());
        auto item = db.item(4);
        if (c.noId) {
            item->setDownload("");
            // Writes the emptied id to the database as well, so the screen finds it there and in
            // memory alike.
            ADM::DMan().update(item);
        }
        Stage stage;
        PlaySermonView* view = stage.open(item);
        const QString network = c.network;
        // Replaces the device's interfaces with a loopback that is up and the network of the case.
        // The screen makes the downloader when it opens, so this fits only between opening and the
        // click. The loopback must not hide the mobile network or count as one.
        view->downloader()->setInterfaceSource([network] {
            return QList<NetworkInterfaceInfo>{{"lo", true}, {network, true}};
        });
        view->butDownload()->click();
        if (c.text) {
            ASSERT_TRUE(view->alert());
            EXPECT_EQ(view->alert()->text(), c.text);
            EXPECT_EQ(view->alert()->title(), c.title);
            answer(view, c.answer);
        }
        EXPECT_EQ(view->downloader()->isDownloading(), c.downloading);
        leaveNow(stage, view);
    }
}

TEST_F(PlaySermonViewTest, CancelledDownloadCannotRestartForThreeSeconds) {
    Catalogue db(host->address());
    auto server = varelta::testing::startRecordingServer();
    server->setFaults({.stallAfter = 0});
    ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, server->address().toStdString());
    auto item = db.item(4);
    Stage stage;
    PlaySermonView* view = stage.open(item);
    view->butDownload()->click();
    ASSERT_TRUE(view->downloader()->isDownloading());

    QApplication::setActiveWindow(&stage.frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stage.frame));
    view->butDownload()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view->butDownload()->hasFocus());

    QElapsedTimer since;
    view->butDownload()->click();
    since.start();
    EXPECT_FALSE(view->volumeCon()->isAncestorOf(QApplication::focusWidget()))
        << "the focus does not jump to the volume while the button is locked";
    EXPECT_FALSE(view->downloader()->isDownloading());
    EXPECT_EQ(view->progLabel()->text(), "Download cancelled");
    EXPECT_EQ(view->butDownload()->text(), PlaySermonView::DOWNLOAD_LABEL);
    EXPECT_FALSE(view->progBar()->isVisible());
    EXPECT_EQ(view->progBar()->valuePcent(), 0);
    EXPECT_TRUE(view->delayDownloadBut());
    EXPECT_FALSE(view->butDownload()->isEnabled());
    QTest::mouseClick(view->butDownload(), Qt::LeftButton);
    EXPECT_FALSE(view->downloader()->isDownloading()) << "a tap on the locked button starts nothing";

    ASSERT_TRUE(QTest::qWaitFor([&] { return view->butDownload()->isEnabled(); }, 6000));
    EXPECT_GE(since.elapsed(), PlaySermonView::DOWNLOAD_DELAY_MS - 1);
    EXPECT_FALSE(view->delayDownloadBut());
    EXPECT_TRUE(view->butDownload()->hasFocus()) << "back on the download button";
    QTest::mouseClick(view->butDownload(), Qt::LeftButton);
    EXPECT_TRUE(view->downloader()->isDownloading());
    leaveNow(stage, view);
}

TEST_F(PlaySermonViewTest, ADownloadThatGetsNoBytesShowsNothingStored) {
    // A port nobody listens on: the request goes out and is refused, as offline.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    auto stalling = varelta::testing::startRecordingServer();
    stalling->setFaults({.stallAfter = 0});
    const struct Case {
        const char* name;
        QString host;
        int reports; // the downloader's progress reports before nothing more comes
    } cases[] = {{"refused", refused, 1}, {"answered without a byte of the body", stalling->address(), 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue db(c.host);
        auto item = db.item(4);
        Stage stage;
        PlaySermonView* view = stage.open(item);
        ASSERT_NE(view->downloader(), nullptr);
        QSignalSpy reports(view->downloader(), &Downloader::downloadProgress);
        view->butDownload()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() >= c.reports; }, 10000));
        QTest::qWait(ProgressBar::ANIMATION_MS);
        EXPECT_EQ(view->progBar()->valuePcent(), 0);
        EXPECT_FALSE(view->progLabel()->text().contains(QRegularExpression(QStringLiteral("[1-9][0-9]*%"))))
            << view->progLabel()->text().toStdString();
        leaveNow(stage, view);
    }
}

// The server breaks off the first two answers after 100 000 of 300 000 bytes. Three requests are
// then enough: the first asks for the whole, the other two for what is still to come, and the
// joined pieces must equal the served recording.
TEST_F(PlaySermonViewTest, DownloadDroppedTwiceStoresExactlyTheServedBytesAndShowsThePlayControls) {
    Catalogue db(host->address());
    auto server = varelta::testing::startRecordingServer(300000);
    server->setFaults({.dropAfter = 100000, .times = 2});
    ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, server->address().toStdString());
    auto item = db.item(7);
    Stage stage;
    PlaySermonView* view = stage.open(item);
    // Short delays between attempts, so that the retries do not hold the case up.
    view->downloader()->setRetryDelays(10, 50);
    QSignalSpy progress(view->downloader(), &Downloader::downloadProgress);
    QStringList labels;
    // The label is soon overwritten by the next progress, so it has to be read as the signal
    // comes. Qt calls slots in the order they were connected, and the screen's own was connected
    // first, so its text is already set.
    QObject::connect(view->downloader(), &Downloader::downloadInterrupted, view,
                     [&] { labels << view->progLabel()->text(); });
    view->butDownload()->click();
    // The screen gives up its downloader once the recording is stored, so null is the sign of
    // completion here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->downloader() == nullptr; }, 20000)) << "never completed";

    const QByteArray served = server->library().find("S-7-1")->bytes();
    EXPECT_EQ(db.storedFile(*item), served) << "byte for byte";
    EXPECT_TRUE(db.storedHasFile(*item));
    EXPECT_TRUE(item->hasFile());
    EXPECT_TRUE(labels.contains("Connection Interrupted"));
    EXPECT_GT(progress.size(), 3);
    QList<QByteArray> ranges;
    // Other methods and other ids are left out, so only the fetches of this recording are counted.
    for (const auto& r : server->requests())
        if (r.method == "GET" && r.id == "S-7-1")
            ranges << r.range;
    ASSERT_EQ(ranges.size(), 3);
    EXPECT_TRUE(ranges[0].isEmpty());
    EXPECT_FALSE(ranges[1].isEmpty()) << "continued with a Range request";
    EXPECT_FALSE(ranges[2].isEmpty());

    EXPECT_TRUE(view->downloadGroup()->isHidden());
    EXPECT_FALSE(view->playGroup()->isHidden());
    EXPECT_EQ(controls(view), STOPPED);
    EXPECT_TRUE(view->empDetail()->file().empty()) << "the detail row holds no recording";
}

// What arrived is kept for the next attempt, but nothing is marked as downloaded.
TEST_F(PlaySermonViewTest, ARecordingTheServerDoesNotHaveIsSaidOnceAndNotAskedForAgain) {
    auto server = varelta::testing::startRecordingServer(200000);
    Catalogue db(server->address());
    auto item = db.item(4, {}, "S", 1, "no-such-recording");
    Stage stage;
    PlaySermonView* view = stage.open(item);
    view->downloader()->setRetryDelays(10, 20);
    view->butDownload()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->alert() != nullptr; }, 10000));
    EXPECT_EQ(view->alert()->text(), "This recording is not on the server.");
    // Far longer than the retry delays of 10 and 20 ms, so a further attempt would have reached
    // the server by now.
    QTest::qWait(200);
    int gets = 0;
    for (const auto& r : server->requests())
        gets += r.method == "GET";
    EXPECT_EQ(gets, 1) << "a final answer is not retried";
    EXPECT_EQ(view->progLabel()->text(), "Download Failed");
    EXPECT_EQ(view->butDownload()->text(), PlaySermonView::DOWNLOAD_LABEL) << "it can be tried again by hand";
    EXPECT_FALSE(db.storedHasFile(*item));
}

// Three ways in which a download does not finish: the body breaks off every time, the server
// answers with an error, or the user leaves. Bytes that arrived may stay, but neither the item's
// mark nor the last played setting may be written.
TEST_F(PlaySermonViewTest, FailedOrAbandonedDownloadsMarkNothing) {
    struct Case {
        const char* name;
        const char* id;
        recordings::ServerFaults faults;
        bool leaveDuring;
    };
    const std::vector<Case> cases = {
        {"dropped body", "S-4-1", {.dropAfter = 5000}, false},
        {"error status", "S-4-1", {.status = 503}, false},
        {"left during the download", "S-4-1", {.bytesPerSecond = 20000}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = varelta::testing::startRecordingServer(200000);
        server->setFaults(c.faults);
        Catalogue db(server->address());
        auto item = db.item(4, {}, "S", 1, c.id);
        Stage stage;
        PlaySermonView* view = stage.open(item);
        view->downloader()->setRetryDelays(10, 20);
        view->butDownload()->click();
        if (c.leaveDuring) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->progBar()->valuePcent() > 20; }, 10000));
        } else {
            auto gets = [&] {
                int n = 0;
                for (const auto& r : server->requests())
                    n += r.method == "GET";
                return n;
            };
            QStringList labels;
            QObject::connect(view->downloader(), &Downloader::downloadInterrupted, view,
                             [&] { labels << view->progLabel()->text(); });
            // Breaks and errors are not final: the third request shows that at least two retries
            // were made, and the download would go on until the screen is left.
            ASSERT_TRUE(QTest::qWaitFor([&] { return gets() >= 3; }, 10000)) << "retries go on";
            EXPECT_TRUE(labels.contains("Connection Interrupted"));
            EXPECT_FALSE(view->downloadGroup()->isHidden());
        }
        // A guarded pointer, because the downloader may be deleted together with the screen; it
        // then turns null and counts as stopped.
        QPointer<Downloader> downloader = view->downloader();
        leaveNow(stage, view);
        EXPECT_TRUE(downloader.isNull() || !downloader->isDownloading());
        const QByteArray kept = db.storedFile(*item);
        if (const auto* served = server->library().find(c.id)) {
            // Whatever was kept has to be the beginning of the recording, or a later attempt could
            // not go on from its end. An empty array passes too.
            EXPECT_TRUE(served->bytes().startsWith(kept)) << "only the served bytes, in order";
        } else {
            EXPECT_TRUE(kept.isEmpty()) << "an error page is no recording";
        }
        if (c.leaveDuring) {
            EXPECT_FALSE(kept.isEmpty()) << "what arrived before leaving stays";
        }
        EXPECT_FALSE(db.storedHasFile(*item));
        EXPECT_FALSE(db.setting(ADM::LAST_PLAYED_EMPTHREE_UID));
    }
}

TEST_F(PlaySermonViewTest, APartlyStoredRecordingContinuesFromTheStoredShare) {
    auto server = varelta::testing::startRecordingServer();
    const recordings::Recording* served = server->library().find("S-4-1");
    ASSERT_NE(served, nullptr);
    Catalogue db(server->address());
    auto item = db.item(4);
    const QByteArray all = served->bytes();
    const qint64 part = all.size() / 2;
    ASSERT_TRUE(ADM::instance().restartRecording(item->uid(), all.size(), served->etag.toStdString()));
    ASSERT_TRUE(ADM::instance().appendRecording(item->uid(), data::Blob::copyOf(all.constData(), std::size_t(part))));
    Stage stage;
    PlaySermonView* view = stage.open(item);
    EXPECT_EQ(view->butDownload()->text(), PlaySermonView::DOWNLOAD_LABEL);
    view->butDownload()->click();
    EXPECT_EQ(view->progBar()->valuePcent(), Downloader::percent(part, all.size())) << "starts at the stored share";
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->downloader() == nullptr; }, 20000)) << "never completed";
    EXPECT_EQ(db.storedFile(*item), all) << "byte for byte";
    EXPECT_TRUE(db.storedHasFile(*item));
    QList<QByteArray> ranges;
    for (const auto& r : server->requests())
        if (r.method == "GET")
            ranges << r.range;
    // The rest, and the last 64 KB stored again to compare them.
    EXPECT_EQ(ranges, QList<QByteArray>{"bytes=" + QByteArray::number(part - 65536) + "-"}) << "only the rest was asked for";
    EXPECT_FALSE(view->playGroup()->isHidden());
}

TEST_F(PlaySermonViewTest, FailedStoreLeavesTheItemNotDownloadedAndOffersTheDownloadAgain) {
    auto server = varelta::testing::startRecordingServer();
    Catalogue db(server->address());
    auto item = db.item(4);
    // The trigger makes SQLite refuse every new piece of a recording, while the item and its
    // detail can still be written. An item marked as downloaded afterwards would have no bytes
    // behind it.
    ASSERT_FALSE(ADM::DMan()
                     .executeSQL("CREATE TRIGGER refuse BEFORE INSERT ON recordingPiece "
                                 "BEGIN SELECT RAISE(FAIL, 'disk full'); END")
                     .hadError);
    Stage stage;
    PlaySermonView* view = stage.open(item);
    view->butDownload()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->alert() != nullptr; }, 10000));
    EXPECT_EQ(view->alert()->text(), "The recording could not be stored.");
    EXPECT_FALSE(db.storedHasFile(*item)) << "no mark without the recording";
    EXPECT_FALSE(item->hasFile());
    EXPECT_TRUE(db.storedFile(*item).isEmpty());
    EXPECT_FALSE(view->downloadGroup()->isHidden());
    ASSERT_NE(view->downloader(), nullptr) << "the download can be asked for again";
    EXPECT_FALSE(view->downloader()->isDownloading());
    EXPECT_EQ(view->butDownload()->text(), PlaySermonView::DOWNLOAD_LABEL);
}

// Removing takes the bytes and the mark but leaves the detail row's position, so the recording
// resumes at the same place after another download. The screen stays open and changes to the
// download panel with a new downloader.
TEST_F(PlaySermonViewTest, RemoveDownloadFreesTheRecordingAndKeepsThePosition) {
    Catalogue db(host->address());
    auto item = db.item(4, longRecording());
    ADM::DMan().executeSQL("UPDATE empDetail SET position = 2500");
    Stage stage;
    PlaySermonView* view = stage.open(item);
    ASSERT_FALSE(view->playGroup()->isHidden());
    choose(stage, view, PlaySermonView::MENU_REMOVE);
    ASSERT_TRUE(view->alert());
    EXPECT_TRUE(view->alert()->text().startsWith("Remove this recording from the device?"));
    answer(view, AlertBox::YES);
    EXPECT_FALSE(db.storedHasFile(*item));
    EXPECT_TRUE(db.storedFile(*item).isEmpty());
    EXPECT_FALSE(view->downloadGroup()->isHidden()) << "the download is offered again";
    EXPECT_TRUE(view->playGroup()->isHidden());
    EXPECT_NE(view->downloader(), nullptr);
    EXPECT_EQ(ADM::instance().getEmpDetail(item->uid())->position(), 2500) << "the place where it resumes stays";
}

// At the end of an item the screen goes on only if continuous play is on and the next number of
// the same type exists and is stored. Otherwise it stays on the item and returns to the stopped
// state.
TEST_F(PlaySermonViewTest, ContinuousPlayGoesOnToTheNextItemOfTheType) {
    enum class Next { Stored, NotStored, Missing };
    struct Case {
        const char* name;
        bool continuous;
        Next next;
        bool movesOn;
    };
    const std::vector<Case> cases = {
        {"next stored", true, Next::Stored, true},
        {"next not downloaded", true, Next::NotStored, false},
        {"no next", true, Next::Missing, false},
        {"continuous play off", false, Next::Stored, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue db(host->address());
        setContinuousPlay(c.continuous);
        // An item before the current one, which must not be taken when nothing follows.
        db.item(6, shortRecording());
        auto seven = db.item(7, shortRecording());
        db.item(8, shortRecording(), "L"); // the same number of another type is not next
        std::shared_ptr<EmpThree> eight;
        if (c.next != Next::Missing)
            eight = db.item(8, c.next == Next::Stored ? shortRecording() : QByteArray());
        Stage stage;
        PlaySermonView* view = stage.open(seven);
        view->butPlay()->click();
        playToEnd(view);
        if (c.movesOn) {
            // playToEnd() returns as soon as the end is told, and the next item may start later in
            // the event loop, so its start is waited for.
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->playBar()->isPlaying(); }, 5000));
            EXPECT_EQ(view->empThree(), eight);
            EXPECT_EQ(view->title(), "Sermon 8");
            // The screen's data is replaced along with the item, so it names what is playing now
            // and not what the screen was opened with.
            EXPECT_EQ(view->data(), Value(data::EntityPtr(eight)));
            EXPECT_TRUE(view->wasAutoPlayed());
            EXPECT_EQ(controls(view), PLAYING);
            EXPECT_LT(view->playBar()->channel()->position(), 50) << "from its start";
        } else {
            // Gives a next item that should not start the time to do so; checking at once would
            // prove nothing.
            QTest::qWait(50);
            EXPECT_EQ(view->empThree(), seven);
            EXPECT_FALSE(view->playBar()->isPlaying());
            EXPECT_EQ(controls(view), STOPPED) << "the bar is enabled again";
            EXPECT_DOUBLE_EQ(view->playBar()->pausePosition(), 0);
        }
    }
}

// The expected order is 7 part 1, 7 part 2, 8 part 1. Part 2 of number 8 is added before its part
// 1, so taking the next row in order of insertion would give the wrong item.
TEST_F(PlaySermonViewTest, ContinuousPlayTakesTheNextPartBeforeTheNextNumber) {
    Catalogue db(host->address());
    setContinuousPlay(true);
    auto first = db.item(7, shortRecording(), "S", 1);
    auto second = db.item(7, shortRecording(), "S", 2);
    auto nextTwo = db.item(8, shortRecording(), "S", 2);
    auto nextOne = db.item(8, shortRecording(), "S", 1);
    Stage stage;
    PlaySermonView* view = stage.open(first);
    view->butPlay()->click();
    for (const auto& expected : {second, nextOne}) {
        playToEnd(view);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->playBar()->isPlaying(); }, 5000));
        EXPECT_EQ(view->empThree(), expected) << view->empThree()->name();
    }
}

// A playlist goes by its places and not by the item numbers: 10 at place 1 is followed by 3 at
// place 2. Place 3 is empty, so playing ends there although an entry stands at place 4.
TEST_F(PlaySermonViewTest, PlaylistPlaysOnUntilAGapInItsPlaces) {
    Catalogue db(host->address());
    setContinuousPlay(true);
    auto a = db.entry(db.item(10, shortRecording()), 1);
    auto b = db.entry(db.item(3, shortRecording()), 2);
    db.entry(db.item(5, shortRecording()), 4);
    Stage stage;
    PlaySermonView* view = stage.open(a);
    view->butPlay()->click();
    playToEnd(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->playBar()->isPlaying(); }, 5000));
    EXPECT_EQ(view->data(), Value(data::EntityPtr(b)));
    EXPECT_EQ(view->empThree(), b->empThree());
    playToEnd(view);
    QTest::qWait(50);
    EXPECT_FALSE(view->playBar()->isPlaying()) << "entry 3 is missing";
    EXPECT_EQ(view->data(), Value(data::EntityPtr(b)));
    EXPECT_EQ(controls(view), STOPPED);

    leaveNow(stage, view);
    EXPECT_EQ(db.setting(ADM::LAST_PLAYED_PLAYITEM_UID), b->uid()) << "names the entry now shown";
    // A recording played from a playlist is remembered by its entry alone; the setting for single
    // items stays unset.
    EXPECT_FALSE(db.setting(ADM::LAST_PLAYED_EMPTHREE_UID));
}

TEST_F(PlaySermonViewTest, FailedNextItemQueryEnablesTheBarAgain) {
    Catalogue db(host->address());
    setContinuousPlay(true);
    auto a = db.entry(db.item(10, shortRecording()), 1);
    db.entry(db.item(3, shortRecording()), 2);
    Stage stage;
    PlaySermonView* view = stage.open(a);
    view->butPlay()->click();
    // The entries' table goes away under the screen: the query for the next entry fails.
    ASSERT_FALSE(ADM::DMan().executeSQL("ALTER TABLE playItem RENAME TO gone").hadError);
    playToEnd(view);
    EXPECT_FALSE(view->playBar()->isPlaying());
    EXPECT_EQ(view->data(), Value(data::EntityPtr(a)));
    EXPECT_EQ(controls(view), STOPPED);
}

// Leaving writes the position in each case, but the last played setting only if Play was pressed.
// All start from a stored 5 000 ms, so a position that was not written can be told from one that
// was.
TEST_F(PlaySermonViewTest, LeavingWritesThePositionAndTheLastPlayedSetting) {
    enum class Do { PlayStop, PlayPause, Nothing, Drag, PlayedOnAndLeft };
    struct Case {
        const char* name;
        Do what;
        double position;
        bool setting;
    };
    const std::vector<Case> cases = {
        {"Play, Stop", Do::PlayStop, 0, true},
        {"Play, Pause at 42 000", Do::PlayPause, 42000, true},
        {"never played", Do::Nothing, 5000, false},
        {"dragged, never played", Do::Drag, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue db(host->address());
        auto item = db.item(3, longRecording());
        ADM::DMan().executeSQL("UPDATE empDetail SET position = 5000");
        Stage stage;
        PlaySermonView* view = stage.open(item);
        double expected = c.position;
        switch (c.what) {
        case Do::PlayStop:
            view->butPlay()->click();
            clock->advance(3000);
            view->butStop()->click();
            break;
        case Do::PlayPause:
            view->butPlay()->click();
            clock->advance(37000);
            view->butPause()->click();
            break;
        case Do::Drag: {
            PlayBar* bar = view->playBar();
            // Press, value and release are sent in the order a finger would cause them; the new
            // value counts as a drag because it comes between the two signals. At 50 of 100 the
            // position is half the length with the fraction cut off.
            emit bar->sliderPressed();
            bar->setValue(50);
            emit bar->sliderReleased();
            expected = std::trunc(bar->length() * 0.5);
            break;
        }
        default:
            break;
        }
        leaveNow(stage, view);
        EXPECT_EQ(stage.nav.length(), 2);
        // Only the case with a pause on a running clock gets 25 ms of room; the others must match
        // exactly.
        EXPECT_NEAR(db.storedPosition(*item), expected, c.what == Do::PlayPause ? 25 : 0);
        EXPECT_EQ(db.setting(ADM::LAST_PLAYED_EMPTHREE_UID).has_value(), c.setting);
        if (c.setting) {
            EXPECT_EQ(*db.setting(ADM::LAST_PLAYED_EMPTHREE_UID), item->uid());
        }
        EXPECT_EQ(Device::idleMode(), IdleMode::Normal);
    }
}

TEST_F(PlaySermonViewTest, ARunningDownloadOffersCancelWithItsOwnPictureAndNoLongerSaysItIsMissing) {
    Catalogue db(host->address());
    auto server = varelta::testing::startRecordingServer();
    server->setFaults({.stallAfter = 0});
    ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, server->address().toStdString());
    auto item = db.item(4);
    // With a catalogue text the detail label would show that instead of the notice that is checked
    // here.
    ADM::DMan().executeSQL("UPDATE empDetail SET detail = ''");
    Stage stage;
    PlaySermonView* view = stage.open(item);
    const QString missing = QStringLiteral("Not on this device yet");
    // QIcon has no comparison of its own, but copies of one icon share their cache key, so the
    // keys tell which picture the button shows.
    const qint64 download = UIManager::icon(UIManager::DOWNLOAD_ICON).cacheKey();
    const qint64 cancel = UIManager::icon(UIManager::CLOSE_ICON).cacheKey();
    EXPECT_TRUE(view->trackDetail()->text().startsWith(missing));
    EXPECT_EQ(view->butDownload()->icon().cacheKey(), download);
    view->butDownload()->click();
    ASSERT_TRUE(view->downloader()->isDownloading());
    EXPECT_EQ(view->butDownload()->text(), PlaySermonView::CANCEL_LABEL);
    EXPECT_EQ(view->butDownload()->icon().cacheKey(), cancel);
    EXPECT_FALSE(view->trackDetail()->text().contains(missing)) << "the progress says how it goes";
    view->butDownload()->click();
    EXPECT_EQ(view->butDownload()->icon().cacheKey(), download);
    EXPECT_TRUE(view->trackDetail()->text().startsWith(missing)) << "stopped: still not on the device";
    leaveNow(stage, view);
}

// In a right-to-left language the screen is mirrored, but the controls of a recording keep their
// order, and so does the direction in which the bar fills.
TEST_F(PlaySermonViewTest, MediaControlsKeepTheirLeftToRightOrderInARightToLeftLanguage) {
    Catalogue db(host->address());
    auto item = db.item(3, longRecording());
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // The direction belongs to the whole application, so a destructor puts it back even when an
    // ASSERT leaves the case early.
    struct Restore {
        ~Restore() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
    } restore;
    for (const QSize size : {QSize(480, 800), QSize(360, 640), QSize(800, 480)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        Stage stage;
        stage.frame.resize(size);
        PlaySermonView* view = stage.open(item);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->layoutDirection(), Qt::RightToLeft) << "the screen itself is right to left";
        QCoreApplication::processEvents();
        auto x = [view](const QWidget* w) { return w->mapTo(view, QPoint(0, 0)).x(); };
        EXPECT_LT(x(view->butPlay()), x(view->butPause()));
        EXPECT_LT(x(view->butPause()), x(view->butStop()));
        EXPECT_LT(x(view->butStop()), x(view->butReset()));
        EXPECT_LT(x(view->butSkipBack()), x(view->butSkipForward()));
        EXPECT_LT(x(view->trackTimeLabel()), x(view->playBar())) << "the time heard on the left";
        EXPECT_LT(x(view->playBar()), x(view->totTrackTimeLabel()));
        // A quarter heard: the thumb stands in the left half.
        view->playBar()->seekTo(view->playBar()->length() / 4);
        // The option is filled by hand because QSlider::initStyleOption() is protected.
        QStyleOptionSlider opt;
        opt.initFrom(view->playBar());
        opt.orientation = Qt::Horizontal;
        opt.minimum = view->playBar()->minimum();
        opt.maximum = view->playBar()->maximum();
        opt.sliderPosition = opt.sliderValue = view->playBar()->value();
        // The rule QSlider itself uses for a horizontal bar: it fills from the right if exactly
        // one of inverted appearance and right-to-left holds. A bar that was mirrored with the
        // screen would put the thumb at three quarters and fail below.
        opt.upsideDown = view->playBar()->invertedAppearance() != (view->playBar()->layoutDirection() == Qt::RightToLeft);
        const QRect handle = view->playBar()->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle,
                                                                      view->playBar());
        EXPECT_LT(handle.center().x(), view->playBar()->width() / 2);
        leaveNow(stage, view);
    }
}

TEST_F(PlaySermonViewTest, LeaveWaitsItsDelayThenPopsWithTheBusyBoxShown) {
    Catalogue db(host->address());
    auto item = db.item(3, shortRecording());
    Stage stage;
    PlaySermonView* view = stage.open(item);
    QElapsedTimer since;
    // Started before the click, so the time measured includes the whole delay.
    since.start();
    view->butBack()->click();
    EXPECT_TRUE(view->busyBox()->isVisible());
    EXPECT_EQ(view->busyBox()->label(), QStringLiteral("Closing\u2026")) << "the box says what goes on";
    // A second tap while leaving must not pop another screen: the length is to go from 3 to 2.
    view->butBack()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage.nav.length() == 2; }, 5000));
    EXPECT_GE(since.elapsed(), PlaySermonView::LEAVE_DELAY_MS - 1);
    EXPECT_EQ(stage.nav.poppedViewReturnedValue(), Value(PlaySermonView::BACK_FROM_PLAYING.toStdString()));
}

TEST_F(PlaySermonViewTest, BackKeyAndHomeEntryLeave) {
    Catalogue db(host->address());
    auto item = db.item(3, shortRecording());
    {
        Stage stage;
        PlaySermonView* view = stage.open(item);
        // True means that the screen took the key for itself; it then leaves through the same
        // delayed way as its Back button.
        EXPECT_TRUE(stage.nav.handleBackKey());
        EXPECT_EQ(stage.nav.length(), 3) << "the screen suppresses the immediate pop";
        EXPECT_TRUE(view->isLeaving());
        const_cast<QTimer*>(view->leaveTimer())->start(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return stage.nav.length() == 2; }, 5000));
    }
    {
        Stage stage;
        PlaySermonView* view = stage.open(item);
        choose(stage, view, PlaySermonView::MENU_HOME);
        ASSERT_TRUE(view->isLeaving());
        const_cast<QTimer*>(view->leaveTimer())->start(0);
        // The Home entry drops the plain screen in between as well, where the back key above stops
        // at it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return stage.nav.length() == 1; }, 5000)) << "back to the first screen";
    }
}

// Reset gives up the stored recording and leaves. Unlike a normal leave it writes neither the
// position, which stays at 5 000 although playing has moved on 2 s, nor the last played setting.
TEST_F(PlaySermonViewTest, ResetWhilePlayingForgetsTheDownloadAndWritesNothingElse) {
    Catalogue db(host->address());
    auto item = db.item(3, longRecording());
    ADM::DMan().executeSQL("UPDATE empDetail SET position = 5000");
    Stage stage;
    PlaySermonView* view = stage.open(item);
    view->butPlay()->click();
    clock->advance(2000);
    choose(stage, view, PlaySermonView::MENU_RESET);
    ASSERT_TRUE(view->alert());
    EXPECT_EQ(view->alert()->text(), "Reset will require another download. Continue?");
    EXPECT_EQ(view->alert()->title(), "Reset");
    answer(view, AlertBox::YES);
    ASSERT_TRUE(view->isLeaving());
    // Empty until the screen is deactivated, so a signal that never came is told apart from one
    // that found the sound stopped.
    std::optional<bool> soundingAsItGoes;
    QObject::connect(view, &View::deactivated, [&] { soundingAsItGoes = clock->latest()->isRunning(); });
    // Leaving has already begun with the answer, so the timer is shortened here directly;
    // leaveNow() would call leave() a second time.
    const_cast<QTimer*>(view->leaveTimer())->start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage.nav.length() == 2; }, 5000));
    EXPECT_FALSE(db.storedHasFile(*item));
    EXPECT_TRUE(db.storedFile(*item).isEmpty()) << "the room is given back";
    EXPECT_EQ(db.storedPosition(*item), 5000);
    EXPECT_FALSE(db.setting(ADM::LAST_PLAYED_EMPTHREE_UID));
    ASSERT_TRUE(soundingAsItGoes);
    EXPECT_FALSE(*soundingAsItGoes) << "the sound stops as the screen goes";
}

// The database refuses to clear the mark. The item in memory has to keep it too, or the screen and
// the stored row would disagree.
TEST_F(PlaySermonViewTest, FailedResetChangesNothingAndStays) {
    Catalogue db(host->address());
    auto item = db.item(3, shortRecording());
    ASSERT_FALSE(ADM::DMan()
                     .executeSQL("CREATE TRIGGER refuse BEFORE UPDATE OF hasFile ON empThree "
                                 "BEGIN SELECT RAISE(FAIL, 'read only'); END")
                     .hadError);
    Stage stage;
    PlaySermonView* view = stage.open(item);
    choose(stage, view, PlaySermonView::MENU_RESET);
    answer(view, AlertBox::YES);
    EXPECT_FALSE(view->isLeaving());
    EXPECT_TRUE(item->hasFile());
    EXPECT_TRUE(db.storedHasFile(*item));
}

TEST_F(PlaySermonViewTest, DeactivationPauses) {
    Catalogue db(host->address());
    auto item = db.item(3, longRecording());
    Stage stage;
    PlaySermonView* view = stage.open(item);
    view->butPlay()->click();
    clock->advance(1200);
    std::optional<std::vector<bool>> atDeactivation;
    double pausedAt = -1;
    // The state is taken while the signal runs, and the screen is not touched again after the push
    // that sets it off.
    QObject::connect(view, &View::deactivated, [&] {
        atDeactivation = controls(view);
        pausedAt = view->playBar()->pausePosition();
    });
    stage.nav.push<Below>();
    ASSERT_TRUE(atDeactivation);
    EXPECT_EQ(*atDeactivation, PAUSED);
    EXPECT_NEAR(pausedAt, 1200, 30);
    EXPECT_FALSE(clock->latest()->isRunning());
}

TEST_F(PlaySermonViewTest, OnWindowsTheIdleModeIsLeftAlone) {
    // Replaces the Linux identity of SetUp() before the screen is opened. Neither opening nor
    // leaving may then ask for an idle mode, and TearDown() resets the identity.
    Runtime::setIdentity(QStringLiteral("WIN 6.4.2"), QStringLiteral("Windows 10"));
    Catalogue db(host->address());
    auto item = db.item(3, shortRecording());
    Stage stage;
    PlaySermonView* view = stage.open(item);
    leaveNow(stage, view);
    EXPECT_EQ(Device::idleModeRequests(), 0);
}

// Real output: the null sink of the test command.
TEST_F(PlaySermonViewTest, PausedLeftAndReopenedResumesWhereItWasHeard) {
    struct Case {
        const char* name;
        QByteArray file;
    };
    // Without the manual clock the channel plays on a real output in real time, so the positions
    // below are waited for and not advanced to.
    clock.reset();
    const std::vector<Case> cases = {
        {"constant bit rate", longRecording()},
        {"variable bit rate", readFile(repoPath("tests/fixtures/vbr-speech.mp3"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.isEmpty());
        Catalogue db(host->address());
        auto item = db.item(3, c.file);
        Stage stage;
        PlaySermonView* view = stage.open(item);
        // A disabled bar on a stored recording is taken to mean that there is no sound output; the
        // case is then skipped instead of failing.
        if (!view->playBar()->isEnabled())
            GTEST_SKIP() << "no sound output here (scripts/test.sh provides one)";
        view->butPlay()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->playBar()->channel()->position() > 1300; }, 10000));
        view->butPause()->click();
        const double heard = view->playBar()->pausePosition();
        leaveNow(stage, view);
        // The position is stored in whole milliseconds with the fraction cut off, hence the
        // tolerance of 1 after opening again.
        EXPECT_EQ(db.storedPosition(*item), std::trunc(heard));

        view = stage.open(item);
        EXPECT_NEAR(view->playBar()->pausePosition(), heard, 1);
        view->butPlay()->click();
        ASSERT_NE(view->playBar()->channel(), nullptr);
        EXPECT_NEAR(view->playBar()->channel()->position(), heard, 50);
        // Starting at the right place is not enough: the position has to move on by 200 ms from
        // there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->playBar()->channel()->position() > heard + 200; }, 10000))
            << "sounds on from there";
        leaveNow(stage, view);
    }
}

TEST_F(PlaySermonViewTest, HomeResumeEntryReachesThePlayScreenOfTheLastItem) {
    Catalogue db(host->address());
    db.item(2, shortRecording());
    auto last = db.item(3, shortRecording());
    ADM::instance().setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID, last->uid());
    Stage stage;
    // Leaves one plain screen and puts the home screen on it, as if the user had just started; the
    // screens opened by the tap then lie above.
    stage.nav.popToFirstView(Transition::None);
    stage.nav.pushView([] { return new VareltaHomeView; });
    auto* home = qobject_cast<VareltaHomeView*>(stage.nav.activeView());
    ASSERT_NE(home, nullptr);
    MenuList* menu = home->menu();
    const QRect row =
        menu->visualRect(menu->model()->index(menu->rowOf(menu->getMenuItem(VareltaHomeView::LAST_PLAYED_EMPTHREE).get()), 0));
    ASSERT_FALSE(row.isEmpty());
    QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<PlaySermonView*>(stage.nav.activeView()); }, 2000));
    auto* play = qobject_cast<PlaySermonView*>(stage.nav.activeView());
    EXPECT_EQ(play->empThree(), last);
    EXPECT_EQ(controls(play), STOPPED);
    // The entry opens the list of the item's kind beneath the play screen, so going back from the
    // recording leads to that list. Length minus 2 is the index of the screen just under the top
    // one.
    EXPECT_NE(qobject_cast<SermonsView*>(stage.nav.viewAt(stage.nav.length() - 2)), nullptr)
        << "over the list of its kind";
}

// With the queue the shell hands to every play screen.
TEST_F(PlaySermonViewTest, LeavingTheScreenDuringItsDownloadDoesNotStopIt) {
    auto server = varelta::testing::startRecordingServer(300000);
    // At 150 000 bytes a second the 300 000 bytes take about 2 s, long enough to leave in the
    // middle.
    server->setFaults({.bytesPerSecond = 150000});
    Catalogue db(server->address());
    auto item = db.item(4);
    // Declared before the stage, so it outlives the screens that hold a pointer to it. The
    // download belongs to the queue here, which is why it can go on without a screen.
    DownloadQueue queue;
    QSignalSpy stored(&queue, &DownloadQueue::stored);
    Stage stage;
    QObject::connect(&stage.nav, &ViewNavigator::viewCreated, [&](View* v) {
        if (auto* play = qobject_cast<PlaySermonView*>(v))
            play->setQueue(&queue);
    });
    PlaySermonView* view = stage.open(item);
    ASSERT_EQ(view->queue(), &queue);
    view->butDownload()->click();
    EXPECT_EQ(queue.status(item->uid()), DownloadQueue::Status::Downloading);
    // Waits until something is stored, so that leaving happens during a running transfer and not
    // before its first byte.
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.entry(item->uid()).stored > 0; }, 10000));
    leaveNow(stage, view);
    EXPECT_EQ(queue.status(item->uid()), DownloadQueue::Status::Downloading) << "it goes on without the screen";
    ASSERT_TRUE(stored.wait(20000)) << "never completed";
    EXPECT_EQ(db.storedFile(*item), server->library().find("S-4-1")->bytes()) << "byte for byte";
    EXPECT_TRUE(db.storedHasFile(*item));
    int fromZero = 0;
    // Counts requests without a range, the ones that fetch from the first byte. A second one would
    // mean that leaving had made the download start over.
    for (const auto& r : server->requests())
        fromZero += r.method == "GET" && r.range.isEmpty();
    EXPECT_EQ(fromZero, 1) << "leaving started nothing again";

    view = stage.open(item);
    EXPECT_TRUE(view->downloadGroup()->isHidden());
    EXPECT_FALSE(view->playGroup()->isHidden());
}

TEST_F(PlaySermonViewTest, ThePlayScreenOfAQueuedItemShowsItsProgressAndItsCancelLeavesTheQueue) {
    auto server = varelta::testing::startRecordingServer(300000);
    server->setFaults({.bytesPerSecond = 300000});
    Catalogue db(server->address());
    auto first = db.item(4);
    auto shown = db.item(5);
    DownloadQueue queue;
    queue.enqueue({first->uid(), shown->uid()});
    ASSERT_EQ(queue.status(shown->uid()), DownloadQueue::Status::Queued);
    Stage stage;
    QObject::connect(&stage.nav, &ViewNavigator::viewCreated, [&](View* v) {
        if (auto* play = qobject_cast<PlaySermonView*>(v))
            play->setQueue(&queue);
    });
    PlaySermonView* view = stage.open(shown);
    EXPECT_EQ(view->progLabel()->text(), "Waiting to download");
    EXPECT_EQ(view->butDownload()->text(), PlaySermonView::CANCEL_LABEL);
    EXPECT_TRUE(view->progBar()->isVisible());

    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.entry(shown->uid()).percent > 30; }, 20000)) << "never ran";
    EXPECT_TRUE(db.storedHasFile(*first));
    EXPECT_EQ(view->progBar()->valuePcent(), queue.entry(shown->uid()).percent);
    EXPECT_EQ(view->progLabel()->text(), QString("Downloading %1%").arg(queue.entry(shown->uid()).percent));
    EXPECT_EQ(view->downloader(), queue.downloader(shown->uid()));

    view->butDownload()->click();
    EXPECT_EQ(queue.status(shown->uid()), DownloadQueue::Status::None) << "cancelled in the queue";
    EXPECT_EQ(view->progLabel()->text(), "Download cancelled");
    EXPECT_EQ(view->butDownload()->text(), PlaySermonView::DOWNLOAD_LABEL);
    ASSERT_NE(view->downloader(), nullptr);
    EXPECT_FALSE(view->downloader()->isDownloading());
    EXPECT_FALSE(db.storedHasFile(*shown));
}

// A download the queue cannot succeed at by retrying: the screen on show says why, once.
TEST_F(PlaySermonViewTest, AnItemQueuedElsewhereThatFailsIsSaidOnItsScreen) {
    auto server = varelta::testing::startRecordingServer(200000);
    Catalogue db(server->address());
    auto item = db.item(4, {}, "S", 1, "no-such-recording");
    DownloadQueue queue;
    // 10 MB is under the 50 MB limit, so the queue pauses instead of starting, and the failure
    // comes only once the screen is there to tell it.
    setFreeMegabytes(10); // held until the screen is open
    queue.enqueue({item->uid()});
    ASSERT_TRUE(queue.isPaused());
    Stage stage;
    QObject::connect(&stage.nav, &ViewNavigator::viewCreated, [&](View* v) {
        if (auto* play = qobject_cast<PlaySermonView*>(v))
            play->setQueue(&queue);
    });
    PlaySermonView* view = stage.open(item);
    EXPECT_EQ(view->progLabel()->text(), "Not enough storage space.");
    setFreeMegabytes(1000);
    queue.resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->alert() != nullptr; }, 10000));
    EXPECT_EQ(view->alert()->text(), "This recording is not on the server.");
    EXPECT_EQ(view->progLabel()->text(), "Download Failed");
    EXPECT_EQ(view->butDownload()->text(), PlaySermonView::DOWNLOAD_LABEL);
    EXPECT_EQ(queue.status(item->uid()), DownloadQueue::Status::Failed);
}

TEST_F(PlaySermonViewTest, AnItemTheQueueStoresWhileItsScreenIsOpenBecomesPlayable) {
    auto server = varelta::testing::startRecordingServer(200000);
    Catalogue db(server->address());
    auto item = db.item(4);
    DownloadQueue queue;
    QSignalSpy stored(&queue, &DownloadQueue::stored);
    Stage stage;
    QObject::connect(&stage.nav, &ViewNavigator::viewCreated, [&](View* v) {
        if (auto* play = qobject_cast<PlaySermonView*>(v))
            play->setQueue(&queue);
    });
    PlaySermonView* view = stage.open(item);
    EXPECT_FALSE(view->downloadGroup()->isHidden());
    // Queued from outside the screen, as a list would do it; the button must turn to Cancel
    // although nobody touched it.
    queue.enqueue({item->uid()});
    EXPECT_EQ(view->butDownload()->text(), PlaySermonView::CANCEL_LABEL);
    ASSERT_TRUE(stored.wait(20000));
    // The screen follows the queue's signal and takes up the stored recording in place, without
    // being closed and opened again.
    EXPECT_TRUE(view->empThree()->hasFile());
    EXPECT_TRUE(view->downloadGroup()->isHidden());
    EXPECT_FALSE(view->playGroup()->isHidden());
    EXPECT_EQ(controls(view), STOPPED);
}
