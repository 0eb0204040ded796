// Add Tunes: browsing folders, previewing, adding and copying tunes (copies on a worker).
#include "app/dialogs/add_tunes_dialog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>

#include "app/dialogs/copy_file.h"
#include "app/dialogs/dialog_host.h"
#include "app/dialogs/editor_list.h"
#include "app/dialogs/path_text.h"
#include "app/dialogs/playlist_model.h"
#include "app/shell/boxes.h"
#include "app/shell/title_font.h"
#include "core/ports.h"

namespace tumbly {

// ---- Dialog units

DialogUnits::DialogUnits(const QFont& font) : font_(font) {
    const QFontMetrics fm(font_);
    cx_ = (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    cy_ = fm.height();
}

QPoint DialogUnits::point(int x, int y) const {
    return {static_cast<int>(std::lround(x * cx_ / 4.0)), static_cast<int>(std::lround(y * cy_ / 8.0))};
}

QSize DialogUnits::size(int w, int h) const {
    return {static_cast<int>(std::lround(w * cx_ / 4.0)), static_cast<int>(std::lround(h * cy_ / 8.0))};
}

// ---- Browsing state

AddTunesState& AddTunesBrowseState() {
    static AddTunesState state;
    return state;
}

namespace {

constexpr int kRealName = AddTunesDialog::kRealNameRole;

// Folders are held as bytes, absolute and ending in '/', from the first listing to the
// last add: a name that is not UTF-8 is never turned into text and back.
QByteArray WithSlash(QByteArray dir) {
    if (!dir.endsWith('/')) dir += '/';
    return dir;
}

bool IsFolder(const QByteArray& path) {
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const QByteArray& path) {
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The path made absolute, with "." and ".." and repeated slashes resolved by name.
QByteArray CleanPath(const QByteArray& path) {
    QByteArray whole = path;
    if (!whole.startsWith('/')) whole = PathBytes(QDir::currentPath()) + '/' + whole;
    QList<QByteArray> parts;
    for (const QByteArray& part : whole.split('/')) {
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts << part;
    }
    QByteArray clean;
    for (const QByteArray& part : parts) clean += '/' + part;
    return clean.isEmpty() ? QByteArray("/") : clean;
}

QByteArray HomeFolder() {
    return CleanPath(PathBytes(QDir::homePath()));
}

QByteArray FirstFolder() {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && IsFolder(PathBytes(music))) return PathBytes(music);
    return HomeFolder();
}

// The folder to list: the given one made absolute, or its nearest existing ancestor when
// it has gone away since it was last shown.
QByteArray ExistingFolder(const QByteArray& path) {
    QByteArray dir = CleanPath(path);
    while (!IsFolder(dir)) {
        if (dir == "/") return HomeFolder();
        const qsizetype slash = dir.lastIndexOf('/');
        dir = slash <= 0 ? QByteArray("/") : dir.left(slash);
    }
    return dir;
}

// A tune already in the music folder is not copied onto itself.
bool SameFile(const QByteArray& a, const QByteArray& b) {
    char ra[PATH_MAX], rb[PATH_MAX];
    return ::realpath(a.constData(), ra) && ::realpath(b.constData(), rb) && std::strcmp(ra, rb) == 0;
}

bool HasWildcard(const QString& s) {
    return s.contains('*') || s.contains('?') || s.contains('[');
}

QString Joined(const QList<QByteArray>& paths) {
    constexpr int kShown = 5;
    QString text = PathLines(paths.mid(0, kShown));
    if (paths.size() > kShown) text += QString("\n(and %1 more)").arg(paths.size() - kShown);
    return text;
}

// A wildcard part of the pattern. "*.mid" and the like, the usual case, are a plain
// suffix test; anything else goes through a regular expression.
class NameMatcher {
public:
    explicit NameMatcher(const QStringList& parts) {
        for (const QString& part : parts) {
            const QString rest = part.mid(2);
            if (part.startsWith("*.") && !HasWildcard(rest)) {
                suffixes_ << PathBytes(part.mid(1));
                // The other names of a MIDI file come with "*.mid" wherever it is chosen.
                if (rest.compare("mid", Qt::CaseInsensitive) == 0)
                    suffixes_ << QByteArray(".midi") << QByteArray(".kar");
            } else
                patterns_.emplace_back(QRegularExpression::wildcardToRegularExpression(part),
                                       QRegularExpression::CaseInsensitiveOption);
        }
    }
    bool matches(const QByteArray& name) const {
        for (const QByteArray& suffix : suffixes_)
            if (name.size() > suffix.size() && name.right(suffix.size()).compare(suffix, Qt::CaseInsensitive) == 0)
                return true;
        if (patterns_.empty()) return false;
        const QString shown = PathText(name);
        for (const QRegularExpression& re : patterns_)
            if (re.match(shown).hasMatch()) return true;
        return false;
    }

private:
    QList<QByteArray> suffixes_;
    std::vector<QRegularExpression> patterns_;
};

struct FolderEntries {
    QList<QByteArray> files, dirs;
};

// One pass over the folder with the types the directory itself reports; only links
// (and file systems that report no type) cost a stat. Hidden entries are left out, and
// so is anything that is neither a file nor a folder.
FolderEntries ReadFolder(const QByteArray& dir, const NameMatcher& files) {
    FolderEntries result;
    const QByteArray path = WithSlash(dir);
    DIR* d = ::opendir(path.constData());
    if (!d) return result;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        bool isDir = e->d_type == DT_DIR, isFile = e->d_type == DT_REG;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::stat((path + e->d_name).constData(), &st) != 0) continue;
            isDir = S_ISDIR(st.st_mode);
            isFile = S_ISREG(st.st_mode);
        }
        if (!isDir && !isFile) continue;
        QByteArray name(e->d_name);
        if (isDir)
            result.dirs << std::move(name);
        else if (files.matches(name))
            result.files << std::move(name);
    }
    ::closedir(d);
    return result;
}

