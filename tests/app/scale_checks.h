// What the zoom and screen-scale tests measure: pictures enlarged by whole pixels, and
// the ink of text.
#pragma once

#include <QDialog>
#include <QImage>
#include <QLabel>

#include "app/dialogs/add_tunes_dialog.h"
#include "app/dialogs/editor_list.h"
#include "app/dialogs/playlist_editor.h"
#include "app/dialogs/playlist_model.h"
#include "tests/app/app_fixture.h"

namespace tumbly::testing {

inline QImage Rgb(const QImage& img) {
    QImage out = img.convertToFormat(QImage::Format_RGB32);
    out.setDevicePixelRatio(1);
    return out;
}

// Each pixel repeated k times across and down.
inline QImage Enlarged(const QImage& picture, int k) {
    const QImage src = Rgb(picture);
    QImage big(src.width() * k, src.height() * k, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x) big.setPixel(x, y, src.pixel(x / k, y / k));
    return big;
}

// The pixels at which two images of one size differ, outside the given rectangle.
inline int Differing(const QImage& a, const QImage& b, const QRect& skip = {}) {
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!skip.contains(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

struct Ink {
    QRect box;      // around every dark pixel
    int count = 0;  // dark pixels
};

inline Ink InkOf(const QImage& img) {
    Ink ink;
    const QImage rgb = Rgb(img);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (qGray(rgb.pixel(x, y)) < 128) {
                ink.box |= QRect(x, y, 1, 1);
                ++ink.count;
            }
    return ink;
}

// The ink of a dialog's label as shown, in device pixels.
inline Ink LabelInk(QDialog& dialog, const QString& text) {
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text() == text) return InkOf(label->grab().toImage());
    ADD_FAILURE() << "no label " << text.toStdString();
    return {};
}

// An open Add Tunes dialog over the editor of a rig's window.
struct AddTunesRig : AppRig {
    std::unique_ptr<PlaylistEditor> editor;
    std::unique_ptr<AddTunesDialog> dialog;
    AddTunesDialog& openDialog() {
        if (!window) open();
        editor = std::make_unique<PlaylistEditor>(*window);
        dialog = std::make_unique<AddTunesDialog>(editor.get(), *window, editor->model());
        dialog->show();
        QApplication::processEvents();
        return *dialog;
    }
};

}  // namespace tumbly::testing
