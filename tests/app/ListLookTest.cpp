// Every list looks the same however it is reached: white rows with dark text on a white ground, in the
// catalogue, the playlists, a playlist's entries and the lookup that adds to it, before and after the
// others were shown.
#include "Shots.h"

#include "dataobj/ADM.h"
#include "platform/NavigatorDisplay.h"
#include "platform/ViewNavigator.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/ItemList.h"
#include "ui/components/MenuList.h"
#include "ui/lookup/BrowseLookup.h"
#include "ui/utils/UIManager.h"
#include "views/PlayHeadView.h"
#include "views/PlayItemsView.h"
#include "views/SermonsView.h"
#include "views/Varelta.h"
#include "views/VareltaHomeView.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using namespace varelta;

namespace {

const shots::Shot& homeShot() {
    for (const auto& shot : shots::all())
        if (shot.name == "shell-home")
            return shot;
    throw std::runtime_error("no shot shell-home");
}

template <typename ViewT> ViewT* waitForScreen(Varelta* window) {
    // A screen that never comes shows as null to the caller's check.
    (void)QTest::qWaitFor([&] { return qobject_cast<ViewT*>(window->navigator()->activeView()) != nullptr; }, 5000);
    // The slide in ends and the rows are laid out.
    QTest::qWait(NavigatorDisplay::SLIDE_MS + 100);
    return qobject_cast<ViewT*>(window->navigator()->activeView());
}

// What the list shows, as the user sees it: the ground of its first row, the darkest ink of that
// row's label, and the ground below the last row when the rows do not fill the list.
struct Look {
    QColor row;
    int labelInk = 255;
    QColor below;
};

Look lookOf(ItemList* list) {
    Look look;
    QWidget* window = list->window();
    const QImage shot = window->grab().toImage();
    const auto at = [&](int x, int y) {
        const QPoint p = list->viewport()->mapTo(window, QPoint(x, y));
        return shot.pixelColor(p);
    };
    if (list->count() == 0)
        return look;
    const QRect first = list->visualRect(list->model()->index(0, 0));
    look.row = at(first.left() + first.width() * 3 / 4, first.top() + 3);
    for (int x = first.left(); x < first.left() + first.width() / 2; ++x)
        for (int y = first.top() + 2; y < first.center().y(); ++y)
            look.labelInk = std::min(look.labelInk, at(x, y).lightness());
    const QRect last = list->visualRect(list->model()->index(list->count() - 1, 0));
    const int height = list->viewport()->height();
    if (last.bottom() + 10 < height)
        look.below = at(list->viewport()->width() / 2, height - 4);
    return look;
}

void expectWhiteList(ItemList* list, const char* where) {
    ASSERT_NE(list, nullptr) << where;
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() > 0; }, 3000)) << where << ": no rows";
    const Look look = lookOf(list);
    EXPECT_EQ(look.row, QColor(Qt::white)) << where << ": row ground " << look.row.name().toStdString();
    EXPECT_LT(look.labelInk, 90) << where << ": the label is not drawn dark";
    if (look.below.isValid()) {
        EXPECT_EQ(look.below, QColor(Qt::white)) << where << ": ground below the rows "
                                                  << look.below.name().toStdString();
    }
}

void tapMenuRow(VareltaHomeView* home, const QString& id) {
    auto* menu = home->findChild<MenuList*>("menu");
    ASSERT_NE(menu, nullptr);
    for (int row = 0; row < menu->model()->rowCount(); ++row)
        if (menu->itemAt(row) && menu->itemAt(row)->id() == id) {
            const QRect r = menu->visualRect(menu->model()->index(row, 0));
            QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, r.center());
            return;
        }
    FAIL() << "no home row " << id.toStdString();
}

} // namespace

TEST(ListLookTest, EveryListIsWhiteWithDarkTextWhereverItIsReached) {
    ASSERT_TRUE(shots::run(homeShot(), QSize(480, 800), [&](QWidget*, shots::Context& ctx) {
        Varelta* window = ctx.window;
        auto list = std::make_shared<PlayHead>();
        list->setName("Morning");
        data::Responder r;
        ADM::DMan().insert(list, &r);

        tapMenuRow(waitForScreen<VareltaHomeView>(window), VareltaHomeView::SERMONS);
        auto* sermons = waitForScreen<SermonsView>(window);
        expectWhiteList(sermons ? sermons->itemListUI() : nullptr, "catalogue from the home menu");
        window->navigator()->pop();

        tapMenuRow(waitForScreen<VareltaHomeView>(window), VareltaHomeView::PLAYLISTS);
        auto* playlists = waitForScreen<PlayHeadView>(window);
        expectWhiteList(playlists ? playlists->itemListUI() : nullptr, "playlists");
        window->navigator()->push<PlayItemsView>(data::Value(data::EntityPtr(list)), data::Value("VIEW"),
                                                 Transition::None);
        auto* entries = waitForScreen<PlayItemsView>(window);
        if (!entries)
            return false;
        entries->queryAvailable();
        BrowseLookup* lookup = entries->lookup();
        expectWhiteList(lookup ? lookup->list() : nullptr, "the add lookup");
        if (lookup)
            lookup->closeButton(BrowseLookup::CANCEL)->click();
        window->navigator()->pop();
        window->navigator()->pop();

        tapMenuRow(waitForScreen<VareltaHomeView>(window), VareltaHomeView::SERMONS);
        sermons = waitForScreen<SermonsView>(window);
        expectWhiteList(sermons ? sermons->itemListUI() : nullptr, "catalogue after the lookup was shown");
        return true;
    }));
}