// A name's UTF-16 code units, which compare as QString's operator< does.
std::u16string_view Units(QStringView s) {
    return {s.utf16(), static_cast<std::size_t>(s.size())};
}

// Tune names are nearly always plain ASCII, which lowers without Unicode's case tables;
// for 20,000 names that is a good part of the listing's string work.
void AppendLowered(std::u16string& to, const QString& name) {
    const QStringView view(name);
    if (std::any_of(view.begin(), view.end(), [](QChar c) { return c.unicode() >= 0x80; })) {
        to += Units(name.toLower());
        return;
    }
    const std::size_t at = to.size();
    to.resize(at + view.size());
    std::transform(view.begin(), view.end(), to.begin() + static_cast<std::ptrdiff_t>(at),
                   [](QChar c) { return c >= u'A' && c <= u'Z' ? char16_t(c.unicode() + 32) : char16_t(c.unicode()); });
}

// The template's type box is narrower than its texts: it takes the width its longest item
// needs, the file column widens with it and everything to its right moves over.
void WidenFirstColumn(QDialog& dialog, QComboBox& box, std::initializer_list<QWidget*> column) {
    box.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const int extra = box.sizeHint().width() - box.width();
    if (extra <= 0) return;
    const int edge = box.geometry().right();
    for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == &box || std::find(column.begin(), column.end(), w) != column.end())
            w->resize(w->width() + extra, w->height());
        else if (w->x() > edge)
            w->move(w->x() + extra, w->y());
    }
    dialog.setFixedSize(dialog.width() + extra, dialog.height());
}

// The width a combo box has for the text of its current item.
int ComboTextWidth(const QComboBox& box) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.rect = box.rect();
    const QRect field = box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
    return field.width() - 2 * box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box);
}

}  // namespace

