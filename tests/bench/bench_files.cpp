// Files the user waits for: loading and saving a 10,000-record playlist, plain and
// through the playlist editor's list, and listing a folder of 20,000 tunes in Add Tunes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/add_tunes_dialog.h"
#include "app/dialogs/editor_list.h"
#include "app/shell/jukebox_window.h"
#include "core/playlist.h"
#include "core/quiet_ports.h"

namespace {

using namespace tumbly;

constexpr int kRecords = 10000;
constexpr int kFolderFiles = 20000;

// The editor's list without a widget: what the store alone costs.
class PlainList : public EditorList {
public:
    std::vector<std::string> paths;
    std::vector<char> ticks;
    void clear() override { paths.clear(), ticks.clear(); }
    void append(const std::string& p) override { paths.push_back(p), ticks.push_back(0); }
    void setTicked(int i, bool t) override {
        if (i < 0)
            std::fill(ticks.begin(), ticks.end(), t);
        else
            ticks[static_cast<std::size_t>(i)] = t;
    }
    int count() const override { return static_cast<int>(paths.size()); }
    std::string text(int i) const override { return paths[static_cast<std::size_t>(i)]; }
    bool isTicked(int i) const override { return ticks[static_cast<std::size_t>(i)] != 0; }
    void setRedraw(bool) override {}
};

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
    PlainList list;
    store.setEditorList(&list);
    const std::string file = PlaylistFile();
    for (auto _ : state) {
        if (!store.loadPlaylist(file)) state.SkipWithError("cannot read the playlist");
    }
    state.counters["records"] = list.count();
}
BENCHMARK(BM_PlaylistLoad)->Unit(benchmark::kMillisecond);

void BM_PlaylistSave(benchmark::State& state) {
    QuietUi ui;
    PlaylistStore store(ui, "/nonexistent/", "/nonexistent/current.ply");
    PlainList list;
    store.setEditorList(&list);
    store.loadPlaylist(PlaylistFile());
    std::string out = QFile::encodeName(Work().path()).toStdString() + "/saved.ply";
    for (auto _ : state) {
        if (!store.savePlaylist(out)) state.SkipWithError("cannot save the playlist");
    }
    state.counters["records"] = list.count();
}
BENCHMARK(BM_PlaylistSave)->Unit(benchmark::kMillisecond);

// The same through the playlist editor's own list widget, as the editor's Load and Save do.
void BM_PlaylistLoadIntoEditor(benchmark::State& state) {
    QuietUi ui;
    PlaylistStore store(ui, "/nonexistent/", "/nonexistent/current.ply");
    EditorListWidget list;
    store.setEditorList(&list);
    const std::string file = PlaylistFile();
    for (auto _ : state) {
        if (!store.loadPlaylist(file)) state.SkipWithError("cannot read the playlist");
    }
    state.counters["records"] = list.count();
}
BENCHMARK(BM_PlaylistLoadIntoEditor)->Unit(benchmark::kMillisecond);

void BM_PlaylistSaveFromEditor(benchmark::State& state) {
    QuietUi ui;
    PlaylistStore store(ui, "/nonexistent/", "/nonexistent/current.ply");
    EditorListWidget list;
    store.setEditorList(&list);
    store.loadPlaylist(PlaylistFile());
    std::string out = QFile::encodeName(Work().path()).toStdString() + "/saved-editor.ply";
    for (auto _ : state) {
        if (!store.savePlaylist(out)) state.SkipWithError("cannot save the playlist");
    }
    state.counters["records"] = list.count();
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
    EditorListWidget list;

    WindowRig() {
        paths.appDir = dir.path() + "/prog/";
        QDir().mkpath(paths.appDir + "music");
        paths.settingsFile = dir.path() + "/marvane.ini";
        paths.currentPlaylist = paths.appDir + "current.ply";
        paths.runtimeDir = dir.path();
        window = std::make_unique<JukeboxWindow>(paths, ini, device, sound, random);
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
        auto dialog = std::make_unique<AddTunesDialog>(nullptr, *rig.window, rig.list);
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
    AddTunesDialog dialog(nullptr, *rig.window, rig.list);
    for (auto _ : state) dialog.SetAddDialog();
    state.counters["files"] = dialog.fileList()->model()->rowCount();
}
BENCHMARK(BM_AddTunesListFolder)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
