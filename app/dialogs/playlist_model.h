// The playlist store's records as a list model: the path shown, its tick, its bytes.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QSet>

#include "core/playlist.h"

namespace tumbly {

// What a bulk append did with each path it was given.
struct AppendResult {
    QList<QByteArray> added;
    QList<QByteArray> duplicates;  // already in the list: left out
    QList<QByteArray> tooLong;     // more than a playlist record holds: refused
};

// One row per record of the store, in its order. The store owns the records and tells
// this model of every change, whoever made it (the editor, Add Tunes, Remove, a Load, a
// tune handed over from outside), so the rows and the signals always agree with it.
class PlaylistModel : public QAbstractListModel, public PlaylistStore::Watcher {
    Q_OBJECT
public:
    // Each row's path bytes, exactly as stored; Qt::DisplayRole is only what the user
    // sees of them (PathText), and Qt::CheckStateRole is the tick.
    static constexpr int kPathRole = Qt::UserRole;

    explicit PlaylistModel(PlaylistStore& store, QObject* parent = nullptr);
    ~PlaylistModel() override;
    PlaylistModel(const PlaylistModel&) = delete;
    PlaylistModel& operator=(const PlaylistModel&) = delete;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

    QByteArray path(int row) const;
    bool isTicked(int row) const;
    void setAllTicked(bool ticked);
    // Appends each path ticked, skipping those already listed and refusing those whose
    // bytes do not fit a playlist record.
    AppendResult appendTunes(const QList<QByteArray>& paths);
    // Takes out every row whose path is exactly one of these.
    void removePaths(const QSet<QByteArray>& paths);

    // The store no longer reaches this model, which shows nothing from now on: the
    // editor is closing while the store lives on.
    void detach();
    bool attached() const { return store_ != nullptr; }

private:
    void aboutToReplace() override;
    void replaced() override;
    void aboutToAppend(int first, int last) override;
    void appended() override;
    void aboutToRemove(int first, int last) override;
    void removed() override;
    void ticksChanged(int first, int last) override;

    PlaylistStore* store_;
};

}  // namespace tumbly