QList<Volume> UserVolumes() {
    QList<Volume> volumes;
    volumes.append(Volume{"Root (/)", "/"});
    const QByteArray home = WithSlash(HomeFolder());
    if (home != "/") volumes.append(Volume{"Home (" + QDir::homePath() + ")", home});
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QString root = v.rootPath();
        if (!v.isValid() || !v.isReady()) continue;
        if (!root.startsWith("/media/") && !root.startsWith("/run/media/")) continue;
        volumes.append(Volume{v.displayName() + " (" + root + ")", WithSlash(PathBytes(root))});
    }
    std::sort(volumes.begin(), volumes.end(),
              [](const Volume& a, const Volume& b) { return a.text.compare(b.text, Qt::CaseInsensitive) < 0; });
    return volumes;
}

// ---- The dialog

AddTunesDialog::AddTunesDialog(QWidget* parent, DialogHost& main, PlaylistModel& playlist)
    : PreviewDialog(parent, main), playlist_(playlist) {
    const DialogUnits du(main.dialogFont());
    setFont(du.font());
    setWindowTitle("Add Tunes");
    setFixedSize(du.size(241, 137));
    if (parent) move(parent->mapToGlobal(du.point(-40, 23)));

    // Created in template order, which is also the tab order of the tab stops.
    typeBox_ = new QComboBox(this);
    typeBox_->setGeometry(QRect(du.point(6, 114), QSize(du.size(82, 0).width(), typeBox_->sizeHint().height())));
    close_ = new QPushButton("Close", this);
    close_->setGeometry(du.rect(189, 91, 43, 14));
    add_ = new QPushButton("Add", this);
    add_->setGeometry(du.rect(189, 29, 43, 14));
    add_->setDefault(true);
    dirList_ = new QListWidget(this);
    dirList_->setGeometry(du.rect(96, 32, 81, 68));
    nameField_ = new QLineEdit(this);
    nameField_->setGeometry(du.rect(6, 17, 83, 12));
    addAll_ = new QPushButton("Add All", this);
    addAll_->setGeometry(du.rect(189, 11, 43, 14));
    fileList_ = new QListView(this);
    files_ = new TuneListModel(fileList_);
    fileList_->setModel(files_);
    fileList_->setGeometry(du.rect(7, 32, 81, 73));
    driveBox_ = new QComboBox(this);
    driveBox_->setGeometry(QRect(du.point(97, 114), QSize(du.size(81, 0).width(), driveBox_->sizeHint().height())));
    (new QLabel("List files of type...", this))->setGeometry(du.rect(8, 104, 66, 9));
    (new QLabel("Drives...", this))->setGeometry(du.rect(99, 105, 33, 8));
    (new QLabel("Filename...", this))->setGeometry(du.rect(7, 8, 40, 8));
    (new QLabel("Directories...", this))->setGeometry(du.rect(98, 8, 46, 8));
    pathDisplay_ = new QLabel(this);
    pathDisplay_->setGeometry(du.rect(99, 19, 71, 8));
    copyBox_ = new QCheckBox("Copy to", this);
    copyBox_->setGeometry(du.rect(185, 112, 52, 12));
    play_ = new QPushButton("Play", this);
    play_->setGeometry(du.rect(189, 52, 43, 14));
    stop_ = new QPushButton("Stop", this);
    stop_->setGeometry(du.rect(189, 68, 43, 14));
    (new QLabel("Music directory", this))->setGeometry(du.rect(185, 125, 53, 8));
    for (const FileType& t : kFileTypes) typeBox_->addItem(t.text);
    WidenFirstColumn(*this, *typeBox_, {nameField_, fileList_});

    // The lists take the focus when clicked but are no tab stops.
    for (QListView* l : {fileList_, static_cast<QListView*>(dirList_)}) {
        l->setFocusPolicy(Qt::ClickFocus);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setUniformItemSizes(true);
        l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    QWidget* tabStops[] = {typeBox_, close_, add_, nameField_, addAll_, driveBox_, copyBox_, play_, stop_};
    for (std::size_t i = 1; i < std::size(tabStops); ++i) setTabOrder(tabStops[i - 1], tabStops[i]);

    AddTunesState& st = AddTunesBrowseState();
    if (st.currentPath.isEmpty()) st.currentPath = WithSlash(FirstFolder());
    SetAddDialog();
    // The type box shows the pattern kept from the last opening.
    int kept = 0;
    for (int i = 0; i < static_cast<int>(kFileTypes.size()); ++i)
        if (st.currentPattern == kFileTypes[static_cast<std::size_t>(i)].pattern) kept = i;
    typeBox_->setCurrentIndex(kept);
    typeBox_->setFocus();

    connect(fileList_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        command();
        if (const QModelIndex it = fileList_->currentIndex();
            it.isValid() && fileList_->selectionModel()->isSelected(it)) {
            const QSignalBlocker quiet(nameField_);
            nameField_->setText(it.data().toString());
        }
    });
    connect(fileList_, &QListView::doubleClicked, this, [this](const QModelIndex& it) {
        command();
        addTunes({AddTunesBrowseState().currentPath + it.data(kRealName).toByteArray()});
    });
    connect(typeBox_, &QComboBox::activated, this, [this](int index) {
        command();
        if (index < 0) return;
        AddTunesBrowseState().currentPattern = kFileTypes[static_cast<std::size_t>(index)].pattern;
        SetAddDialog();
    });
    connect(dirList_, &QListWidget::itemSelectionChanged, this, [this] {
        command();
        if (QListWidgetItem* it = dirList_->currentItem(); it && it->isSelected()) {
            QString shown = it->text().mid(1, it->text().size() - 2);  // without the brackets
            const QSignalBlocker quiet(nameField_);
            nameField_->setText(shown + '/' + AddTunesBrowseState().currentPattern);
        }
    });
    connect(dirList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
        command();
        changeDirectory(AddTunesBrowseState().currentPath + it->data(kRealName).toByteArray());
    });
    connect(driveBox_, &QComboBox::activated, this, [this](int index) {
        command();
        if (index >= 0) changeDirectory(driveBox_->itemData(index).toByteArray());
    });
    connect(nameField_, &QLineEdit::textChanged, this, [this] { command(); });
    connect(copyBox_, &QCheckBox::clicked, this, [this] { command(); });
    connect(addAll_, &QPushButton::clicked, this, [this] {
        command();
        const QByteArray dir = AddTunesBrowseState().currentPath;
        QList<QByteArray> sources;
        sources.reserve(files_->real().size());
        for (const QByteArray& real : files_->real()) sources << dir + real;
        addTunes(sources);
    });
    connect(add_, &QPushButton::clicked, this, [this] {
        command();
        addSelected();
    });
    connectPreviewButtons(close_, play_, stop_);

    // Focus moving between the controls is a command as well.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

