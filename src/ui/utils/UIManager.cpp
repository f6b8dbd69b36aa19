#include "ui/utils/UIManager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QIconEngine>
#include <QMap>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QScreen>
#include <QStyle>
#include <QSvgRenderer>
#include <QWidget>

#include <array>
#include <algorithm>
#include <cmath>
#include <memory>

namespace varelta {

namespace {

constexpr std::array<const char*, UIManager::ICON_COUNT> ICON_FILES = {
    "home.svg",       "exit.svg",     "search.svg",   "dropdown.svg",    "add.svg",      "save.svg",
    "back.svg",       "close.svg",    "go.svg",       "go_disabled.svg", "speaker.svg",  "play.svg",
    "pause.svg",      "stop.svg",     "download.svg", "delete.svg",      "edit.svg",     "playlist.svg",
    "restart.svg",    "previous.svg", "next.svg",     "blank24.svg",     "play24.svg",   "favourite24.svg",
    "download24.svg", "pause24.svg",  "vr24.svg",     "resume24.svg",    "queued24.svg", "failed24.svg",
};

// Draws an SVG at the size asked for, so icons stay sharp at every density without the
// image-format plugins having to be deployed.
class SvgIconEngine : public QIconEngine {
public:
    SvgIconEngine(QString path, bool directional) : _path(std::move(path)), _directional(directional) {}

