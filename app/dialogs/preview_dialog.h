// What the Add Tunes and Remove dialogs share: every command stops the preview first,
// and Esc or the window manager's close stop it without leaving; only Close leaves.
#pragma once

#include <QCloseEvent>
#include <QDialog>
#include <QPushButton>

#include "app/dialogs/dialog_host.h"

namespace tumbly {

class PreviewDialog : public QDialog {
public:
    PreviewDialog(QWidget* parent, DialogHost& main)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint),
          main_(main) {}

protected:
    void command() { main_.stopPreview(); }
    // Previews the selected tune.
    virtual void play() = 0;
    // Close leaves, Play previews, Stop only stops: the same three buttons in both.
    void connectPreviewButtons(QPushButton* close, QPushButton* play, QPushButton* stop) {
        connect(close, &QPushButton::clicked, this, [this] {
            command();
            done(0);
        });
        connect(play, &QPushButton::clicked, this, [this] {
            command();
            this->play();
        });
        connect(stop, &QPushButton::clicked, this, [this] { command(); });
    }
    void reject() override { command(); }
    void closeEvent(QCloseEvent* e) override {
        command();
        if (e->spontaneous()) {
            e->ignore();
            return;
        }
        done(0);
        e->accept();
    }

    DialogHost& main_;
};

}  // namespace tumbly
