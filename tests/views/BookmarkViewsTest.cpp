#include "views/BookmarkPanel.h"

#include "components/MediaButton.h"
#include "components/VolumeControlVert.h"
#include "dataobj/ADM.h"
#include "listening/BookmarkExporter.h"
#include "listening/BookmarkKeeper.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "platform/Device.h"
#include "platform/ViewNavigator.h"
#include "platform/audio/AudioFixtures.h"
#include "platform/audio/ManualClock.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"
#include "ui/callout/CalloutMenu.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/ItemList.h"
#include "ui/components/MenuList.h"
#include "ui/file/FileChooser.h"
#include "ui/lookup/TextInputEx.h"
#include "views/BookmarkActions.h"
#include "views/BookmarkNoteEditor.h"
#include "views/BookmarkNotice.h"
#include "views/BookmarksView.h"
#include "views/ClipSpanEditor.h"
#include "views/NowPlayingStrip.h"
#include "views/PlayBar.h"
#include "views/PlaySermonView.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace varelta;
using namespace varelta::testing;
using data::Value;

namespace {

class Below : public View {};

class BookmarkViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Device::resetForTests();
        ADM::releaseInstance();
        ADM& adm =
            ADM::instance({.shippedFile = dir.filePath("none.db"), .workingFile = dir.filePath("w/v.db")});
        adm.setParamValue(ADM::DOWNLOAD_HOST, "http://127.0.0.1:9");
        adm.setParamValue(ADM::PROBE_ADDRESS, "http://127.0.0.1:9");
        item = stored(1, "Sermon 1", 2297);
        session = std::make_unique<ListeningSession>();
        frame.resize(480, 800);
        QObject::connect(&nav, &ViewNavigator::viewCreated, &frame, [this](View* v) {
            if (auto* play = qobject_cast<PlaySermonView*>(v))
                play->setSession(session.get());
            if (auto* marks = qobject_cast<BookmarksView*>(v))
                marks->setSession(session.get());
            v->setParent(&frame);
            v->setGeometry(frame.rect());
            v->show();
        });
        frame.show();
        nav.push<Below>();
    }
    void TearDown() override {
        while (nav.length() > 1)
            nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session.reset();
        ADM::releaseInstance();
        Device::resetForTests();
    }
    static std::shared_ptr<EmpThree> stored(int seq, const std::string& name, int frames) {
        auto e = TempCatalogue::item("S", seq, name);
        auto d = std::make_shared<EmpDetail>();
        d->setEtId(e->uid());
        TempCatalogue::insert(d);
        if (frames > 0)
            storeRecording(e, repeatedFrames(cbrSample("S-1-1"), frames));
        return e;
    }
    PlaySermonView* openPlayScreen() {
        nav.push<PlaySermonView>(Value(data::EntityPtr(item)));
        auto* view = qobject_cast<PlaySermonView*>(nav.activeView());
        EXPECT_TRUE(view && view->playBar()->isEnabled());
        return view;
    }
    static void pickFrom(MenuList* menu, const QString& id) {
        int row = -1;
        for (int i = 0; i < menu->count(); ++i)
            if (menu->itemAt(i)->id() == id)
                row = i;
        ASSERT_GE(row, 0) << id.toStdString();
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {},
                          menu->visualRect(menu->model()->index(row, 0)).center());
    }

    ManualClock clock;
    QTemporaryDir dir;
    std::shared_ptr<EmpThree> item;
    std::unique_ptr<ListeningSession> session;
    ViewNavigator nav;
    QWidget frame;
};

} // namespace

