#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QAbstractItemView;
class QWidget;

namespace varelta {

// The theme: colours, the icon set and the application-wide named styles.
// Named styles are the one place where the look of a style name lives. Widgets opt in through the
// dynamic property "styleName" (matched by the application style sheet); painted rows read the same
// style through style(). Changing a style re-applies the sheet, so every user repaints.
class UIManager {
public:
    static constexpr QRgb THEME_BG_COLOR = 0x000000;
    static constexpr QRgb THEME_FG_COLOR = 0xB5E99D;
    static constexpr QRgb THEME_FG_ALT_COLOR = 0xFFFFFF;
    // Every item list, on whichever screen or pop-up it is built: white rows with dark text on a
    // white ground.
    static constexpr QRgb LIST_BG_COLOR = 0xFFFFFF;
    static constexpr QRgb LIST_TEXT_COLOR = 0x000000;
    // What stands for a list without rows ("No Letters to show."), on the list ground.
    static constexpr QRgb LIST_NOTICE_COLOR = 0x4A4A4A;
    // The position slider: the part not yet heard stands out from the dark panels, the part heard in
    // the theme colour, and a thumb a fingertip covers.
    static constexpr QRgb SLIDER_TRACK_COLOR = 0x8C8C8C;
    static constexpr QRgb SLIDER_TRACK_DISABLED_COLOR = 0x5A5A5A;
    static constexpr int SLIDER_GROOVE = 8;
    static constexpr int SLIDER_THUMB = 36;
    // The body of a button that shows the choice in force among its neighbours (a speed preset).
    static constexpr QRgb CHOSEN_CHROME_COLOR = 0x3D5A2A;
    // Sizes in the code are authored for a 160 dpi screen; dp() scales them.
    static constexpr int AUTHOR_DPI = 160;
    // Smallest side of anything meant to be touched, in authored pixels.
    static constexpr int TOUCH_SIZE = 48;
    static constexpr const char* STYLE_PROPERTY = "styleName";

    enum Icon {
        // Button icons (white, for the dark title bar and tool rows).
        HOME_ICON,
        EXIT_ICON,
        SEARCH_ICON,
        DROPDOWN_ICON,
        ADD_ICON,
        SAVE_ICON,
        BACK_ICON,
        CLOSE_ICON,
        GO_ICON,
        GO_DISABLED_ICON,
        SPEAKER_ICON,
        PLAY_ICON,
        PAUSE_ICON,
        STOP_ICON,
        DOWNLOAD_ICON,
        DELETE_ICON,
        EDIT_ICON,
        PLAYLIST_ICON,
        RESTART_ICON,
        // Previous and Next: a play mark against a bar; like Play, never mirrored.
        PREVIOUS_ICON,
        NEXT_ICON,
        // 24-pixel list icons (theme text colour).
        BLANK_ICON24,
        PLAY_ICON24,
        FAVOURITE_ICON24,
        DOWNLOAD_ICON24,
        PAUSE_ICON24,
        VR_ICON24,
        // Play on from where it was left: a play mark inside a turning arrow.
        RESUME_ICON24,
        // A download waits its turn (a clock) / ended without the recording (an exclamation mark).
        QUEUED_ICON24,
        FAILED_ICON24,
        ICON_COUNT
    };

    // The Qt resource path of an icon's SVG file.
    static QString iconPath(Icon icon);
    // The icon, drawn from its SVG at whatever size it is asked for. Copies share one cache key.
    static QIcon icon(Icon icon);
    // The colour an icon keeps wherever rows tint their icons, because the colour is its meaning (a
    // failure is red, never the green of what is stored); invalid for the others.
    static QColor iconInk(const QIcon& icon);
    static constexpr QRgb FAILURE_INK_COLOR = 0xC62828;

    struct NamedStyle {
        QColor color;   // text colour; invalid: inherited
        int fontPx = 0; // authored pixel size; 0: inherited
        bool bold = false;
    };

    static bool hasStyle(const QString& name);
    // The style under `name`; a default NamedStyle when there is none.
    static NamedStyle style(const QString& name);
    // Adds or replaces a style and re-applies the application style sheet.
    static void defineStyle(const QString& name, const NamedStyle& style);
    // Changes the colour of an existing style; false (and nothing changes) when there is no such style.
    static bool setStyleColor(const QString& name, const QColor& color);
    // `base` with the style's size and weight applied.
    static QFont styleFont(const QString& name, const QFont& base);
    // Tags a widget with a style name and re-polishes it so the sheet's rule applies at once.
    static void setStyleName(QWidget* widget, const QString& name);
    // A list's background, behind its rows and in its viewport, and the colour of its selected row.
    static void setListColours(QAbstractItemView* list, const QColor& background, const QColor& selection);

    // The sheet of the play screen's position slider.
    static QString positionSliderSheet();

    // The application style sheet built from the named styles and the kit's base rules.
    static QString styleSheet();
    // Installs the dark palette and the style sheet on the running application.
    static void applyTheme();

    // An authored length (160 dpi design) in device-independent pixels of the primary screen.
    static int dp(qreal authored);
    static qreal densityScale();

    // Text sizes follow the size the user chose for the system font, within a range that keeps the
    // screens usable: the application font against Qt's own default of REFERENCE_POINT_SIZE.
    static constexpr qreal REFERENCE_POINT_SIZE = 9.0;
    static constexpr qreal MIN_TEXT_SCALE = 0.85;
    static constexpr qreal MAX_TEXT_SCALE = 1.5;
    static qreal textScale();
    // An authored text size in pixels, as dp() and then textScale().
    static int sp(qreal authoredPx);
};

} // namespace varelta
