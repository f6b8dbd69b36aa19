#pragma once

#include <QList>
#include <QPair>
#include <QWidget>

class QVBoxLayout;

namespace varelta {

// The form's vertical column: it fills its parent, keeps 8 pixels free on its left, top and right,
// aligns its children to the left and shows text in black on a light sheet unless a child sets
// otherwise. A child is laid out at its own width, across the column, or at half of it.
class VGroupUI : public QWidget {
    Q_OBJECT
public:
    static constexpr int GAP = 8;
    enum class Width { Natural, Full, Half };

    explicit VGroupUI(QWidget* parent = nullptr);

    void addChild(QWidget* child, Width width = Width::Natural);
    // The children in the order they were added.
    QList<QWidget*> childWidgets() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyHalfWidths();

    QVBoxLayout* _column;
    QList<QPair<QWidget*, Width>> _children;
};

} // namespace varelta
