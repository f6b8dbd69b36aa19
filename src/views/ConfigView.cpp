#include "views/ConfigView.h"

#include "dataobj/ADM.h"
#include "dataobj/entities/SysParam.h"
#include "listening/ArrivingPlay.h"
#include "listening/ListeningSession.h"
#include "listening/SpeechShaper.h"
#include "platform/TextFit.h"
#include "platform/ViewNavigator.h"
#include "ui/alert/AlertBox.h"
#include "ui/alert/DiscardQuestion.h"
#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"
#include "views/SpeechOptions.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace varelta {

ConfigView::ConfigView(QWidget* parent) : View(parent) {
    setTitle(tr("Settings"));

    _butSave = new ButtonEx(UIManager::icon(UIManager::SAVE_ICON), QString());
    _butSave->setObjectName(QStringLiteral("butSave"));
    _butSave->setToolTip(tr("Save"));
    connect(_butSave, &ButtonEx::clicked, this, &ConfigView::save);

    _butAbandon = new ButtonEx(UIManager::icon(UIManager::CLOSE_ICON), QString());
    _butAbandon->setObjectName(QStringLiteral("butAbandon"));
    _butAbandon->setToolTip(tr("Cancel"));
    connect(_butAbandon, &ButtonEx::clicked, this, &ConfigView::abandon);
    // Save at the end, where the options menu that opened this screen lies: at the start it stood
    // where the home screen's Exit comes back, under the finger that had just saved. Every form has
    // Cancel at the start and Save at the end.
    setNavigationContent({_butAbandon});
    setActionContent({_butSave});

    _cbContPlay =
        new SwitchRow(tr("Continuous play"),
                      tr("Go on to the next recording when one has played to its end"), this);
    _cbContPlay->setObjectName(QStringLiteral("cbContPlay"));

    auto* layout = new QVBoxLayout(this);
    const int margin = UIManager::dp(12);
    layout->setContentsMargins(margin, margin, margin, margin);
    auto* caption = new QLabel(tr("Playback"), this);
    caption->setObjectName(QStringLiteral("labPlayback"));
    UIManager::setStyleName(caption, QStringLiteral("sectionCaptionStyle"));
    // Capitals by the font, so a translation is written in its own letter case; the style sheet
    // brings size, weight and colour.
    QFont cf = caption->font();
    cf.setCapitalization(QFont::AllUppercase);
    cf.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    caption->setFont(cf);
    caption->setContentsMargins(UIManager::dp(4), UIManager::dp(4), 0, UIManager::dp(2));
    layout->addWidget(caption);
    layout->addWidget(_cbContPlay);
    _cbKeepPlaying = new SwitchRow(tr("Keep playing after leaving the play screen"),
                                   tr("Listen on while you browse; a small player stays at the bottom"), this);
    _cbKeepPlaying->setObjectName(QStringLiteral("cbKeepPlaying"));
    layout->addWidget(_cbKeepPlaying);
    _cbContinueNotStored = new SwitchRow(tr("Continuous play into recordings not downloaded"),
                                         tr("Plays the next item as it downloads"), this);
    _cbContinueNotStored->setObjectName(QStringLiteral("cbContinueNotStored"));
    layout->addWidget(_cbContinueNotStored);
    _speechOptions = new SpeechOptions(SpeechOptions::Form::Full, this);
    _speechOptions->setObjectName(QStringLiteral("speechOptions"));
    layout->addWidget(_speechOptions);
    layout->addStretch(1);
}

void ConfigView::onCreationComplete() {
    load();
}

