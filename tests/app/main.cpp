// The widget tests' main: Qt's offscreen platform on a screen large enough for every zoom.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    // A screen large enough for every zoom, at the usual 96 dots per inch; the offscreen
    // platform's own is 800 x 600, where only zoom 1 fits.
    const std::string screen = "/tmp/tumbly-test-screen-" + std::to_string(::getpid()) + ".json";
    std::ofstream(screen) << R"({"screens": [{"name": "big", "x": 0, "y": 0, "width": 4000, "height": 4000,
                                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + screen.c_str());
    QApplication app(argc, argv);
    ::unlink(screen.c_str());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