void TuneListModel::reset(QStringList shown, QList<QByteArray> real) {
    beginResetModel();
    shown_ = std::move(shown);
    real_ = std::move(real);
    endResetModel();
}

int TuneListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant TuneListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shown_.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return shown_[index.row()];
    if (role == kRealName) return real_[index.row()];
    return {};
}

QByteArray AddTunesDialog::selectedFile() const {
    const QModelIndexList selected = fileList_->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QByteArray() : files_->real().value(selected.first().row());
}

bool AddTunesDialog::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) command();
    }
    return QDialog::eventFilter(watched, e);
}

void AddTunesDialog::SetAddDialog() {
    AddTunesState& st = AddTunesBrowseState();
    const QByteArray dir = ExistingFolder(st.currentPath);
    st.currentPath = WithSlash(dir);

    const NameMatcher matcher(st.currentPattern.split(';', Qt::SkipEmptyParts));
    const FolderEntries entries = ReadFolder(dir, matcher);
    {
        const QSignalBlocker quiet(fileList_->selectionModel());
        AddFiles(entries.files);
    }
    fillDrives();
    fillDirectories(dir, entries.dirs);
    {
        const QSignalBlocker quiet(nameField_);
        nameField_->setText(st.currentPattern);
    }
    const QString shown = PathText(dir);
    pathDisplay_->setText(pathDisplay_->fontMetrics().elidedText(shown, Qt::ElideMiddle, pathDisplay_->width()));
    pathDisplay_->setToolTip(shown);

    // The drive is the volume that holds the folder: the longest root it starts with.
    const QSignalBlocker quiet(driveBox_);
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < driveBox_->count(); ++i) {
        const QByteArray root = driveBox_->itemData(i).toByteArray();
        if (st.currentPath.startsWith(root) && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    driveBox_->setCurrentIndex(best);
    driveBox_->setToolTip(driveBox_->itemData(best, Qt::ToolTipRole).toString());
}

// Names in their own case, sorted once, ignoring case: quick even for a folder of many
// thousand tunes.
void AddTunesDialog::AddFiles(const QList<QByteArray>& names) {
    // The lowered names side by side in one block rather than one allocation each: less
    // to allocate and free, and a sort that stays in the cache.
    struct Entry {
        std::size_t start, size;  // of the sort key in lowered
        qsizetype real;           // index in names
    };
    QStringList texts;
    texts.reserve(names.size());
    for (const QByteArray& name : names) texts << PathText(name);
    std::u16string lowered;
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const std::size_t start = lowered.size();
        AppendLowered(lowered, texts[i]);
        entries.push_back({start, lowered.size() - start, i});
    }
    const auto keyOf = [&](const Entry& e) { return std::u16string_view(lowered.data() + e.start, e.size); };
    // By the name without case, then by the name as shown, then by its bytes.
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (const int order = keyOf(a).compare(keyOf(b)); order != 0) return order < 0;
        if (const int order = Units(texts[a.real]).compare(Units(texts[b.real])); order != 0) return order < 0;
        return names[a.real] < names[b.real];
    });
    QStringList shown;
    QList<QByteArray> real;
    shown.reserve(names.size());
    real.reserve(names.size());
    for (const Entry& e : entries) {
        shown << texts[e.real];
        real << names[e.real];
    }
    files_->reset(std::move(shown), std::move(real));
}