TEST_F(BookmarkViewsTest, TheButtonAndTheBKeyMarkThePlaceAndAddNoteTakesANote) {
    PlaySermonView* view = openPlayScreen();
    ASSERT_TRUE(view);
    BookmarkPanel* panel = view->bookmarkPanel();
    ASSERT_TRUE(view->actionContent().contains(panel->butBookmark())) << "in the title bar";
    EXPECT_TRUE(panel->butBookmark()->isEnabled());
    EXPECT_FALSE(panel->butBookmark()->accessibleName().isEmpty());
    EXPECT_FALSE(panel->list()->isVisibleTo(view)) << "no bookmarks, no list";

    view->playClicked();
    clock.advance(3500);
    panel->butBookmark()->click();
    EXPECT_TRUE(session->playback()->isPlaying()) << "the sound goes on";
    ASSERT_TRUE(panel->notice()->isVisibleTo(view));
    EXPECT_EQ(panel->notice()->label()->text(), QStringLiteral("Bookmark added at 0:00:03"));
    EXPECT_EQ(panel->notice()->button()->text(), QStringLiteral("Add note"));
    EXPECT_EQ(panel->notice()->button()->accessibleName(), QStringLiteral("Add note"));
    ASSERT_EQ(panel->list()->count(), 1);
    EXPECT_TRUE(panel->list()->isVisibleTo(view));

    panel->notice()->button()->click();
    BookmarkNoteEditor* editor = panel->actions()->editor();
    ASSERT_TRUE(editor && editor->isOpen());
    EXPECT_FALSE(editor->edit()->accessibleName().isEmpty());
    // Typing a "b" into the note marks nothing.
    editor->edit()->setFocus();
    QTest::keyClicks(editor->edit(), QStringLiteral("bible study"));
    QTest::keyClick(editor->edit(), Qt::Key_Return);
    QTest::keyClicks(editor->edit(), QStringLiteral("second line"));
    editor->butSave()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto all = ADM::instance().bookmarks(BookmarkStore::Order::Newest);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().note, "bible study\nsecond line");
    EXPECT_EQ(QString::fromStdString(panel->list()->items().front().asRecord()->get("note").toString()),
              QStringLiteral("bible study"))
        << "the list shows the first line";

    // The B key, from the screen.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_B);
    EXPECT_EQ(ADM::instance().bookmarks(BookmarkStore::Order::Newest).size(), 2u);
    EXPECT_EQ(panel->list()->count(), 2);
    EXPECT_TRUE(session->playback()->isPlaying());
}

TEST_F(BookmarkViewsTest, APlayScreenRowPlaysFromItsPlaceAndItsMenuDeletesWithUndo) {
    PlaySermonView* view = openPlayScreen();
    BookmarkPanel* panel = view->bookmarkPanel();
    ASSERT_TRUE(session->playback()->seekTo(42000));
    ASSERT_TRUE(panel->addHere());
    const auto mark = ADM::instance().bookmarks(BookmarkStore::Order::Newest).front();
    ASSERT_TRUE(session->playback()->seekTo(1000));
    ItemList* list = panel->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_EQ(session->state(), ListeningSession::State::Playing);
    EXPECT_EQ(session->playback()->positionSample(), mark.sample);

    LongPressMenuEvent del;
    del.id = BookmarkActions::DELETE;
    del.selectedItem = list->itemAt(0);
    panel->actions()->handle(del);
    EXPECT_EQ(list->count(), 0);
    ASSERT_TRUE(panel->notice()->isVisibleTo(view));
    EXPECT_EQ(panel->notice()->button()->text(), QStringLiteral("Undo"));
    panel->notice()->button()->click();
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(ADM::instance().bookmark(mark.id)->sample, mark.sample);

    // The item's bookmarks alone, from the same menu.
    BookmarkStore::Bookmark elsewhere;
    elsewhere.uid = stored(2, "Sermon 2", 0)->uid();
    elsewhere.rate = 22050;
    ASSERT_TRUE(ADM::instance().addBookmark(elsewhere));
    const QString csv = dir.filePath("one.csv");
    EXPECT_EQ(panel->actions()->exportItem(item->uid(), csv), QString());
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), BookmarkExporter::csv(ADM::instance().bookmarksOf(item->uid())));
    EXPECT_TRUE(panel->list()->menuItems().size() > BookmarkActions::menuItems().size()) << "with the export";
}

