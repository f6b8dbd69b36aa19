#pragma once

#include "platform/View.h"

#include <QString>

class QLabel;
class QScrollArea;
class QWidget;

namespace varelta {

class ButtonEx;

// The introduction to the collection: a long fixed text and an acknowledgement block below it,
// read by scrolling. The home button goes back; the options menu is not offered here.
class WelcomeView : public View {
    Q_OBJECT
public:
    // "\r" breaks a line; "\r\r" leaves an empty line between paragraphs.
    static const QString INTRODUCTION;
    static const QString ACKNOWLEDGEMENT;

    explicit WelcomeView(QWidget* parent = nullptr);

    ButtonEx* butHome() const { return _butHome; }
    QScrollArea* scroller() const { return _scroller; }
    QWidget* vg() const { return _vg; }
    QLabel* trackDetail() const { return _trackDetail; }
    QLabel* sign() const { return _sign; }

    // The program's texts use "\r" for line breaks; labels want "\n".
    static QString displayText(const QString& text);

private:
    ButtonEx* _butHome;
    QScrollArea* _scroller;
    QWidget* _vg;
    QLabel* _trackDetail;
    QLabel* _sign;
};

} // namespace varelta
