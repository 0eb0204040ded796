// Message boxes that do not wait: each is opened over its parent (modal to that window
// alone), deleted once closed, and answers through a function.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace tumbly {

// Tells text, with an OK button; closed runs once it has gone.
QMessageBox* Tell(QWidget* parent, QMessageBox::Icon icon, const QString& text, std::function<void()> closed = {});
// Asks a Yes/No question; yes runs only on Yes.
QMessageBox* Ask(QWidget* parent, const QString& text, QMessageBox::StandardButton preferred, std::function<void()> yes,
                 QMessageBox::Icon icon = QMessageBox::Question);

}  // namespace tumbly