TEST_F(BookmarkViewsTest, TheStripsHoldMenuBookmarksThePlaceHeard) {
    NowPlayingStrip strip(session.get(), &frame);
    strip.show();
    session->open(Value(data::EntityPtr(item)));
    session->play();
    clock.advance(2000);
    // Held still: the menu opens and the release opens no play screen.
    QSignalSpy opened(&strip, &NowPlayingStrip::openRequested);
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(20, 10));
    QSignalSpy held(const_cast<QTimer*>(strip.holdTimer()), &QTimer::timeout);
    ASSERT_TRUE(held.wait(NowPlayingStrip::HOLD_MS + 1000));
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(opened.count(), 0);
    ASSERT_TRUE(strip.menu() && strip.menu()->isOpen());
    pickFrom(strip.menu()->menu(), NowPlayingStrip::MENU_BOOKMARK);
    const auto all = ADM::instance().bookmarks(BookmarkStore::Order::Newest);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_NEAR(all.front().positionMs(), 2000, 30);
    EXPECT_TRUE(session->playback()->isPlaying());
    EXPECT_TRUE(strip.notice()->isVisibleTo(&frame));
    EXPECT_EQ(strip.notice()->button()->text(), QStringLiteral("Add note"));
}

namespace {

// Bookmarks over `items` items, `perItem` each, notes numbered; created one millisecond apart.
void fill(int items, int perItem, const std::string& word = "note") {
    std::int64_t created = 1000;
    for (int i = 0; i < items; ++i) {
        auto e = TempCatalogue::item("S", 100 + i, "Item " + std::to_string(1000 + i));
        for (int k = 0; k < perItem; ++k) {
            BookmarkStore::Bookmark b;
            b.uid = e->uid();
            b.sample = 44100LL * (k + 1);
            b.rate = 44100;
            b.note = word + " " + std::to_string(i) + "." + std::to_string(k);
            b.created = created++;
            ASSERT_TRUE(ADM::instance().addBookmark(b));
        }
    }
}

} // namespace

TEST_F(BookmarkViewsTest, TheBookmarksScreenListsAThousandNewestFirstOrByItemAndSearchesTheNotes) {
    fill(40, 25);
    nav.push<BookmarksView>();
    auto* view = qobject_cast<BookmarksView*>(nav.activeView());
    ASSERT_TRUE(view);
    ASSERT_EQ(view->list()->count(), 1000);
    EXPECT_EQ(view->shown().front().note, "note 39.24") << "newest first";
    EXPECT_EQ(view->list()->items().front().asRecord()->get("place").toString(), "0:00:25 · Item 1039");
    for (QWidget* w : std::initializer_list<QWidget*>{view->search(), view->butNewest(), view->butByItem(),
                                                      view->list(), view->butBack()})
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();

    view->butByItem()->click();
    EXPECT_EQ(view->shown().front().note, "note 0.0");
    EXPECT_EQ(view->shown().back().note, "note 39.24");
    EXPECT_TRUE(view->butByItem()->isChecked());
    EXPECT_FALSE(view->butNewest()->isChecked());

    view->search()->setText(QStringLiteral("39.2"));
    view->reload();
    EXPECT_EQ(view->list()->count(), 6) << "39.2 and 39.20 to 39.24";
    view->search()->setText(QStringLiteral("nothing like it"));
    view->reload();
    EXPECT_EQ(view->list()->count(), 0);
    EXPECT_TRUE(view->emptyLabel()->isVisibleTo(view));
    EXPECT_TRUE(view->emptyLabel()->text().contains(QStringLiteral("nothing like it")));
}

// Accents are ignored as in the lists: "eloge" finds "Éloge".
TEST_F(BookmarkViewsTest, ASearchTakesPercentUnderscoreAndAccentsLiterally) {
    for (const char* note : {"100% sure", "100 sure", "a_b", "axb", "Éloge de l'été", "eloge"}) {
        BookmarkStore::Bookmark b;
        b.uid = item->uid();
        b.rate = 44100;
        b.note = note;
        ASSERT_TRUE(ADM::instance().addBookmark(b));
    }
    nav.push<BookmarksView>();
    auto* view = qobject_cast<BookmarksView*>(nav.activeView());
    const struct {
        const char* search;
        int count;
    } cases[] = {{"%", 1}, {"_", 1}, {"ÉTÉ", 1}, {"éloge", 2}, {"eloge", 2}, {"ete", 1}, {"sure", 2}};
    for (const auto& c : cases) {
        view->search()->setText(QString::fromUtf8(c.search));
        view->reload();
        EXPECT_EQ(view->list()->count(), c.count) << c.search;
    }
}