void AddTunesDialog::fillDirectories(const QByteArray& dir, const QList<QByteArray>& names) {
    const QSignalBlocker quiet(dirList_);
    dirList_->clear();
    if (dir != "/") {
        auto* up = new QListWidgetItem("[..]");
        up->setData(kRealName, QByteArray(".."));
        dirList_->addItem(up);
    }
    struct Entry {
        QString key, shown;
        QByteArray real;
    };
    std::vector<Entry> entries;
    for (const QByteArray& name : names) {
        QString shown = PathText(name);
        entries.push_back({shown.toLower(), shown, name});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.key, a.shown, a.real) < std::tie(b.key, b.shown, b.real);
    });
    for (const Entry& e : entries) {
        auto* item = new QListWidgetItem('[' + e.shown + ']');
        item->setData(kRealName, e.real);
        dirList_->addItem(item);
    }
}

void AddTunesDialog::fillDrives() {
    const QSignalBlocker quiet(driveBox_);
    driveBox_->clear();
    // A long home folder is shortened in the middle; the whole text is its tooltip.
    const int room = ComboTextWidth(*driveBox_);
    for (const Volume& v : UserVolumes()) {
        driveBox_->addItem(driveBox_->fontMetrics().elidedText(v.text, Qt::ElideMiddle, room), v.root);
        driveBox_->setItemData(driveBox_->count() - 1, v.text, Qt::ToolTipRole);
    }
}

void AddTunesDialog::changeDirectory(const QByteArray& path) {
    if (!IsFolder(path)) return;
    AddTunesBrowseState().currentPath = path;
    SetAddDialog();
}

