// Synthetic pictures for the fakes: right size, one colour per name.
#include <string>

#include "core/fakes.h"

namespace tumbly::testing {

std::uint32_t PictureColour(std::string_view name) {
    std::uint32_t h = 2166136261u;
    // A 32-bit FNV-1a hash; the unsigned product wraps round by rule. The cast keeps bytes above
    // 127 from being sign-extended where char is signed.
    for (char c : name) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    // The top byte is forced to FF and 24 bits of the hash remain. DrawnBy needs these to differ
    // between pictures, or one name would replace another in its table.
    std::uint32_t c = 0xFF000000u | (h & 0x00FFFFFFu);
    if (c == Image::kWhite) c = 0xFFFEFEFEu;
    return c;
}

std::pair<int, int> PictureSize(std::string_view n) {
    // substr stops at the end of a shorter name, so a short name fails to match and nothing is
    // thrown.
    auto starts = [&](std::string_view p) { return n.substr(0, p.size()) == p; };
    if (n == "BMP_JUKEBOX") return {318, 437};
    if (starts("BMP_DISK")) return {149, 44};
    if (n == "BMP_STOP") return {31, 29};
    if (n == "BMP_EXIT") return {36, 31};
    if (n == "BMP_SKIP") return {29, 29};
    // This exact name must come before the BMP_COIN prefix, which would make it 30 wide.
    if (n == "BMP_COIN2") return {29, 60};
    if (starts("BMP_COIN")) return {30, 60};
    if (starts("BMP_ARM")) return {83, 82};
    if (starts("BMP_DOWN")) return {110, 36};
    if (starts("BMP_BOUNCE")) return {130, 51};
    if (starts("BMP_SPEAKER")) return {93, 98};
    if (starts("BMP_LEFTFOOT") || starts("BMP_RIGHTFOOT")) return {51, 36};
    if (starts("BMP_SPIDER")) return {67, 43};
    if (starts("BMP_MAN")) return {55, 65};
    if (starts("BMP_NOTE")) return {75, 50};
    if (starts("BMP_WHALE")) return {110, 85};
    if (starts("BMP_WORM")) return {75, 60};
    return {1, 1};
}

Image FakeUi::loadPicture(std::string_view name) {
    picturesLoaded.emplace_back(name);
    auto [w, h] = PictureSize(name);
    return Image(w, h, PictureColour(name));
}

}  // namespace tumbly::testing
