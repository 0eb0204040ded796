// Message boxes that do not wait.
#include "app/shell/boxes.h"

#include <QAbstractButton>

#include "core/ports.h"

namespace tumbly {

// The box deletes itself on closing, so the returned pointer must not be used after that.
QMessageBox* Tell(QWidget* parent, QMessageBox::Icon icon, const QString& text, std::function<void()> closed) {
    auto* box = new QMessageBox(icon, kCaption, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes however the box is closed, not just for OK. An empty function is not
    // connected, as calling it would throw.
    if (closed) QObject::connect(box, &QDialog::finished, box, [closed = std::move(closed)] { closed(); });
    box->open();
    return box;
}

QMessageBox* Ask(QWidget* parent, const QString& text, QMessageBox::StandardButton preferred, std::function<void()> yes,
                 QMessageBox::Icon icon) {
    auto* box = new QMessageBox(icon, kCaption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(preferred);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Connected before open, which returns at once. Any answer but Yes simply closes the box.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [box, yes = std::move(yes)](QAbstractButton* b) {
        if (box->standardButton(b) == QMessageBox::Yes) yes();
    });
    box->open();
    return box;
}

}  // namespace tumbly
