// Files the user waits for: loading and saving a 10,000-record playlist, plain and with
// the playlist editor's model and list over the store, and listing a folder of 20,000
// tunes in Add Tunes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/add_tunes_dialog.h"
#include "app/dialogs/editor_list.h"
#include "app/dialogs/playlist_model.h"
#include "app/shell/jukebox_window.h"
#include "core/playlist.h"
#include "core/quiet_ports.h"

namespace {

using namespace tumbly;

// Times playlist loads and saves and the listing of a large folder, each as its own benchmark.
// Input files are built on first use in one shared temporary folder and then reused, and each
// benchmark asks for its input before its timed loop, so that building it is not measured. The
// playlist benchmarks run a PlaylistStore once against a plain in-memory list and once against the
// editor's widget, so the difference between the two is the widget's share. The folder benchmarks
// put a real window behind the Add Tunes dialog.
constexpr int kRecords = 10000;
constexpr int kFolderFiles = 20000;

// Made on the first call and shared by all benchmarks. Being a static, it lasts until the program
// exits, when QTemporaryDir removes the folder with everything written to it.
QTemporaryDir& Work() {
    static QTemporaryDir dir;
    return dir;
}

// 10,000 records of realistic length, two in three ticked.
std::string PlaylistFile() {
    static const std::string path = [] {
        std::vector<PlyRecord> records;
        records.reserve(kRecords);
        for (int i = 0; i < kRecords; ++i)
            records.push_back({"/home/someone/Music/Collection " + std::to_string(i / 100) + "/Tune number " +
                                   std::to_string(i) + (i % 5 ? ".mid" : ".wav"),
                               i % 3 != 0});
        const std::vector<std::uint8_t> bytes = EncodePly(records);
        std::string p = QFile::encodeName(Work().path()).toStdString() + "/big.ply";
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }();
    return path;
}

void BM_PlaylistLoad(benchmark::State& state) {
    QuietUi ui;
    PlaylistStore store(ui, "/nonexistent/", "/nonexistent/current.ply");
    const std::string file = PlaylistFile();
    for (auto _ : state) {
        if (!store.loadPlaylist(file)) state.SkipWithError("cannot read the playlist");
    }
    state.counters["records"] = store.count();
}
BENCHMARK(BM_PlaylistLoad)->Unit(benchmark::kMillisecond);

void BM_PlaylistSave(benchmark::State& state) {
    QuietUi ui;
    PlaylistStore store(ui, "/nonexistent/", "/nonexistent/current.ply");
    store.loadPlaylist(PlaylistFile());
    std::string out = QFile::encodeName(Work().path()).toStdString() + "/saved.ply";
    for (auto _ : state) {
        if (!store.savePlaylist(out)) state.SkipWithError("cannot save the playlist");
    }
    state.counters["records"] = store.count();
}
BENCHMARK(BM_PlaylistSave)->Unit(benchmark::kMillisecond);

// The same with the playlist editor's model and list view over the store, shown and laid
// out again after each load, as the editor's Load and Save do.
struct EditorOverStore {
    QuietUi ui;
    PlaylistStore store{ui, "/nonexistent/", "/nonexistent/current.ply"};
    PlaylistModel model{store};
    EditorListView view;
    EditorOverStore() {
        view.setPlaylist(&model);
        view.resize(148, 190);
        view.show();
    }
};

void BM_PlaylistLoadIntoEditor(benchmark::State& state) {
    EditorOverStore editor;
    const std::string file = PlaylistFile();
    for (auto _ : state) {
        if (!editor.store.loadPlaylist(file)) state.SkipWithError("cannot read the playlist");
        editor.view.doItemsLayout();
    }
    state.counters["records"] = editor.model.rowCount();
}
BENCHMARK(BM_PlaylistLoadIntoEditor)->Unit(benchmark::kMillisecond);

void BM_PlaylistSaveFromEditor(benchmark::State& state) {
    EditorOverStore editor;
    editor.store.loadPlaylist(PlaylistFile());
    std::string out = QFile::encodeName(Work().path()).toStdString() + "/saved-editor.ply";
    for (auto _ : state) {
        if (!editor.store.savePlaylist(out)) state.SkipWithError("cannot save the playlist");
    }
    state.counters["records"] = editor.model.rowCount();
}
BENCHMARK(BM_PlaylistSaveFromEditor)->Unit(benchmark::kMillisecond);

// A folder of 20,000 tunes (MIDI, RMI and WAV, mixed case) and a few subfolders.
QString TuneFolder() {
    static const QString dir = [] {
        QString d = Work().path() + "/tunes";
        QDir().mkpath(d);
        for (int i = 0; i < 10; ++i) QDir().mkpath(d + QString("/Folder %1").arg(i));
        const char* ext[] = {".mid", ".MID", ".rmi", ".wav"};
        for (int i = 0; i < kFolderFiles; ++i) {
            QFile f(d + QString("/Tune %1 of the big folder").arg(i, 5, 10, QChar('0')) + ext[i % 4]);
            f.open(QIODevice::WriteOnly);
        }
        return d;
    }();
    return dir;
}

struct WindowRig {
    QTemporaryDir dir;
    Paths paths;
    IniFile ini{QFile::encodeName(dir.path() + "/marvane.ini").toStdString()};
    QuietDevice device{false};
    struct : SoundStarter {
        void startSound(const std::vector<std::uint8_t>&, std::function<void()> ended) override { ended(); }
    } sound;
    StdRandom random;
    std::unique_ptr<JukeboxWindow> window;
    PlaylistStore& store() { return window->jukebox().playlist(); }
    std::unique_ptr<PlaylistModel> list;

    WindowRig() {
        paths.appDir = dir.path() + "/prog/";
        QDir().mkpath(paths.appDir + "music");
        paths.settingsFile = dir.path() + "/marvane.ini";
        paths.currentPlaylist = paths.appDir + "current.ply";
        paths.runtimeDir = dir.path();
        window = std::make_unique<JukeboxWindow>(paths, ini, device, sound, random);
        list = std::make_unique<PlaylistModel>(store());
    }
};

// Opening the dialog on the folder: the constructor lists it. Closing it is not what
// the user waits for on opening, so its destruction is left out of the time.
void BM_AddTunesOpenFolder(benchmark::State& state) {
    WindowRig rig;
    const QString folder = TuneFolder();
    int listed = 0;
    for (auto _ : state) {
        AddTunesBrowseState().currentPath = QFile::encodeName(folder + "/");
        AddTunesBrowseState().currentPattern = kFileTypes[0].pattern;
        auto dialog = std::make_unique<AddTunesDialog>(nullptr, *rig.window, *rig.list);
        listed = dialog->fileList()->model()->rowCount();
        state.PauseTiming();
        dialog.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = listed;
}
BENCHMARK(BM_AddTunesOpenFolder)->Unit(benchmark::kMillisecond);

// Listing the folder again in an open dialog, as a change of folder or file type does.
void BM_AddTunesListFolder(benchmark::State& state) {
    WindowRig rig;
    const QString folder = TuneFolder();
    AddTunesBrowseState().currentPath = QFile::encodeName(folder + "/");
    AddTunesBrowseState().currentPattern = kFileTypes[0].pattern;
    AddTunesDialog dialog(nullptr, *rig.window, *rig.list);
    for (auto _ : state) dialog.SetAddDialog();
    state.counters["files"] = dialog.fileList()->model()->rowCount();
}
BENCHMARK(BM_AddTunesListFolder)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set first.
    // With "offscreen" the widgets need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Takes Qt's own options out of argc and argv, so the benchmark library's check for unknown
    // arguments does not see them.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
