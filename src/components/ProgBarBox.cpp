/*
 * Stacks a caption, a progress bar and a cancel button in one column. Label and percentage are
 * passed on to the caption and the ProgressBar; centre() first fits the size to caption and
 * parent, then hands over to CentredPanel::centre().
 */
#include "components/ProgBarBox.h"

#include "components/ProgressBar.h"
#include "ui/components/ButtonEx.h"
#include "ui/utils/UIManager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace varelta {

ProgBarBox::ProgBarBox(QWidget* parent)
    : CentredPanel(parent), _caption(new QLabel), _progBar(new ProgressBar),
      _butCancelLoad(new ButtonEx(tr("Cancel"))) {
    setMinimumWidth(UIManager::dp(MIN_WIDTH));
    auto* column = new QVBoxLayout(this);
    // The border's own weight is part of the inset, so the contents keep 8 units clear of it.
    const int inset = UIManager::dp(BORDER_WEIGHT + 8);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(UIManager::dp(8));
    _caption->setTextFormat(Qt::PlainText);
    _caption->setAlignment(Qt::AlignCenter);
    _caption->setWordWrap(true);
    UIManager::setStyleName(_caption, QStringLiteral("menuDescStyle"));
    column->addWidget(_caption);
    column->addWidget(_progBar);
    column->addWidget(_butCancelLoad, 0, Qt::AlignHCenter);
}

void ProgBarBox::setLabel(const QString& label) {
    _label = label;
    _caption->setText(label);
}

int ProgBarBox::valuePcent() const {
    return _progBar->valuePcent();
}

void ProgBarBox::setValuePcent(int pcent) {
    _progBar->setValuePcent(pcent);
}

void ProgBarBox::centre() {
    if (QWidget* host = parentWidget()) {
        // With a hint of 260 and a minimum of 200, a parent 240 wide gives 240; one 150 wide gives
        // 200, as the minimum wins.
        resize(std::min(std::max(sizeHint().width(), minimumWidth()), std::max(minimumWidth(), host->width())),
               sizeHint().height());
    }
    CentredPanel::centre();
}

} // namespace varelta