    // A picture that points the way the screens move (back, go) is drawn mirrored right to left.
    bool mirrored() const { return _directional && QGuiApplication::layoutDirection() == Qt::RightToLeft; }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Rows paint their icons on every repaint; the picture is read once, not on each of them.
        if (!_renderer)
            _renderer = std::make_shared<QSvgRenderer>(_path);
        // A file that cannot be read leaves an invalid renderer, which is kept: the icon then
        // stays blank and the file is not tried again by this engine.
        QSvgRenderer& renderer = *_renderer;
        if (!renderer.isValid())
            return;
        painter->save();
        if (mode == QIcon::Disabled)
            painter->setOpacity(painter->opacity() * 0.4);
        // Keep the picture's aspect ratio inside the rectangle.
        QSizeF size = renderer.defaultSize();
        // A square picture in a 48 x 32 rectangle becomes 32 x 32 and is then centered, leaving 8
        // pixels free on either side.
        size.scale(rect.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(QRectF(rect).center());
        if (mirrored()) {
            // Together with the scale below this maps x to 2c - x, a flip about the picture's own
            // center c. For a picture from 10 to 30, c is 20 and its left edge lands at 40 - 10 =
            // 30, so it stays in place.
            painter->translate(2 * target.center().x(), 0);
            painter->scale(-1, 1);
        }
        renderer.render(painter, target);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // The key holds everything that changes the picture: file, size, mode and mirroring. The
        // state is left out because paint() ignores it; anything new that paint() depends on has
        // to be added here, or stale pictures come back from the cache.
        const QString key = QStringLiteral("varelta-icon:%1:%2x%3:%4:%5")
                                .arg(_path)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(mode)
                                .arg(mirrored());
        QPixmap pm;
        if (QPixmapCache::find(key, &pm))
            return pm;
        pm = QPixmap(size);
        // A new pixmap's content is undefined, so it must be cleared before the icon is drawn over
        // it.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        paint(&p, QRect(QPoint(), size), mode, state);
        p.end();
        QPixmapCache::insert(key, pm);
        return pm;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // The copy shares the renderer if it is already loaded; otherwise each engine loads its own on
    // its first paint.
    QIconEngine* clone() const override { return new SvgIconEngine(*this); }
    QString key() const override { return QStringLiteral("varelta-svg"); }

private:
    QString _path;
    bool _directional;
    std::shared_ptr<QSvgRenderer> _renderer;
};

struct StyleEntry {
    QString name;
    UIManager::NamedStyle style;
};

// Insertion-ordered, so the generated sheet is stable.
QList<StyleEntry>& styles() {
    static QList<StyleEntry> list = {
        {QStringLiteral("menuItemStyle"), {QColor(UIManager::THEME_FG_COLOR), 20, true}},
        {QStringLiteral("menuItemDisabledStyle"), {QColor(0x6E7A68), 20, true}},
        {QStringLiteral("menuDescStyle"), {QColor(UIManager::THEME_FG_ALT_COLOR), 15, false}},
        {QStringLiteral("menuDescDisabledStyle"), {QColor(0x6A6A6A), 15, false}},
        // The item list's own default colours: the first list shown then changes nothing, which
        // would re-apply the whole application's style sheet.
        {QStringLiteral("listItemStyle"), {QColor(UIManager::LIST_TEXT_COLOR), 18, true}},
        {QStringLiteral("listDescStyle"), {QColor(UIManager::LIST_TEXT_COLOR), 15, false}},
        {QStringLiteral("listTitleStyle"), {QColor(UIManager::THEME_FG_ALT_COLOR), 20, true}},
        {QStringLiteral("listBannerStyle"), {QColor(UIManager::THEME_FG_COLOR), 16, true}},
        // On the lists' white ground.
        {QStringLiteral("listNoticeStyle"), {QColor(UIManager::LIST_NOTICE_COLOR), 17, false}},
        {QStringLiteral("formCaptionStyle"), {QColor(UIManager::THEME_FG_COLOR), 16, true}},
        // The play screen: the item's title over its detail, and the two times beside the position.
        {QStringLiteral("playTitleStyle"), {QColor(UIManager::THEME_FG_COLOR), 22, true}},
        {QStringLiteral("playTimeStyle"), {QColor(UIManager::THEME_FG_ALT_COLOR), 18, true}},
        // The heading over a group of settings.
        {QStringLiteral("sectionCaptionStyle"), {QColor(0x8A9A82), 13, true}},
    };
    return list;
}

// The pointer leads into the list itself, so writing through it changes the style. It holds only
// until the list grows, so use it before any append.
StyleEntry* findStyle(const QString& name) {
    for (auto& entry : styles())
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// Re-applying the sheet re-polishes every widget, which also repaints rows that read the styles.
void reapplySheet() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // An empty sheet means the theme is not installed yet. Setting one here would install it
    // halfway, without the palette, so the windows are only asked to repaint.
    if (!app->styleSheet().isEmpty()) {
        app->setStyleSheet(UIManager::styleSheet());
        return;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        w->update();
}

} // namespace

QString UIManager::iconPath(Icon icon) {
    // ICON_COUNT is a value of the enum too but has no file, so it is turned away like any number
    // out of range.
    if (icon < 0 || icon >= ICON_COUNT)
        return {};
    return QStringLiteral(":/varelta/icons/") + QLatin1String(ICON_FILES[icon]);
}

QIcon UIManager::icon(Icon which) {
    static std::array<QIcon, ICON_COUNT> cache;
    if (which < 0 || which >= ICON_COUNT)
        return {};
    // Each engine is made on first request and then owned by the cached QIcon. Only back and the
    // two go icons are marked as directional, which lets them flip right to left.
    if (cache[which].isNull())
        cache[which] = QIcon(new SvgIconEngine(
            iconPath(which), which == BACK_ICON || which == GO_ICON || which == GO_DISABLED_ICON));
    return cache[which];
}

QColor UIManager::iconInk(const QIcon& icon) {
    if (!icon.isNull() && icon.cacheKey() == UIManager::icon(FAILED_ICON24).cacheKey())
        return QColor(FAILURE_INK_COLOR);
    return {};
}

bool UIManager::hasStyle(const QString& name) {
    return findStyle(name) != nullptr;
}

UIManager::NamedStyle UIManager::style(const QString& name) {
    const StyleEntry* entry = findStyle(name);
    return entry ? entry->style : NamedStyle{};
}

void UIManager::defineStyle(const QString& name, const NamedStyle& style) {
    if (StyleEntry* entry = findStyle(name))
        entry->style = style;
    else
        styles().append({name, style});
    // Runs even when the new style equals the old one, unlike setStyleColor(), so defining styles
    // in a loop costs a full re-polish each time.
    reapplySheet();
}

bool UIManager::setStyleColor(const QString& name, const QColor& color) {
    StyleEntry* entry = findStyle(name);
    if (!entry)
        return false;
    // True is returned for an unchanged colour as well, but the costly re-apply is skipped.
    if (entry->style.color != color) {
        entry->style.color = color;
        reapplySheet();
    }
    return true;
}

QFont UIManager::styleFont(const QString& name, const QFont& base) {
    QFont font = base;
    const NamedStyle s = style(name);
    if (s.fontPx > 0)
        font.setPixelSize(sp(s.fontPx));
    // Set in either case, so a style that is not bold, or an unknown name, takes the bold off a
    // bold base font, while a size of 0 leaves the base size alone.
    font.setBold(s.bold);
    return font;
}

void UIManager::setListColours(QAbstractItemView* list, const QColor& background, const QColor& selection) {
    QPalette pal = list->palette();
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::Highlight, selection);
    list->setPalette(pal);
    // The viewport is a widget of its own covering the list, so it has to fill its own ground for
    // the colour to show where there are no rows.
    list->viewport()->setAutoFillBackground(true);
    list->viewport()->update();
}

void UIManager::setStyleName(QWidget* widget, const QString& name) {
    // An untagged widget reads as an empty name, so passing an empty name to it does nothing.
    if (!widget || widget->property(STYLE_PROPERTY).toString() == name)
        return;
    widget->setProperty(STYLE_PROPERTY, name);
    // A widget not polished yet takes the rule when it is first shown; re-polishing it now would
    // only do that work twice (list screens tag their labels while they are being built).
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    // Qt does not re-evaluate property selectors when a property changes; dropping the old polish
    // and polishing again makes it match the rules anew.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

QString UIManager::styleSheet() {
    QString sheet;
    for (const auto& entry : styles()) {
        QString rule;
        if (entry.style.color.isValid())
            rule += QStringLiteral(" color: %1;").arg(entry.style.color.name());
        if (entry.style.fontPx > 0)
            rule += QStringLiteral(" font-size: %1px;").arg(sp(entry.style.fontPx));
        // Written for every style, so the weight is not inherited the way a missing colour or size
        // is.
        rule += entry.style.bold ? QStringLiteral(" font-weight: bold;")
                                 : QStringLiteral(" font-weight: normal;");
        // At scale 1 menuItemStyle gives *[styleName="menuItemStyle"] { color: #b5e99d; font-size:
        // 20px; font-weight: bold; }.
        sheet += QStringLiteral("*[%1=\"%2\"] {%3 }\n").arg(QLatin1String(STYLE_PROPERTY), entry.name, rule);
    }
    // Thin, unobtrusive scroll bars: lists are scrolled by dragging, the bar only shows the position.
    sheet +=
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 0; }\n"
                       "QScrollBar::handle:vertical { background: #5A5A5A; border-radius: %2px; "
                       "min-height: %3px; }\n"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }\n"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }\n")
            .arg(dp(6))
            .arg(dp(3))
            .arg(dp(32));
    sheet += QStringLiteral("QToolTip { color: #FFFFFF; background: #202020; border: 1px solid #8CCE34; }\n");
    return sheet;
}