void ConfigView::load() {
    ADM& adm = ADM::instance();
    const std::optional<std::string> stored = adm.getParamValue(ADM::CONTINUOUS_PLAY);
    if (!stored) {
        // Created on the first opening, so the play screen finds the setting from now on.
        adm.setParamValue(ADM::CONTINUOUS_PLAY, "FALSE", "STRING");
        _contPlay = false;
    } else {
        _contPlay = SysParam::isParamValTrue(stored);
    }
    _cbContPlay->setChecked(_contPlay);
    _keepPlaying = adm.getBoolParamValue(ListeningSession::KEEP_PLAYING);
    _cbKeepPlaying->setChecked(_keepPlaying);
    _continueNotStored = adm.getBoolParamValue(ArrivingPlay::CONTINUE_NOT_STORED);
    _cbContinueNotStored->setChecked(_continueNotStored);
    _skipSilence = SpeechShaper::fromSettingText(adm.getParamValue(SpeechShaper::SKIP_SILENCE).value_or("OFF"));
    _evenLoudness = adm.getBoolParamValue(SpeechShaper::EVEN_LOUDNESS);
    _speechOptions->setSkipSilence(_skipSilence);
    _speechOptions->setEvenLoudness(_evenLoudness);
}

bool ConfigView::hasChanges() const {
    return _cbContPlay->isChecked() != _contPlay || _cbKeepPlaying->isChecked() != _keepPlaying ||
           _cbContinueNotStored->isChecked() != _continueNotStored ||
           _speechOptions->skipSilence() != _skipSilence || _speechOptions->evenLoudness() != _evenLoudness;
}

void ConfigView::onBackKey(BackKeyEvent& event) {
    if (!hasChanges())
        return;
    event.suppressDefault();
    _alert = askToDiscard(this, [this] { abandon(); });
}

void ConfigView::save() {
    _contPlay = _cbContPlay->isChecked();
    ADM::instance().setParamValue(ADM::CONTINUOUS_PLAY, _contPlay ? "TRUE" : "FALSE", "STRING");
    ADM::instance().setParamValue(ListeningSession::KEEP_PLAYING, _cbKeepPlaying->isChecked() ? "TRUE" : "FALSE",
                                  "STRING");
    ADM::instance().setParamValue(ArrivingPlay::CONTINUE_NOT_STORED,
                                  _cbContinueNotStored->isChecked() ? "TRUE" : "FALSE", "STRING");
    ADM::instance().setParamValue(SpeechShaper::SKIP_SILENCE,
                                  SpeechShaper::settingText(_speechOptions->skipSilence()).toStdString());
    ADM::instance().setParamValue(SpeechShaper::EVEN_LOUDNESS,
                                  _speechOptions->evenLoudness() ? "TRUE" : "FALSE");
    if (navigator())
        navigator()->pop();
}

void ConfigView::abandon() {
    if (navigator())
        navigator()->pop();
}

namespace {

// Derives the hint font from the row's font, which is bold, so the weight has to be taken off
// again. hintBounds() and paintEvent() must both use this font: measured in another one, the hint
// could wrap differently from the space reserved for it.
QFont hintFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(UIManager::sp(15));
    f.setBold(false);
    return f;
}

} // namespace

SwitchRow::SwitchRow(const QString& label, const QString& hint, QWidget* parent)
    : QCheckBox(label, parent), _hint(hint) {
    // The explanation under the label is read with it.
    setAccessibleDescription(hint);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QFont f = font();
    f.setPixelSize(UIManager::sp(19));
    f.setBold(true);
    setFont(f);
}

// Places the switch 14 dp from the right edge, centred in height. At one pixel per dp, a row of
// 320 by 72 gives x = 320 - 56 - 14 = 250 and y = (72 - 30) / 2 = 21.
QRect SwitchRow::switchRect() const {
    const QSize s(UIManager::dp(56), UIManager::dp(30));
    return QRect(QPoint(width() - s.width() - UIManager::dp(14), (height() - s.height()) / 2), s);
}

// Width left for text: the row less 16 dp on the left and 84 dp on the right, which are the switch
// (56), its margin (14) and a gap (14). At one pixel per dp a row of 320 leaves 220; a row of 150
// would leave 50 and gets the floor of 80. Change these numbers together with switchRect() and the
// left edge in paintEvent().
int SwitchRow::textWidth(int rowWidth) const {
    return std::max(UIManager::dp(80), rowWidth - UIManager::dp(16) - UIManager::dp(56 + 14 + 14));
}

