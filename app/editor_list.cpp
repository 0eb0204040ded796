/*
 * Keeps a playlist as rows of a Qt list, where an item's text is its path and its selection is its
 * tick. Paths are decoded with QFile on the way in and encoded again on the way out, so lookups
 * compare bytes. Reading a row that does not exist gives an empty path or no tick.
 */
#include "editor_list.h"

#include <QFile>

namespace tumbly {

EditorListWidget::EditorListWidget(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::MultiSelection);
    setSortingEnabled(false);
}

void EditorListWidget::append(const std::string& path) {
    addItem(QFile::decodeName(QByteArray::fromStdString(path)));
}

void EditorListWidget::setTicked(int index, bool ticked) {
    if (index == -1) {
        for (int i = 0; i < QListWidget::count(); ++i) item(i)->setSelected(ticked);
        return;
    }
    if (QListWidgetItem* it = item(index)) it->setSelected(ticked);
}

std::string EditorListWidget::text(int index) const {
    const QListWidgetItem* it = item(index);
    return it ? QFile::encodeName(it->text()).toStdString() : std::string();
}

bool EditorListWidget::isTicked(int index) const {
    const QListWidgetItem* it = item(index);
    return it && it->isSelected();
}

bool EditorListWidget::containsPath(const std::string& path) const {
    for (int i = 0; i < QListWidget::count(); ++i)
        if (text(i) == path) return true;
    return false;
}

void EditorListWidget::appendTicked(const std::string& path) {
    append(path);
    // With sorting off the new item is the last row, so its number is known.
    setTicked(QListWidget::count() - 1, true);
}

void EditorListWidget::removeAt(int index) { delete takeItem(index); }

}  // namespace tumbly
