// Saves the part of the screen that a program's window covers: the picture of the window for the
// README, taken from a virtual X server on which nothing else is drawn. Waits until the window has
// appeared and stopped changing.
//
//   gui_grab_screen OUTPUT.png [SECONDS]

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <cstdio>

namespace {

// The smallest rectangle holding every pixel that differs from the empty screen's corner.
QRect DrawnArea(const QImage& screen) {
    const QRgb empty = screen.pixel(0, 0);
    int left = screen.width(), top = screen.height(), right = -1, bottom = -1;
    for (int y = 0; y < screen.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            if (line[x] != empty) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: gui_grab_screen OUTPUT.png [SECONDS]\n", stderr);
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    QScreen* screen = QGuiApplication::primaryScreen();
    QImage previous;
    for (int tries = 0; tries < seconds * 4; ++tries) {
        QThread::msleep(250);
        const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        const QRect area = DrawnArea(shot);
        if (area.width() < 100 || area.height() < 100) {
            continue;
        }
        const QImage window = shot.copy(area);
        if (window == previous) {
            if (!window.save(QString::fromLocal8Bit(argv[1]))) {
                std::fprintf(stderr, "cannot write %s\n", argv[1]);
                return 1;
            }
            std::printf("%dx%d at %d,%d\n", area.width(), area.height(), area.x(), area.y());
            return 0;
        }
        previous = window;
    }
    std::fputs("no window appeared\n", stderr);
    return 1;
}
