// The peer of the start-up benchmark: a Qt Widgets hello world, built with the same compiler, flags
// and Qt as the program, that says so on standard output once its window has been painted (as the
// program does under VARELTA_FIRST_PAINT_MARK, bench/StartupBench.cpp) and then idles.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace {

class Hello : public QLabel {
public:
    Hello() : QLabel(QStringLiteral("Hello, world")) {}

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Paint && !_painted) {
            _painted = true;
            // After the whole paint pass, as the program's mark.
            QTimer::singleShot(0, this, [] {
                std::fputs("first paint\n", stdout);
                std::fflush(stdout);
            });
        }
        return QLabel::event(e);
    }

private:
    bool _painted = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Hello hello;
    hello.resize(480, 800);
    hello.show();
    return app.exec();
}
