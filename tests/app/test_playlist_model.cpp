// The playlist store seen through the editor's model: the tick as Qt::CheckStateRole,
// and rows that follow every change to the store, whoever makes it.
#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/dialogs/playlist_model.h"
#include "core/append_tunes.h"
#include "core/fakes.h"
#include "core/quiet_ports.h"

namespace tumbly::testing {
namespace {

Qt::CheckState Tick(const PlaylistModel& model, int row) {
    return model.index(row).data(Qt::CheckStateRole).value<Qt::CheckState>();
}

// A store with the model over it, checked by Qt's own tester after every signal: rows,
// indexes and data agree with what the signals announced.
struct ModelRig {
    QTemporaryDir dir;
    QuietUi ui;
    PlaylistStore store{ui, "/opt/juke", QFile::encodeName(dir.path() + "/current.ply").toStdString()};
    PlaylistModel model{store};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    std::string file(const char* name) const { return QFile::encodeName(dir.path() + "/" + name).toStdString(); }
};

TEST(PlaylistModel, TheTickIsTheCheckStateRoleBothWays) {
    ModelRig rig;
    rig.store.replaceWith({{"/m/a.mid", true}, {"/m/Caf\xe9.mid", false}, {"/m/c.wav", true}});
    ASSERT_EQ(rig.model.rowCount(), 3);
    EXPECT_EQ(Tick(rig.model, 0), Qt::Checked);
    EXPECT_EQ(Tick(rig.model, 1), Qt::Unchecked);
    EXPECT_TRUE(rig.model.flags(rig.model.index(1)) & Qt::ItemIsUserCheckable);
    // What the user sees, and the bytes behind it.
    EXPECT_EQ(rig.model.index(1).data().toString(), "/m/Caf\\xE9.mid");
    EXPECT_EQ(rig.model.index(1).data(PlaylistModel::kPathRole).toByteArray(), "/m/Caf\xe9.mid");

    QSignalSpy changed(&rig.model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(rig.model.setData(rig.model.index(1), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(rig.model.setData(rig.model.index(2), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(Listed(rig.store), (std::vector<std::pair<std::string, bool>>{
                                     {"/m/a.mid", true}, {"/m/Caf\xe9.mid", true}, {"/m/c.wav", false}}));
    EXPECT_EQ(Tick(rig.model, 1), Qt::Checked);
    EXPECT_EQ(Tick(rig.model, 2), Qt::Unchecked);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[1][0].value<QModelIndex>().row(), 2);
    EXPECT_EQ(changed[1][1].value<QModelIndex>().row(), 2);
    EXPECT_EQ(changed[1][2].value<QList<int>>(), QList<int>{Qt::CheckStateRole});

    // A tick changes the records only: the rotation waits for OK.
    EXPECT_EQ(rig.store.rotation(), (std::vector<std::string>{"/m/a.mid", "/m/c.wav"}));
    // The path is not the user's to edit, and setting a tick to what it is says nothing.
    EXPECT_FALSE(rig.model.setData(rig.model.index(0), "/elsewhere.mid", Qt::DisplayRole));
    EXPECT_EQ(rig.model.path(0), "/m/a.mid");
    ASSERT_TRUE(rig.model.setData(rig.model.index(0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(changed.size(), 2);

    rig.model.setAllTicked(false);
    ASSERT_EQ(changed.size(), 3);
    EXPECT_EQ(changed[2][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed[2][1].value<QModelIndex>().row(), 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Tick(rig.model, i), Qt::Unchecked) << i;
}

// Add Tunes, a drop, Remove and the tunes handed over from outside each reach the view
// as rows inserted or removed where they really are, never as a reset.
TEST(PlaylistModel, AddingAndRemovingAnnounceTheRowsThatChange) {
    ModelRig rig;
    rig.store.replaceWith({{"/j/a.mid", true}, {"/j/b.mid", false}});
    QSignalSpy inserted(&rig.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rig.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&rig.model, &QAbstractItemModel::modelReset);

    const AppendResult added =
        rig.model.appendTunes({"/j/c.mid", "/j/a.mid", "/j/" + QByteArray(260, 'x') + ".mid", "/j/d.mid", "/j/c.mid"});
    EXPECT_EQ(added.added, (QList<QByteArray>{"/j/c.mid", "/j/d.mid"}));
    EXPECT_EQ(added.duplicates, (QList<QByteArray>{"/j/a.mid", "/j/c.mid"}));
    EXPECT_EQ(added.tooLong.size(), 1);
    ASSERT_EQ(inserted.size(), 1) << "one batch, one insertion";
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    EXPECT_EQ(Tick(rig.model, 2), Qt::Checked);
    EXPECT_EQ(Tick(rig.model, 3), Qt::Checked);

    // Handed over from outside while the editor is open: the rotation and the rows.
    AppendTunes(rig.store, {"/j/e.mid", "/j/a.mid"});
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted[1][1].toInt(), 4);
    EXPECT_EQ(inserted[1][2].toInt(), 4);
    EXPECT_EQ(rig.model.path(4), "/j/e.mid");
    EXPECT_EQ(rig.store.rotation().back(), "/j/e.mid");

    // Scattered rows go run by run, from the back; the others keep their ticks.
    rig.store.setTicked(2, false);
    rig.model.removePaths({"/j/b.mid", "/j/d.mid", "/j/e.mid", "/j/nowhere.mid"});
    ASSERT_EQ(removed.size(), 2);
    EXPECT_EQ(removed[0][1].toInt(), 3);
    EXPECT_EQ(removed[0][2].toInt(), 4);
    EXPECT_EQ(removed[1][1].toInt(), 1);
    EXPECT_EQ(removed[1][2].toInt(), 1);
    EXPECT_EQ(Listed(rig.store), (std::vector<std::pair<std::string, bool>>{{"/j/a.mid", true}, {"/j/c.mid", false}}));

    EXPECT_TRUE(rig.model.removeRows(0, 2));
    EXPECT_EQ(rig.model.rowCount(), 0);
    EXPECT_FALSE(rig.model.removeRows(0, 1)) << "no such row";
    EXPECT_TRUE(reset.isEmpty());
}

// A Load that fails changes nothing the user has done in the editor; one that succeeds
// replaces the rows in one reset.
TEST(PlaylistModel, TicksSurviveALoadThatFails) {
    ModelRig rig;
    rig.store.replaceWith({{"/keep/a.mid", true}, {"/keep/b.mid", true}});
    ASSERT_TRUE(rig.model.setData(rig.model.index(0), Qt::Unchecked, Qt::CheckStateRole));
    rig.store.playIndex = 1;
    QFile bad(QString::fromStdString(rig.file("bad.ply")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(300, 'x'));
    bad.close();
    QSignalSpy reset(&rig.model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&rig.model, &QAbstractItemModel::dataChanged);

    EXPECT_FALSE(rig.store.loadPlaylist(rig.file("bad.ply")));
    EXPECT_FALSE(rig.store.loadPlaylist(rig.file("missing.ply")));
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_TRUE(changed.isEmpty());
    ASSERT_EQ(rig.model.rowCount(), 2);
    EXPECT_EQ(Tick(rig.model, 0), Qt::Unchecked);
    EXPECT_EQ(Tick(rig.model, 1), Qt::Checked);
    EXPECT_EQ(rig.store.rotation(), (std::vector<std::string>{"/keep/a.mid", "/keep/b.mid"}));
    EXPECT_EQ(rig.store.playIndex, 1);

    std::string saved = rig.file("good.ply");
    rig.store.replaceWith({{"/new/x.mid", false}, {"/new/y.mid", true}, {"/new/z.mid", true}});
    ASSERT_TRUE(rig.store.savePlaylist(saved));
    rig.store.replaceWith({});
    reset.clear();
    ASSERT_TRUE(rig.store.loadPlaylist(saved));
    EXPECT_EQ(reset.size(), 1);
    ASSERT_EQ(rig.model.rowCount(), 3);
    EXPECT_EQ(Tick(rig.model, 0), Qt::Unchecked);
    EXPECT_EQ(rig.model.path(2), "/new/z.mid");
}

// Once the editor has closed, its model shows nothing and hears nothing, while the store
// goes on (a tune handed over later must not reach a view that is going away).
TEST(PlaylistModel, ADetachedModelShowsNothingAndTheStoreGoesOn) {
    ModelRig rig;
    rig.store.replaceWith({{"/j/a.mid", true}});
    ASSERT_EQ(rig.store.watcher(), &rig.model);
    rig.model.detach();
    EXPECT_FALSE(rig.model.attached());
    EXPECT_EQ(rig.store.watcher(), nullptr);
    EXPECT_EQ(rig.model.rowCount(), 0);
    QSignalSpy inserted(&rig.model, &QAbstractItemModel::rowsInserted);
    AppendTunes(rig.store, {"/j/b.mid"});
    rig.model.setAllTicked(false);
    EXPECT_TRUE(rig.model.appendTunes({"/j/c.mid"}).added.isEmpty());
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_EQ(rig.model.rowCount(), 0);
    EXPECT_EQ(Listed(rig.store), (std::vector<std::pair<std::string, bool>>{{"/j/a.mid", true}, {"/j/b.mid", true}}));

    // A model destroyed while still attached leaves the store without a watcher.
    {
        PlaylistModel other(rig.store);
        EXPECT_EQ(rig.store.watcher(), &other);
    }
    EXPECT_EQ(rig.store.watcher(), nullptr);
    rig.store.setTicked(0, false);  // reaches no one
}

}  // namespace
}  // namespace tumbly::testing
