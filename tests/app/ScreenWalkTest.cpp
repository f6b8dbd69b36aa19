// Walks every screen and pop-up of the screenshot tool: each control a user can reach must tell a
// screen reader what it is, and with the pseudo-translation no text of the title bar, the menus or the
// buttons may be cut off.
#include "Shots.h"

#include "platform/TextFit.h"
#include "platform/Translations.h"
#include "views/Varelta.h"
#include "ui/utils/UIManager.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <tuple>

// The size in a test's name and failure message.
void PrintTo(const QSize& size, std::ostream* os) {
    *os << size.width() << "x" << size.height();
}

using namespace varelta;

namespace {

// A phone upright, a small phone, and a phone or small tablet on its side.
const QSize SHOT_SIZES[] = {{480, 800}, {360, 640}, {800, 480}};

std::vector<std::string> shotNames() {
    std::vector<std::string> names;
    for (const auto& shot : shots::all())
        names.push_back(shot.name.toStdString());
    return names;
}

const shots::Shot& shotNamed(const std::string& name) {
    for (const auto& shot : shots::all())
        if (shot.name.toStdString() == name)
            return shot;
    throw std::runtime_error("no shot " + name);
}

// What a user can reach: shown, enabled, and something to act on or type into. A list's own scroll
// bars are part of the list, a text input's clear button part of the input.
bool isControl(const QWidget* w) {
    if (!w->isVisible() || !w->isEnabled() || qobject_cast<const QScrollBar*>(w) ||
        w->inherits("QLineEditIconButton"))
        return false;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

QString describe(const QWidget* w) {
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// The window, and the shot's own widget when it is another top-level one (the splash).
QList<QWidget*> widgetsOf(QWidget* target, const shots::Context& ctx) {
    QList<QWidget*> all = ctx.window->findChildren<QWidget*>();
    if (target != ctx.window) {
        all += target;
        all += target->findChildren<QWidget*>();
    }
    return all;
}

QStringList unnamedControls(QWidget* target, const shots::Context& ctx) {
    QStringList faults;
    int controls = 0;
    for (QWidget* w : widgetsOf(target, ctx)) {
        if (!isControl(w))
            continue;
        ++controls;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (!iface) {
            faults << describe(w) + " has no accessible interface";
            continue;
        }
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            faults << describe(w) + " has no accessible name";
        const QAccessible::Role role = iface->role();
        if (role == QAccessible::NoRole || role == QAccessible::Client)
            faults << describe(w) + " has no role of its own";
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model() && view->model()->rowCount() > 0) {
            QAccessibleInterface* row = iface->childCount() > 0 ? iface->child(0) : nullptr;
            if (!row || row->text(QAccessible::Name).trimmed().isEmpty())
                faults << describe(w) + " does not expose its rows";
        }
    }
    if (controls == 0 && target == ctx.window)
        faults << "no control found at all";
    return faults;
}

class ScreenWalkTest : public ::testing::TestWithParam<std::tuple<std::string, QSize>> {
protected:
    void SetUp() override { UIManager::applyTheme(); }
    void TearDown() override {
        Translations::remove();
        TextFit::forgetCuts();
    }
};

TEST_P(ScreenWalkTest, EveryReachableControlHasANameAndARole) {
    QStringList faults;
    const auto& [name, size] = GetParam();
    ASSERT_TRUE(shots::run(shotNamed(name), size, [&](QWidget* target, shots::Context& ctx) {
        faults = unnamedControls(target, ctx);
        return true;
    }));
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

TEST_P(ScreenWalkTest, PseudoTranslatedTextsAreNotCutOff) {
    ASSERT_EQ(Translations::install({QString::fromLatin1(Translations::PSEUDO_LANGUAGE)}),
              QString::fromLatin1(Translations::PSEUDO_LANGUAGE));
    QStringList cut;
    const auto& [name, size] = GetParam();
    ASSERT_TRUE(shots::run(shotNamed(name), size, [&](QWidget* target, shots::Context&) {
        TextFit::forgetCuts();
        target->grab(); // paints everything once, as the user would see it
        // Only the program's own texts count: a title from the catalogue may be cut.
        for (const QString& text : TextFit::cutTexts())
            if (text.contains(QRegularExpression(QString::fromUtf8("[áçéîñöśüýź]"))))
                cut << text;
        return true;
    }));
    EXPECT_TRUE(cut.isEmpty()) << "cut off: " << cut.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shots, ScreenWalkTest, ::testing::Combine(::testing::ValuesIn(shotNames()),
                                                                   ::testing::ValuesIn(SHOT_SIZES)),
                         [](const ::testing::TestParamInfo<ScreenWalkTest::ParamType>& info) {
                             std::string name = std::get<0>(info.param);
                             const QSize size = std::get<1>(info.param);
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name + "_" + std::to_string(size.width()) + "x" + std::to_string(size.height());
                         });

} // namespace
