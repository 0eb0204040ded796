// The title drawn from the font's bitmaps must be exactly what Qt draws with the same
// font; text the font cannot show alone is left to Qt.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>

#include "app/shell/bitmap_font.h"
#include "app/shell/jukebox_window.h"

namespace tumbly {
namespace {

// Tests that need the font skip themselves when it is missing, since a comparison against a
// fallback font would prove nothing.
constexpr char kFont[] = "/usr/share/wine/fonts/ms_sans_serif.ttf";
const QRect kTitle(70, 170, 115, 19);  // where the window draws it

// Both renderers start from equal copies of this canvas, so comparing whole images also catches
// any pixel touched outside the title line.
QImage White() {
    QImage img(318, 437, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// Gives the reference picture: Qt centres the text in kTitle, while the clip only limits which
// pixels may change. Keeping the two apart matters, because a partial repaint must not move the
// text.
QImage DrawnByQt(const QString& text, const QRect& clip) {
    QImage img = White();
    QPainter p(&img);
    p.setClipRect(clip);
    p.setFont(JukeboxWindow::TitleFont());
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.drawText(kTitle, Qt::AlignCenter | Qt::TextSingleLine, text);
    return img;
}

TEST(BitmapFont, DrawsTitlesExactlyAsQtDoes) {
    if (!QFile::exists(kFont)) GTEST_SKIP() << "fonts-wine is not installed";
    auto font = BitmapFont::Open(kFont, 13);
    ASSERT_TRUE(font) << "the title font should open from its 13-pixel strike";
    const struct {
        QString text;
        QRect clip;
    } cases[] = {
        {"Click to edit playlist", kTitle},
        {"Ode to Joy", kTitle},            // odd leftover width: rounding of the centre
        {"Wait... The Tune(TM)", kTitle},  // the font's ligatures
        {QString::fromUtf8("Ünïcödé àçcénts ÿ ß"), kTitle},
        {"A title much wider than the title line, cut at both ends by the clip", kTitle},
        {"Clipped by a partial repaint", QRect(100, 175, 30, 8)},
        {"i", kTitle},
        {"", kTitle},
    };
    // Each case gets a fresh canvas, so nothing left by an earlier title can hide a difference.
    // The empty title must also be drawn with success, leaving the canvas white.
    for (const auto& c : cases) {
        QImage ours = White();
        ASSERT_TRUE(font->draw(ours, c.text, kTitle, c.clip)) << c.text.toStdString();
        EXPECT_EQ(ours, DrawnByQt(c.text, c.clip)) << c.text.toStdString();
    }
}

TEST(BitmapFont, LeavesToQtWhatTheFontCannotShowAlone) {
    if (!QFile::exists(kFont)) GTEST_SKIP() << "fonts-wine is not installed";
    auto font = BitmapFont::Open(kFont, 13);
    ASSERT_TRUE(font);
    // One unsupported character is enough for refusal: "tab\there" is otherwise plain letters. The
    // refusal has to come before the first pixel is set, as the untouched canvas checks below, so
    // that Qt can then draw the whole title itself.
    for (const QString& text : {QString::fromUtf8("日本の歌"), QString::fromUtf8("שיר"), QString("two\nlines"),
                                QString::fromUtf8("tab\there")}) {
        QImage img = White();
        EXPECT_FALSE(font->draw(img, text, kTitle, kTitle)) << text.toStdString();
        EXPECT_EQ(img, White()) << "nothing drawn for " << text.toStdString();
    }
    EXPECT_FALSE(BitmapFont::Open(kFont, 11)) << "no strike of that height";
    EXPECT_FALSE(BitmapFont::Open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 13)) << "an outline font";
    EXPECT_FALSE(BitmapFont::Open("/nonexistent.ttf", 13));
}

}  // namespace
}  // namespace tumbly
