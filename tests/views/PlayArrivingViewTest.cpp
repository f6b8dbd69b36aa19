// A listener's way through the real window to an item that is not stored: Play beside the download
// button sounds it while it downloads, the bar's second shade grows, and Back keeps it sounding.
#include "views/Varelta.h"

#include "dataobj/ADM.h"
#include "listening/ArrivingPlay.h"
#include "listening/DownloadQueue.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/ManualClockOutput.h"
#include "support/RecordingHost.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/ItemList.h"
#include "views/NowPlayingStrip.h"
#include "views/PlayBar.h"
#include "views/PlaySermonView.h"
#include "views/SermonsView.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace varelta;

TEST(PlayArrivingViewTest, PlayOnAnItemNotStoredSoundsWhileItDownloadsAndBackKeepsItWithTheStrip) {
    ManualClock clock(200);
    QTemporaryDir docs;
    ASSERT_TRUE(docs.isValid());
    FileSystem::setDocumentsFolder(docs.path());
    ADM::releaseInstance();
    {
        auto window = std::make_unique<Varelta>();
        window->resize(480, 800);
        window->show();
        window->start();
        ADM::instance().setParamValue(ListeningSession::KEEP_PLAYING, "TRUE", "STRING");
        // The catalogue's own recordings, which the closing check compares with what it knows; one of
        // about 1.5 MB, about 12 s of download at 128 kB/s.
        auto host = varelta::testing::startRecordingServer();
        host->setFaults({.bytesPerSecond = 128'000});
        ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, host->address().toStdString());
        ViewNavigator* nav = window->navigator();
        nav->pushView([] { return new SermonsView; }, {}, data::Value("S"), Transition::None);
        auto* list = qobject_cast<SermonsView*>(nav->activeView());
        ASSERT_NE(list, nullptr);
        int row = -1;
        std::int64_t off = 0;
        for (int i = 0; i < int(list->items().size()); ++i) {
            const auto e = std::dynamic_pointer_cast<EmpThree>(list->items()[std::size_t(i)].asEntity());
            const auto source = ADM::instance().knownSource(e->uid());
            if (e->hasFile() || e->download().empty() || !source)
                continue;
            const std::int64_t by = std::abs(source->length - 1'500'000);
            if (row < 0 || by < off) {
                row = i;
                off = by;
            }
        }
        ASSERT_GE(row, 0);
        const auto item = std::dynamic_pointer_cast<EmpThree>(list->items()[std::size_t(row)].asEntity());
        ItemList* rows = list->itemListUI();
        rows->scrollTo(rows->model()->index(row, 0));
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                          rows->visualRect(rows->model()->index(row, 0)).center());
        auto* play = qobject_cast<PlaySermonView*>(nav->activeView());
        ASSERT_NE(play, nullptr);
        ASSERT_TRUE(play->butPlayArriving()->isVisible());
        EXPECT_TRUE(play->butDownload()->isVisible()) << "the download button stays beside it";

        play->butPlayArriving()->click();
        ListeningSession* session = window->session();
        EXPECT_EQ(window->queue()->status(item->uid()), DownloadQueue::Status::Downloading);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return session->playback()->isPlaying() && clock.latest() &&
                       clock.latest()->pulledUSecs() > 0;
            },
            20000));
        EXPECT_TRUE(play->playBar()->isVisible());
        EXPECT_FALSE(play->butPlayArriving()->isVisible())
            << "the play controls have taken the panel's place";
        const double first = play->playBar()->storedShare();
        EXPECT_GT(first, 0);
        EXPECT_LT(first, 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return play->playBar()->storedShare() > first + 0.05; }, 10000))
            << "the stored shade grows";
        clock.advance(2000);
        EXPECT_NEAR(session->playback()->position(), 2000, 250);

        play->leave(PlaySermonView::LeaveTo::Previous);
        ASSERT_TRUE(QTest::qWaitFor([&] { return nav->activeView() == list; }, 5000));
        EXPECT_TRUE(session->playback()->isPlaying()) << "Back keeps the sound going";
        NowPlayingStrip* strip = window->strip();
        ASSERT_TRUE(strip->isVisible());
        EXPECT_TRUE(strip->timeLabel()->text().contains("00:02")) << strip->timeLabel()->text().toStdString();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return item->hasFile() || ADM::instance().getEmpThree(item->uid())->hasFile(); }, 30000));
        EXPECT_TRUE(session->playback()->isPlaying()) << "the stored recording sounds on";
        EXPECT_EQ(window->queue()->status(item->uid()), DownloadQueue::Status::None);
        session->close();
    }
    ADM::releaseInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Device::resetForTests();
    FileSystem::setDocumentsFolder({});
}
