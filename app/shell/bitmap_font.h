// The title's font, MS Sans Serif, holds nothing but bitmaps. Drawn from them with
// FreeType and HarfBuzz, a title comes out pixel for pixel as Qt draws it, without Qt
// first reading the whole font configuration: that is some 20 ms of CPU of a start-up
// of 60. Text with characters the font lacks still goes through Qt.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tumbly {

class BitmapFont {
public:
    // Null unless the file is a font of bitmaps only with a strike of this height
    // (ascent plus descent).
    static std::unique_ptr<BitmapFont> Open(const char* path, int cellHeight);
    ~BitmapFont();
    BitmapFont(const BitmapFont&) = delete;
    BitmapFont& operator=(const BitmapFont&) = delete;

    // Draws text in black, centred in rect as QPainter::drawText does with
    // Qt::AlignCenter, clipped to clip. False, having drawn nothing, when the font has
    // no glyph for a character or the text is more than one plain line.
    bool draw(QImage& target, const QString& text, const QRect& rect, const QRect& clip);
    // The width draw gives the text, or -1 when draw would not draw it.
    int width(const QString& text);

private:
    struct Glyph {
        int left = 0, top = 0, width = 0, rows = 0, advance = 0;
        std::vector<std::uint8_t> on;  // rows * width, 1 where the pixel is set
    };
    struct Handles;
    explicit BitmapFont(std::unique_ptr<Handles> h);
    const Glyph* glyph(unsigned index);
    // The glyphs of the text and their width; false when draw would not draw it.
    bool shape(const QString& text, std::vector<const Glyph*>& run, int& width);

    std::unique_ptr<Handles> h_;
    std::unordered_map<unsigned, Glyph> glyphs_;
};

}  // namespace tumbly
