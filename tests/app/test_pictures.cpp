// The packed pictures the window unpacks at start-up are the resource PNGs, pixel for
// pixel, and every picture of the face's set is among them.
#include <gtest/gtest.h>
#include <cstring>

#include "app/shell/qt_images.h"
#include "core/jukebox.h"
#include "core/quiet_ports.h"

namespace tumbly {
namespace {

class NameList : public QuietUi {
public:
    std::vector<std::string> names;
    Image loadPicture(std::string_view name) override {
        names.emplace_back(name);
        return {};
    }
};

TEST(PackedPictures, MatchTheirPngsPixelForPixel) {
    NameList set;
    Pictures().load(set);
    ASSERT_GT(set.names.size(), 80u);
    const PictureMap packed = UnpackPictures();
    for (const std::string& name : set.names) {
        const auto it = packed.find(name);
        ASSERT_NE(it, packed.end()) << name << " is not in the pack";
        const Image& got = it->second;
        const Image png = LoadResourcePicture(QString::fromStdString(name));
        ASSERT_EQ(got.width(), png.width()) << name;
        ASSERT_EQ(got.height(), png.height()) << name;
        for (int y = 0; y < png.height(); ++y)
            ASSERT_EQ(0, std::memcmp(got.row(y), png.row(y), static_cast<std::size_t>(png.width()) * 4))
                << name << " row " << y;
    }
}

}  // namespace
}  // namespace tumbly