TEST_F(BookmarkViewsTest, ATapOnTheBookmarksScreenOpensThePlayScreenPlayingFromTheExactPlace) {
    BookmarkStore::Bookmark b;
    b.uid = item->uid();
    // The catalogue sample's rate.
    b.rate = 22050;
    b.sample = 22050LL * 31 + 17;
    b.note = "here";
    ASSERT_TRUE(ADM::instance().addBookmark(b));
    nav.push<BookmarksView>();
    auto* view = qobject_cast<BookmarksView*>(nav.activeView());
    ItemList* list = view->list();
    ASSERT_EQ(list->count(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return qobject_cast<PlaySermonView*>(nav.activeView()) != nullptr; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->state() == ListeningSession::State::Playing; }, 3000));
    EXPECT_EQ(session->empThree()->uid(), item->uid());
    EXPECT_EQ(session->playback()->positionSample(), b.sample);
}

TEST_F(BookmarkViewsTest, ExportWritesTheBookmarksOnShowAndSaysWhenItCannot) {
    fill(2, 2);
    nav.push<BookmarksView>();
    auto* view = qobject_cast<BookmarksView*>(nav.activeView());
    const QString md = dir.filePath("out/marks.md");
    QDir().mkpath(dir.filePath("out"));
    EXPECT_EQ(view->exportTo(md), QString());
    QFile file(md);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              BookmarkExporter::markdown(ADM::instance().bookmarks(BookmarkStore::Order::ByItem)));
    EXPECT_TRUE(view->notice()->label()->text().contains(QStringLiteral("4")));
    const QString error = view->exportTo(dir.filePath("no/such/folder/marks.csv"));
    EXPECT_TRUE(error.contains(QStringLiteral("could not be written"))) << error.toStdString();
}

