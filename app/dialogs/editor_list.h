// The playlist editor's list: one item per tune path, ticked = selected. It draws its
// own items: a record mark for the tick and the tune's short name, never a highlight.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QListWidget>
#include <QStringList>

#include "core/playlist.h"

namespace tumbly {

// What a bulk append did with each path it was given.
struct AppendResult {
    QList<QByteArray> added;
    QList<QByteArray> duplicates;  // already in the list: left out
    QList<QByteArray> tooLong;     // more than a playlist record holds: refused
};

// In a list where a click toggles an item, a press, a move with the button held and a
// release toggle only the item under the press, as a click does: the pointer passing
// over other items leaves them alone.
void ToggleOnlyUnderThePress(QAbstractItemView* view);

class EditorListWidget : public QListWidget, public EditorList {
    Q_OBJECT
public:
    explicit EditorListWidget(QWidget* parent = nullptr);
    ~EditorListWidget() override;

    // Each item keeps its path's bytes, exactly as stored, in this role; its text is
    // only what the user sees of them (PathText).
    static constexpr int kPathRole = Qt::UserRole;

    // EditorList
    // While drawing is suspended (a bulk load), appends and ticks are gathered and
    // reach the list in one go when drawing resumes: item by item, selecting in a
    // multi-selection list costs time that grows with the list.
    void clear() override;
    void append(const std::string& path) override;
    void setTicked(int index, bool ticked) override;
    int count() const override { return QListWidget::count() + static_cast<int>(pendingTicks_.size()); }
    std::string text(int index) const override;
    bool isTicked(int index) const override;
    void setRedraw(bool on) override;

    // Used by the Add Tunes and Remove dialogs.
    bool containsPath(const std::string& path) const;
    void appendTicked(const std::string& path);
    // Appends each path ticked, skipping those already listed and refusing those whose
    // bytes do not fit a playlist record.
    AppendResult appendTunes(const QList<QByteArray>& paths);
    QByteArray path(int index) const;

    // The marks of ticked and unticked items. The pictures belong to the editor, which
    // releases them when it closes; a null picture draws nothing.
    void setMarks(const QImage* ticked, const QImage* unticked);

    // The name an item shows: the part after the last '/', cut at its first '.', with a
    // capital first letter and the rest in lower case.
    static QString DisplayName(const QString& path);
    // .mid, .midi, .kar, .rmi and .wav in any case.
    static bool IsTuneFile(const QByteArray& path);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    friend class RecordMarkDelegate;
    void flushPending();
    bool gathering_ = false;
    QList<QByteArray> pendingPaths_;
    std::vector<char> pendingTicks_;
    mutable std::vector<char> tickCache_;
    mutable bool tickCacheValid_ = false;
    const QImage* tickedMark_ = nullptr;
    const QImage* untickedMark_ = nullptr;
};

}  // namespace tumbly