// Add takes the selected file; with none, a name typed into the field (of a listed file,
// or of a tune file relative to the folder shown).
void AddTunesDialog::addSelected() {
    const QByteArray dir = AddTunesBrowseState().currentPath;
    if (const QByteArray selected = selectedFile(); !selected.isEmpty()) {
        addTunes({dir + selected});
        return;
    }
    const QString typed = nameField_->text().trimmed();
    if (typed.isEmpty() || HasWildcard(typed)) return;
    // A listed name as shown, else one that differs only in case.
    qsizetype row = files_->shown().indexOf(typed);
    for (qsizetype i = 0; row < 0 && i < files_->shown().size(); ++i)
        if (files_->shown()[i].compare(typed, Qt::CaseInsensitive) == 0) row = i;
    if (row >= 0) {
        addTunes({dir + files_->real()[row]});
        return;
    }
    const QByteArray file = CleanPath(typed.startsWith('/') ? PathBytes(typed) : dir + PathBytes(typed));
    if (IsRegularFile(file) && EditorListView::IsTuneFile(file))
        addTunes({file});
    else
        QApplication::beep();
}

// Adding runs in steps through the event loop: a copy on a worker, a question in a box
// that answers later, plain additions a batch at a time. The status window counts them
// and its Cancel stops before the next tune.
class AddTunesJob : public QObject {
public:
    static constexpr const char* kName = "addTunesJob";
    AddTunesJob(AddTunesDialog& dialog, DialogHost& main, PlaylistModel& playlist, QList<QByteArray> sources, bool copy)
        : QObject(&dialog),
          dialog_(dialog),
          main_(main),
          playlist_(playlist),
          sources_(std::move(sources)),
          copy_(copy),
          musicDir_(WithSlash(PathBytes(main.paths().musicDir))) {
        setObjectName(kName);
        if (copy_) QDir().mkpath(main_.paths().musicDir);
    }

    // Small additions are done at once; the rest with the status window.
    void start() {
        if (!copy_ && sources_.size() <= kBatch) {
            while (next_ < sources_.size()) addUnlessTooLong(sources_[next_++]);
            finish();
            return;
        }
        status_ = ShowStatus(main_, &dialog_, [this] { cancelled_ = true; });
        step();
    }

private:
    static constexpr qsizetype kBatch = 200;

    void step() {
        for (qsizetype batch = 0; next_ < sources_.size() && !cancelled_; ++batch) {
            if (batch == kBatch) {
                QTimer::singleShot(0, this, [this] { step(); });
                return;
            }
            const QByteArray source = sources_[next_++];
            SetStatusText(status_, QString("%1 of %2").arg(next_).arg(sources_.size()));
            const QByteArray path = copy_ ? musicDir_ + BaseName(source) : source;
            if (path.size() > static_cast<qsizetype>(kPlyMaxPath)) {
                tooLong_ << path;
                continue;
            }
            if (!copy_ || SameFile(source, path)) {
                addUnlessTooLong(path);
                continue;
            }
            struct stat st;
            if (::lstat(path.constData(), &st) != 0) {
                copy(source, path);
                return;
            }
            QMessageBox* box = Ask(status_ ? static_cast<QWidget*>(status_) : &dialog_,
                                   "File " + PathText(path) + " already exists\nOverwrite?", QMessageBox::Yes,
                                   [this, source, path] { copy(source, path); });
            // No keeps the tune already in the music folder, and it joins the list.
            connect(box, &QMessageBox::buttonClicked, this, [this, box, path](QAbstractButton* b) {
                if (box->standardButton(b) == QMessageBox::Yes) return;
                add(path);
                step();
            });
            return;
        }
        finish();
    }

    void copy(const QByteArray& source, const QByteArray& path) {
        auto* watcher = new QFutureWatcher<CopyResult>(this);
        connect(watcher, &QFutureWatcher<CopyResult>::finished, this, [this, watcher, source, path] {
            watcher->deleteLater();
            if (watcher->result() == CopyResult::Failed)
                notCopied_ << source;
            else
                add(path);
            step();
        });
        watcher->setFuture(QtConcurrent::run(
            [from = source.toStdString(), to = path.toStdString()] { return CopyDataFile(from, to); }));
    }

    void addUnlessTooLong(const QByteArray& path) {
        if (path.size() > static_cast<qsizetype>(kPlyMaxPath))
            tooLong_ << path;
        else
            add(path);
    }