// Save clip, from a row's menu: the span the settings ask (10 s before and 20 s after unless
// changed), a message when the recording is not stored.
TEST_F(BookmarkViewsTest, SaveClipWritesTheSpanTheSettingsAskAndSaysWhyWhenItCannot) {
    PlaySermonView* view = openPlayScreen();
    BookmarkPanel* panel = view->bookmarkPanel();
    ASSERT_TRUE(session->playback()->seekTo(30000));
    ASSERT_TRUE(panel->addHere());
    const std::int64_t id = ADM::instance().bookmarks(BookmarkStore::Order::Newest).front().id;
    const auto seconds = [](const QString& path) {
        const Pcm pcm = decodeAll(blobOf(readFile(path)));
        return pcm.rate ? double(pcm.frames()) / pcm.rate : 0.0;
    };
    const QString standard = dir.filePath("standard.mp3");
    ASSERT_EQ(panel->actions()->saveClip(id, standard), QString());
    EXPECT_NEAR(seconds(standard), 30.0, 0.2);
    EXPECT_TRUE(panel->notice()->label()->text().contains(QStringLiteral("standard.mp3")));
    // The span chosen before the file: kept for the next clip.
    ClipSpanEditor* span = panel->actions()->chooseClip(id);
    ASSERT_TRUE(span && span->isOpen());
    EXPECT_EQ(span->before(), 10);
    EXPECT_EQ(span->after(), 20);
    // Two steps fewer before, three fewer after: 0 and 5 s.
    span->stepper(0)->click();
    span->stepper(0)->click();
    EXPECT_FALSE(span->stepper(0)->isEnabled()) << "none before is the least";
    for (int i = 0; i < 3; ++i)
        span->stepper(2)->click();
    span->butSave()->click();
    EXPECT_EQ(ADM::instance().getParamValue(BookmarkActions::CLIP_SECONDS_BEFORE),
              std::optional<std::string>("0"));
    EXPECT_EQ(ADM::instance().getParamValue(BookmarkActions::CLIP_SECONDS_AFTER),
              std::optional<std::string>("5"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (auto* chooser = frame.findChild<FileChooser*>())
        chooser->close();
    const QString shorter = dir.filePath("shorter.mp3");
    ASSERT_EQ(panel->actions()->saveClip(id, shorter), QString());
    EXPECT_NEAR(seconds(shorter), 5.0, 0.2);
    ADM::instance().setParamValue(BookmarkActions::CLIP_SECONDS_BEFORE, "not a number");
    ASSERT_EQ(panel->actions()->saveClip(id, shorter), QString());
    EXPECT_NEAR(seconds(shorter), 15.0, 0.2) << "an unreadable setting counts as unset";
    ADM::instance().setParamValue(BookmarkActions::CLIP_SECONDS_BEFORE, "not a number");
    ASSERT_EQ(panel->actions()->saveClip(id, shorter), QString());
    EXPECT_NEAR(seconds(shorter), 15.0, 0.2) << "an unreadable setting counts as unset";

    ASSERT_TRUE(ADM::instance().removeRecordings({item->uid()}));
    const QString none = dir.filePath("none.mp3");
    EXPECT_TRUE(panel->actions()->saveClip(id, none).contains(QStringLiteral("not on the device")));
    EXPECT_FALSE(QFile::exists(none));
    EXPECT_EQ(ADM::instance().bookmarks(BookmarkStore::Order::Newest).size(), 1u) << "the bookmark stays";
}

// With bookmarks listed, the play screen's controls still fit from a small phone to a phone on its
// side: none leaves the screen or lies over another.
TEST_F(BookmarkViewsTest, WithBookmarksListedThePlayControlsStillFit) {
    for (std::int64_t s : {22050LL * 3, 22050LL * 9, 22050LL * 27}) {
        BookmarkStore::Bookmark b;
        b.uid = item->uid();
        b.rate = 22050;
        b.sample = s;
        b.note = "A note long enough to fill the row it is shown in, and then some more words";
        ASSERT_TRUE(ADM::instance().addBookmark(b));
    }
    for (const QSize size : {QSize(320, 568), QSize(360, 640), QSize(640, 360), QSize(800, 480)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        frame.resize(size);
        PlaySermonView* view = openPlayScreen();
        ASSERT_TRUE(view);
        view->setGeometry(frame.rect());
        QCoreApplication::processEvents();
        ASSERT_EQ(view->bookmarkPanel()->list()->count(), 3);
        std::vector<QWidget*> shown{view->playBar(),  view->butPlay(),        view->butPause(),
                                    view->butStop(),  view->butReset(),       view->butSkipBack(),
                                    view->butSleep(), view->butSkipForward(), view->butSlower(),
                                    view->butFaster()};
        shown.push_back(view->volumeCon());
        shown.push_back(view->bookmarkPanel()->list());
        auto place = [view](const QWidget* w) { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); };
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const QWidget* w = shown[i];
            // The list gives way where there is no room for it: it draws nothing.
            auto given = [](const QWidget* x) {
                auto* list = qobject_cast<const ItemList*>(x);
                return list && !list->viewport()->isVisibleTo(list);
            };
            if (!w->isVisibleTo(view) || given(w))
                continue;
            EXPECT_TRUE(view->rect().contains(place(w)))
                << w->objectName().toStdString() << " leaves the screen";
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                if (shown[j]->isVisibleTo(view) && !given(shown[j]))
                    EXPECT_FALSE(place(w).intersects(place(shown[j])))
                        << w->objectName().toStdString() << " overlaps "
                        << shown[j]->objectName().toStdString();
        }
        if (size.height() >= 640)
            EXPECT_GE(view->bookmarkPanel()->list()->height(),
                      view->bookmarkPanel()->list()->sizeHintForRow(0))
                << "a row at least where there is room";
        nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