QString UIManager::positionSliderSheet() {
    // At scale 1 the groove is 8 and the thumb 36. The handle is 36 - 6 = 30 wide plus two borders
    // of 3, its margin of -(36 - 8) / 2 = -14 lets it stand out above and below the groove, and
    // the radius of 18 makes it round.
    const int groove = dp(SLIDER_GROOVE);
    const int thumb = dp(SLIDER_THUMB);
    return QStringLiteral(
               "QSlider::groove:horizontal { height: %1px; background: %2; border-radius: %3px; }"
               "QSlider::groove:horizontal:disabled { background: %4; }"
               "QSlider::sub-page:horizontal { background: %5; border-radius: %3px; }"
               "QSlider::sub-page:horizontal:disabled { background: #6E7A68; }"
               "QSlider::handle:horizontal { width: %6px; margin: -%7px 0; border-radius: %8px;"
               " background: %9; border: %10px solid %5; }"
               "QSlider::handle:horizontal:focus { border-color: #FFFFFF; background: %5; }"
               "QSlider::handle:horizontal:disabled { background: #6A6A6A; border-color: #4A4A4A; }")
        .arg(groove)
        .arg(QColor(SLIDER_TRACK_COLOR).name())
        .arg(groove / 2)
        .arg(QColor(SLIDER_TRACK_DISABLED_COLOR).name())
        .arg(QColor(THEME_FG_COLOR).name())
        // The border counts into the handle's box.
        .arg(thumb - 2 * dp(3))
        .arg((thumb - groove) / 2)
        .arg(thumb / 2)
        .arg(QColor(THEME_FG_ALT_COLOR).name())
        .arg(dp(3));
}

