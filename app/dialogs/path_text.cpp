// The text a user sees for a path's bytes.
#include "app/dialogs/path_text.h"

#include <QStringList>
#include <algorithm>

namespace tumbly {

namespace {

// The length of the valid UTF-8 sequence at s[i], or 0 when there is none there. Overlong
// forms, surrogates and code points past U+10FFFF are not valid.
int SequenceAt(const unsigned char* s, qsizetype i, qsizetype n, char32_t& cp) {
    const unsigned char lead = s[i];
    int len;
    char32_t min;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        // min is the smallest code point that needs this many bytes, so the final test can refuse
        // overlong forms: C0 80 decodes to 0, below 0x80.
        len = 2, min = 0x80, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = lead & 0x07;
    } else {
        return 0;
    }
    // Must precede the loop, which would otherwise read past n when a name ends mid-sequence.
    if (i + len > n) return 0;
    for (int k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 gives 0x03, then 0xC0 | 0x29 = 0xE9.
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

QString PathText(const QByteArray& bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    // Plain ASCII, and an empty name, need no decoding.
    if (std::all_of(s, s + n, [](unsigned char c) { return c < 0x80; })) return QString::fromLatin1(bytes);
    QString text;
    text.reserve(n);
    for (qsizetype i = 0; i < n;) {
        char32_t cp = 0;
        if (const int len = SequenceAt(s, i, n, cp)) {
            text += QString::fromUcs4(&cp, 1);
            i += len;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            text += QLatin1String("\\x");
            text += QLatin1Char(kHex[s[i] >> 4]);
            text += QLatin1Char(kHex[s[i] & 0xF]);
            // Skips one byte only, so valid text right after a broken sequence survives: E2 82 41
            // becomes "\xE2\x82A".
            ++i;
        }
    }
    return text;
}

QString PathLines(const QList<QByteArray>& paths) {
    QStringList lines;
    lines.reserve(paths.size());
    for (const QByteArray& path : paths) lines << PathText(path);
    return lines.join('\n');
}

QByteArray BaseName(const QByteArray& path) {
    // Without a '/', lastIndexOf gives -1 and the whole path is returned; a path ending in '/'
    // gives an empty name.
    return path.mid(path.lastIndexOf('/') + 1);
}

}  // namespace tumbly
