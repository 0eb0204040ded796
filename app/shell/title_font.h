// The face's title font, which the dialogs' layout units are measured in too.
#pragma once

#include <QFont>

namespace tumbly {

// Wine's MS Sans Serif (fonts-wine); DejaVu Sans where it is missing.
inline constexpr char kTitleFontFile[] = "/usr/share/wine/fonts/ms_sans_serif.ttf";
inline constexpr int kTitleCellHeight = 13;

QFont TitleFont();

}  // namespace tumbly