    void add(const QByteArray& path) { added_ << path; }

    void finish() {
        // Gathered, they reach the playlist ticked as one run, each tune once.
        if (!playlist_.appendTunes(added_).added.isEmpty()) emit dialog_.tunesAdded();
        if (status_) status_->close();
        QStringList problems;
        if (!tooLong_.isEmpty())
            problems << QString("A playlist holds paths of at most %1 bytes. Not added:\n%2")
                            .arg(kPlyMaxPath)
                            .arg(Joined(tooLong_));
        if (!notCopied_.isEmpty())
            problems << "Unable to copy to the Music directory. Not added:\n" + Joined(notCopied_);
        if (!problems.isEmpty()) Tell(&dialog_, QMessageBox::Warning, problems.join("\n\n"));
        setObjectName(QString());  // done: the dialog takes the next addition
        deleteLater();
    }

    AddTunesDialog& dialog_;
    DialogHost& main_;
    PlaylistModel& playlist_;
    const QList<QByteArray> sources_;
    const bool copy_;
    const QByteArray musicDir_;
    QList<QByteArray> added_;
    qsizetype next_ = 0;
    bool cancelled_ = false;
    QPointer<QDialog> status_;
    QList<QByteArray> tooLong_, notCopied_;
};

void AddTunesDialog::addTunes(const QList<QByteArray>& sources) {
    if (sources.isEmpty() || adding()) return;
    (new AddTunesJob(*this, main_, playlist_, sources, copyBox_->isChecked()))->start();
}

bool AddTunesDialog::adding() const {
    return findChild<QObject*>(AddTunesJob::kName, Qt::FindDirectChildrenOnly) != nullptr;
}

void AddTunesDialog::play() {
    const QByteArray selected = selectedFile();
    if (selected.isEmpty()) return;
    main_.preview((AddTunesBrowseState().currentPath + selected).toStdString());
}

AddTunesDialog* OpenAddTunesDialog(QWidget* parent, DialogHost& main, PlaylistModel& playlist) {
    auto* dialog = new AddTunesDialog(parent, main, playlist);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// ---- Status window

namespace {

QPointer<QDialog> statusWindow;

}  // namespace

QDialog* ShowStatus(DialogHost& main, QWidget* over, const std::function<void()>& cancel) {
    const DialogUnits du(main.dialogFont());
    // Owned by the window it reports on, so that the window manager stacks it above that
    // window: owned by the jukebox, it went under the dialogs open over the jukebox.
    auto* status =
        new QDialog(over ? over : &main.window(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    status->setAttribute(Qt::WA_DeleteOnClose);
    status->setFont(du.font());
    status->setWindowTitle("Add Tunes");
    status->setFixedSize(du.size(127, 60));
    (new QLabel("Adding tunes...", status))->setGeometry(du.rect(32, 8, 62, 8));
    auto* count = new QLabel(status);
    count->setObjectName("count");
    count->setGeometry(du.rect(8, 20, 111, 8));
    count->setAlignment(Qt::AlignCenter);
    auto* cancelButton = new QPushButton("Cancel", status);
    cancelButton->setGeometry(du.rect(43, 38, 42, 14));
    QObject::connect(cancelButton, &QPushButton::clicked, status, [cancelButton, cancel] {
        cancelButton->setEnabled(false);  // the tune under way finishes first
        if (cancel) cancel();
    });
    // Esc and the window manager's close cancel too.
    QObject::connect(status, &QDialog::rejected, status, [cancel] {
        if (cancel) cancel();
    });
    status->move(main.window().mapToGlobal(du.point(14, 90)));
    // Modal over what it reports on: nothing else is clicked while tunes are added.
    status->open();
    statusWindow = status;
    return status;
}

void SetStatusText(QDialog* status, const QString& text) {
    if (auto* count = status ? status->findChild<QLabel*>("count") : nullptr) count->setText(text);
}

QWidget* StatusWindow() {
    return statusWindow.data();
}

}  // namespace tumbly
