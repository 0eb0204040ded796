// The least Qt program that shows a painted 318 x 437 window: the yardstick for the
// jukebox's start-up time.
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class Face : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        // Two colours, so that a painted window can be told from an empty one.
        QPainter p(this);
        p.fillRect(rect(), QColor(200, 40, 40));
        p.fillRect(QRect(20, 20, 100, 100), QColor(40, 40, 200));
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Face face;
    face.setWindowTitle("least Qt window");
    face.setFixedSize(318, 437);
    face.show();
    return app.exec();
}
