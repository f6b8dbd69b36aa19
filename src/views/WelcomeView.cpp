/*
 * Builds a scrolling page of two fixed texts, a long introduction and a centred acknowledgement
 * below it. The texts are kept as untranslated source literals with "\r" as line break; the
 * constructor translates them and passes them through makeTextLabel, which turns the breaks into
 * "\n" by way of displayText. Both labels sit in a column inside the scroll area, and the home
 * button pops the screen off the navigator.
 */
#include "views/WelcomeView.h"

#include "platform/Touch.h"
#include "platform/ViewNavigator.h"
#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace varelta {

namespace {
// The macro only marks the text for translation and leaves it as it is. Its context has to stay
// equal to the class name, and the text the same in both uses, or tr() in the constructor finds no
// translation. The adjacent literals join into one string, so a paragraph break exists only where
// "\r\r" is written.
const char* const INTRODUCTION_SOURCE = QT_TRANSLATE_NOOP(
    "varelta::WelcomeView",
    "May these words be heard with an open heart, and may they bring light to whoever listens."
    "\r\r"
    "Welcome to the Varelta audio player."
    "\r\r"
    "I made this player so that I could carry these readings with me and listen to them on the way "
    "to work, on long evenings and on quiet mornings. I hope it keeps you good company as well."
    "\r\r"
    "The collection gathers the sermons, the letters and the sayings of Ostrevan. The texts are more "
    "than a thousand years old, and yet they speak of things that never age: faith and doubt, justice "
    "and the duties of those who govern, friendship, grief, the brevity of life and the worth of "
    "knowledge. Here they are presented as audio, one recording for every sermon, letter and saying, "
    "to be listened to in order or one at a time."
    "\r\r"
    "Ostrevan grew up in modest circumstances and learned early to earn his bread with his own hands. "
    "Those who knew him in his youth remembered a quiet listener who spoke little and weighed every "
    "word he said."
    "\r\r"
    "In his later years many came to him for counsel. He never sought wealth or rank, kept his house as "
    "plain as it had always been and was known to share his meal with anyone who knocked at his door."
    "\r\r"
    "He was admired for the beauty of his words, but more still for his fairness. He measured the strong "
    "and the weak by the same rule, and he taught that whoever holds power over others holds it only in "
    "trust for them."
    "\r\r"
    "He met hardship and betrayal with patience and never answered cruelty with cruelty. What he left "
    "behind is not a monument of stone but the words collected here, which have been read, copied and "
    "treasured ever since."
    "\r");

const char* const ACKNOWLEDGEMENT_SOURCE = QT_TRANSLATE_NOOP(
    "varelta::WelcomeView",
    "\r"
    "With thanks to the narrator and producer of these recordings, for the voice and the patient work "
    "behind every one of them.\r"
    "With thanks to all who copied, kept and handed down this literature through the centuries."
    "\r\r"
    "For my parents."
    "\r\r"
    "For my teachers."
    "\r\r"
    "For everyone who listens."
    "\r\r"
    "The publisher of Varelta");
} // namespace

// Both constants are built during static initialisation, before a translator can be installed, so
// they hold the source text. The labels therefore call tr() on the literals instead of using
// these.
const QString WelcomeView::INTRODUCTION = QString::fromUtf8(INTRODUCTION_SOURCE);
const QString WelcomeView::ACKNOWLEDGEMENT = QString::fromUtf8(ACKNOWLEDGEMENT_SOURCE);

QString WelcomeView::displayText(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

namespace {

// The size is given before scaling; UIManager::sp converts it to pixels. The parent owns the
// label.
QLabel* makeTextLabel(const QString& text, int pixelSize, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(WelcomeView::displayText(text), parent);
    label->setWordWrap(true);
    // Without this the label would guess the format and could read parts of the text as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont f = label->font();
    f.setPixelSize(UIManager::sp(pixelSize));
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

} // namespace

WelcomeView::WelcomeView(QWidget* parent) : View(parent) {
    setTitle(tr("Welcome"));

    _butHome = new ButtonEx(UIManager::icon(UIManager::HOME_ICON), QString());
    _butHome->setObjectName(QStringLiteral("butHome"));
    _butHome->setToolTip(tr("Home"));
    _butHome->setAccessibleName(tr("Home"));
    // A view that is not on a navigator has nothing to go back to, so the click is then ignored.
    connect(_butHome, &ButtonEx::clicked, this, [this] {
        if (navigator())
            navigator()->pop();
    });
    setNavigationContent({_butHome});
    // An empty action area hides the application's options menu on this screen.
    setActionContent({});

    _scroller = new QScrollArea(this);
    _scroller->setObjectName(QStringLiteral("scroller"));
    _scroller->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so the labels wrap to it and scrolling is
    // needed in the vertical direction only.
    _scroller->setWidgetResizable(true);
    _scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    enableKineticScrolling(_scroller);

    // Made without a parent; setWidget below hands it to the scroll area, which then owns it.
    _vg = new QWidget;
    _vg->setObjectName(QStringLiteral("vg"));
    auto* column = new QVBoxLayout(_vg);
    const int margin = UIManager::dp(16);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(UIManager::dp(8));

    _trackDetail = makeTextLabel(tr(INTRODUCTION_SOURCE), 17, QColor(UIManager::THEME_FG_ALT_COLOR), _vg);
    _trackDetail->setObjectName(QStringLiteral("trackDetail"));
    _sign = makeTextLabel(tr(ACKNOWLEDGEMENT_SOURCE), 16, QColor(UIManager::THEME_FG_COLOR), _vg);
    _sign->setObjectName(QStringLiteral("sign"));
    // Replaces the left alignment that makeTextLabel has set.
    _sign->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(_trackDetail);
    column->addWidget(_sign);
    // Takes up spare height, so that on a tall screen the texts stay together at the top.
    column->addStretch(1);
    _scroller->setWidget(_vg);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scroller);
}

} // namespace varelta
