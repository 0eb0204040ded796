// The playlist editor's list: one item per tune path, ticked = selected.
#pragma once

#include <QListWidget>

#include "core/playlist.h"

namespace tumbly {

class EditorListWidget : public QListWidget, public EditorList {
    Q_OBJECT
public:
    explicit EditorListWidget(QWidget* parent = nullptr);

    // EditorList: the paths are the item texts, exactly as stored (bytes as UTF-8 text).
    void clear() override { QListWidget::clear(); }
    void append(const std::string& path) override;
    void setTicked(int index, bool ticked) override;
    int count() const override { return QListWidget::count(); }
    std::string text(int index) const override;
    bool isTicked(int index) const override;
    void setRedraw(bool on) override { setUpdatesEnabled(on); }

    // Used by the Add Tunes and Remove dialogs.
    bool containsPath(const std::string& path) const;
    void appendTicked(const std::string& path);
    void removeAt(int index);
};

}  // namespace tumbly