QRect SwitchRow::labelBounds(int rowWidth) const {
    // A long label (or a long translation) takes a second line rather than being cut.
    return QFontMetrics(font()).boundingRect(QRect(0, 0, textWidth(rowWidth), 10000), Qt::TextWordWrap, text());
}

QRect SwitchRow::hintBounds(int rowWidth) const {
    return QFontMetrics(hintFont(font()))
        .boundingRect(QRect(0, 0, textWidth(rowWidth), 10000), Qt::TextWordWrap, _hint);
}

// Adds label, a gap of 4 dp and hint, then 28 dp of padding, which paintEvent() splits evenly
// above and below by centring the block. At one pixel per dp, a label of 24 and a hint of 18 make
// 46 + 28 = 74; anything below 72 is raised to 72.
int SwitchRow::heightForWidth(int width) const {
    const int block = labelBounds(width).height() + UIManager::dp(4) + hintBounds(width).height();
    return std::max(UIManager::dp(72), block + UIManager::dp(28));
}

QSize SwitchRow::sizeHint() const {
    const int w = UIManager::dp(320);
    return {w, heightForWidth(w)};
}

QSize SwitchRow::minimumSizeHint() const {
    return {UIManager::dp(200), UIManager::dp(72)};
}

// QCheckBox by itself reacts to its indicator and label area in the style's layout, which is not
// where this class paints them.
bool SwitchRow::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

// Draws the whole row without calling the base class, so no native indicator or label appears
// beneath.
void SwitchRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = UIManager::dp(6);
    p.setPen(QPen(QColor(0x3A3A3A), 1));
    p.setBrush(isDown() ? QColor(0x1C2A12) : QColor(0x141414));
    // The half-pixel inset puts the centre of the 1-pixel outline on pixel centres, which keeps it
    // sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    const QRect label = labelBounds(width());
    const QRect hint = hintBounds(width());
    const int left = UIManager::dp(16);
    const int tw = textWidth(width());
    // Centres label, gap and hint as one block. With a height of 72, a label of 24 and a hint of
    // 18, the label starts at (72 - 46) / 2 = 13 and the hint at 13 + 24 + 4 = 41.
    const int top = (height() - (label.height() + UIManager::dp(4) + hint.height())) / 2;
    p.setFont(font());
    p.setPen(QColor(UIManager::THEME_FG_COLOR));
    // A label no taller than one line goes through TextFit; a taller one is drawn with the same
    // wrap flag and width as in labelBounds(), so it breaks where it was measured.
    if (label.height() <= QFontMetrics(font()).height())
        TextFit::draw(p, QRect(left, top, tw, label.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    else
        p.drawText(QRect(left, top, tw, label.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
    p.setFont(hintFont(font()));
    p.setPen(QColor(UIManager::THEME_FG_ALT_COLOR));
    p.drawText(QRect(left, top + label.height() + UIManager::dp(4), tw, hint.height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, _hint);

    // The switch: a track that turns the pressed colour when on, a knob that slides to the right.
    const QRect sw = switchRect();
    const bool on = isChecked();
    // Half the height as corner radius turns both ends of the track into half circles.
    const qreal tr = sw.height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(ButtonEx::PRESSED_COLOR) : QColor(0x4A4A4A));
    p.drawRoundedRect(sw, tr, tr);
    const int inset = UIManager::dp(3);
    const int knob = sw.height() - 2 * inset;
    // QRect::right() is left + width - 1, hence the + 1 to reach the true edge. For a track at x =
    // 250, 56 wide and 30 high with an inset of 3, the knob is 24 wide and starts at 253 when off
    // and at 306 - 3 - 24 = 279 when on, leaving 3 pixels on either side.
    const int kx = on ? sw.right() + 1 - inset - knob : sw.left() + inset;
    p.setBrush(on ? QColor(0xFFFFFF) : QColor(0xBDBDBD));
    p.drawEllipse(QRect(kx, sw.top() + inset, knob, knob));
}

} // namespace varelta