void UIManager::applyTheme() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    QPalette pal;
    pal.setColor(QPalette::Window, QColor(THEME_BG_COLOR));
    pal.setColor(QPalette::WindowText, QColor(THEME_FG_ALT_COLOR));
    pal.setColor(QPalette::Base, QColor(THEME_BG_COLOR));
    pal.setColor(QPalette::AlternateBase, QColor(THEME_BG_COLOR));
    pal.setColor(QPalette::Text, QColor(THEME_FG_ALT_COLOR));
    pal.setColor(QPalette::Button, QColor(0x2E2E2E));
    pal.setColor(QPalette::ButtonText, QColor(THEME_FG_ALT_COLOR));
    pal.setColor(QPalette::Highlight, QColor(0x8CCE34));
    pal.setColor(QPalette::HighlightedText, QColor(QRgb(0x000000)));
    pal.setColor(QPalette::PlaceholderText, QColor(0x8A8A8A));
    // The calls above set a role for all colour groups, so these disabled shades must come after
    // them or they would be overwritten.
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x6A6A6A));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6A6A6A));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6A6A6A));
    app->setPalette(pal);
    // From here on the application's sheet is not empty, which is what makes reapplySheet()
    // rebuild it on later style changes.
    app->setStyleSheet(styleSheet());
}

qreal UIManager::densityScale() {
    // Qt already maps logical pixels to the device's density on Android; on desktops a raised font
    // DPI asks for larger targets too. Never shrink below the authored size.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    // 144 dpi gives 1.5, while 72 dpi would give 0.75 and is raised to 1.
    return std::max<qreal>(1.0, screen->logicalDotsPerInch() / 96.0);
}

qreal UIManager::textScale() {
#if defined(Q_OS_ANDROID)
    // Qt already sizes the application font from the system's font scale there.
    return 1.0;
#else
    const QFont font = QGuiApplication::font();
    // A font set in pixels reports a negative point size, so its points are derived at 96 dpi: 12
    // pixels become 9 points, a scale of 1.
    const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    if (points <= 0)
        return 1.0;
    // 18 points would double the text and are held at 1.5; 6 points would give 0.67 and are raised
    // to 0.85.
    return std::clamp(points / REFERENCE_POINT_SIZE, MIN_TEXT_SCALE, MAX_TEXT_SCALE);
#endif
}

int UIManager::sp(qreal authoredPx) {
    // Rounded once, after both factors, so no error builds up: 18 at a density of 1.5 and a text
    // scale of 1.5 is 40.5, which becomes 41.
    return static_cast<int>(std::lround(authoredPx * densityScale() * textScale()));
}

int UIManager::dp(qreal authored) {
    return static_cast<int>(std::lround(authored * densityScale()));
}

} // namespace varelta
