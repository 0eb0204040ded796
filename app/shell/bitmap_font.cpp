// Drawing the title from the bitmaps of its font with FreeType and HarfBuzz.
#include "app/shell/bitmap_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

namespace tumbly {

// Open can give up at any step, so each handle starts null and the destructor frees only what was
// made: buffer and font first, then the face, and last the library the face came from.
struct BitmapFont::Handles {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    hb_buffer_t* buffer = nullptr;
    // Whole pixels, both counted as positive; once Open has succeeded their sum is the cell
    // height.
    int ascent = 0, descent = 0;
    ~Handles() {
        if (buffer) hb_buffer_destroy(buffer);
        if (font) hb_font_destroy(font);  // drops its own reference to the face
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

BitmapFont::BitmapFont(std::unique_ptr<Handles> h) : h_(std::move(h)) {}
BitmapFont::~BitmapFont() = default;

std::unique_ptr<BitmapFont> BitmapFont::Open(const char* path, int cellHeight) {
    auto h = std::make_unique<Handles>();
    if (FT_Init_FreeType(&h->library) != 0 || FT_New_Face(h->library, path, 0, &h->face) != 0) return nullptr;
    if (FT_IS_SCALABLE(h->face)) return nullptr;
    int strike = -1;
    // Only an exact height will do, as bitmaps are not scaled here.
    for (int i = 0; i < h->face->num_fixed_sizes; ++i)
        if (h->face->available_sizes[i].height == cellHeight) strike = i;
    if (strike < 0 || FT_Select_Size(h->face, strike) != 0) return nullptr;
    // FreeType gives these metrics in 1/64 pixel, so 832 >> 6 is 13. The descender is negative
    // below the baseline, hence the sign change: -192 becomes 3.
    h->ascent = static_cast<int>(h->face->size->metrics.ascender >> 6);
    h->descent = static_cast<int>(-(h->face->size->metrics.descender >> 6));
    if (h->ascent + h->descent != cellHeight) return nullptr;
    // Made after FT_Select_Size, because HarfBuzz takes its scale from the size the face has at
    // this moment.
    h->font = hb_ft_font_create_referenced(h->face);
    h->buffer = hb_buffer_create();
    if (!hb_buffer_allocation_successful(h->buffer)) return nullptr;
    return std::unique_ptr<BitmapFont>(new BitmapFont(std::move(h)));
}

// Renders a glyph once and keeps it. The pointers stay valid while more glyphs are added, since an
// unordered_map does not move its elements; shape relies on this. A failed load gives null and is
// not remembered.
const BitmapFont::Glyph* BitmapFont::glyph(unsigned index) {
    if (auto it = glyphs_.find(index); it != glyphs_.end()) return &it->second;
    if (FT_Load_Glyph(h_->face, index, FT_LOAD_DEFAULT | FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return nullptr;
    const FT_GlyphSlot slot = h_->face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    Glyph g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.advance = static_cast<int>(slot->advance.x >> 6);
    g.on.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows));
    for (int y = 0; y < g.rows; ++y) {
        // Rows are stepped by pitch, not width, as they may be padded.
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
            // A mono bitmap packs eight pixels to a byte, leftmost in the highest bit: x = 10 is
            // byte 1, shifted by 5.
            const bool set = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x] > 127;
            g.on[static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width) + static_cast<std::size_t>(x)] =
                set ? 1 : 0;
        }
    }
    return &glyphs_.emplace(index, std::move(g)).first->second;
}

bool BitmapFont::shape(const QString& text, std::vector<const Glyph*>& run, int& width) {
    for (const QChar c : text)
        if (!c.isPrint() || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            return false;
    // Shaped as Qt shapes it, so that the font's ligatures ("...", "TM") come out alike.
    hb_buffer_t* buf = h_->buffer;
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf16(buf, reinterpret_cast<const std::uint16_t*>(text.utf16()), static_cast<int>(text.size()), 0,
                        static_cast<int>(text.size()));
    // Clearing the buffer also dropped its direction and script, so they are worked out anew for
    // each text.
    hb_buffer_guess_segment_properties(buf);
    if (hb_buffer_get_direction(buf) != HB_DIRECTION_LTR) return false;
    hb_shape(h_->font, buf, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    run.clear();
    run.reserve(count);
    width = 0;
    for (unsigned i = 0; i < count; ++i) {
        // After hb_shape, codepoint holds a glyph index instead of a character, and 0 is the
        // font's missing glyph.
        const Glyph* g = info[i].codepoint != 0 ? glyph(info[i].codepoint) : nullptr;
        if (!g) return false;  // Qt would take the character from another font
        run.push_back(g);
        // Adds the glyphs' own advances, the same steps draw takes; HarfBuzz's positions are not
        // read.
        width += g->advance;
    }
    return true;
}

int BitmapFont::width(const QString& text) {
    std::vector<const Glyph*> run;
    int w = 0;
    return shape(text, run, w) ? w : -1;
}

bool BitmapFont::draw(QImage& target, const QString& text, const QRect& rect, const QRect& clip) {
    if (target.depth() != 32) return false;
    std::vector<const Glyph*> run;
    int width = 0;
    // The whole text is shaped before the first pixel is set, so a false return leaves the target
    // untouched.
    if (!shape(text, run, width)) return false;
    // Qt's centring, rounded down either way.
    auto half = [](int n) { return n >= 0 ? n / 2 : -((-n + 1) / 2); };
    // Text wider than rect starts left of it: for a difference of -3, half gives -2 where plain
    // division would give -1.
    int x = rect.x() + half(rect.width() - width);
    const int baseline = rect.y() + half(rect.height() - (h_->ascent + h_->descent)) + h_->ascent;
    // Including the target's own rectangle keeps scanLine and line[px] inside the image.
    const QRect area = clip.intersected(rect).intersected(target.rect());
    const auto black = qRgb(0, 0, 0);
    for (const Glyph* g : run) {
        for (int y = 0; y < g->rows; ++y) {
            const int py = baseline - g->top + y;
            // QRect's bottom and right are the last row and column inside, so they are still
            // drawn.
            if (py < area.top() || py > area.bottom()) continue;
            auto* line = reinterpret_cast<QRgb*>(target.scanLine(py));
            for (int gx = 0; gx < g->width; ++gx) {
                const int px = x + g->left + gx;
                if (g->on[static_cast<std::size_t>(y) * static_cast<std::size_t>(g->width) +
                          static_cast<std::size_t>(gx)] &&
                    px >= area.left() && px <= area.right())
                    line[px] = black;
            }
        }
        x += g->advance;
    }
    return true;
}

}  // namespace tumbly
