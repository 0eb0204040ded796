// The face's title font and the dialog units measured in it.
#include "app/shell/title_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace tumbly {

QFont TitleFont() {
    static const QString family = [] {
        int id = QFontDatabase::addApplicationFont(kTitleFontFile);
        QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QString("DejaVu Sans") : families.first();
    }();
    // Height 12 is a cell height (ascent + descent), not an em size.
    QFont font(family);
    font.setStyleStrategy(QFont::PreferBitmap);
    for (int px = kTitleCellHeight; px >= 8; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).height() <= kTitleCellHeight) break;
    }
    return font;
}

}  // namespace tumbly
