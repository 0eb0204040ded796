// The playlist editor's list widget: items, ticks, the record marks, drops.
#include "app/dialogs/editor_list.h"

#include "core/tune_files.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

#include "app/dialogs/path_text.h"
#include "core/playlist_formats.h"
#include "core/ports.h"

namespace tumbly {

namespace {

constexpr int kMarkOffset = 2;  // the mark sits this far inside the item's corner
constexpr int kMarkSize = 10;
constexpr int kTextIndent = 15;  // the name starts after the mark

}  // namespace

// Draws the mark and the short name only: a tick is shown by the mark alone, so there is
// no highlight and no focus rectangle.
class RecordMarkDelegate : public QStyledItemDelegate {
public:
    explicit RecordMarkDelegate(EditorListWidget* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        // Ticked is selected, whether or not the item also has the focus.
        const bool ticked = option.state & QStyle::State_Selected;
        const QImage* mark = ticked ? list_->tickedMark_ : list_->untickedMark_;
        const qreal k = markScale();
        if (mark && !mark->isNull())
            p->drawImage(QPointF(r.left() + kMarkOffset * k, r.top() + kMarkOffset * k), *mark);
        p->save();
        p->setFont(option.font);
        p->setPen(option.palette.color(QPalette::Active, QPalette::Text));
        p->drawText(r.adjusted(qRound(kTextIndent * k), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    EditorListWidget::DisplayName(index.data(Qt::DisplayRole).toString()));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QFontMetrics fm(option.font);
        const QString name = EditorListWidget::DisplayName(index.data(Qt::DisplayRole).toString());
        const qreal k = markScale();
        return {qRound(kTextIndent * k) + fm.horizontalAdvance(name),
                std::max(fm.height(), qRound((kMarkSize + 2 * kMarkOffset) * k))};
    }

    // The marks come enlarged with the editor's skin: the spacing around them grows alike.
    qreal markScale() const {
        const QImage* mark = list_->tickedMark_;
        return mark && !mark->isNull() ? mark->deviceIndependentSize().width() / kMarkSize : 1.0;
    }

private:
    EditorListWidget* list_;
};

EditorListWidget::EditorListWidget(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::MultiSelection);
    setSortingEnabled(false);
    auto invalidate = [this] { tickCacheValid_ = false; };
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, invalidate);
    connect(model(), &QAbstractItemModel::rowsInserted, this, invalidate);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, invalidate);
    connect(model(), &QAbstractItemModel::modelReset, this, invalidate);
    connect(model(), &QAbstractItemModel::layoutChanged, this, invalidate);
    setItemDelegate(new RecordMarkDelegate(this));
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    ToggleOnlyUnderThePress(this);
}

// QListWidget's destructor resets its model, whose signals would reach our handlers after
// this part of the object is gone.
EditorListWidget::~EditorListWidget() {
    model()->disconnect(this);
    selectionModel()->disconnect(this);
}

void EditorListWidget::clear() {
    pendingPaths_.clear();
    pendingTicks_.clear();
    QListWidget::clear();
}

void EditorListWidget::setRedraw(bool on) {
    gathering_ = !on;
    if (on) flushPending();
    setUpdatesEnabled(on);
}

void EditorListWidget::flushPending() {
    if (pendingPaths_.isEmpty()) return;
    const int first = QListWidget::count();
    QStringList shown;
    shown.reserve(pendingPaths_.size());
    for (const QByteArray& path : pendingPaths_) shown << PathText(path);
    addItems(shown);
    {
        const QSignalBlocker quiet(model());  // the items are new: nothing shows them yet
        for (qsizetype i = 0; i < pendingPaths_.size(); ++i)
            item(first + static_cast<int>(i))->setData(kPathRole, pendingPaths_[i]);
    }
    QItemSelection ticks;
    for (int i = 0; i < static_cast<int>(pendingTicks_.size());) {
        if (!pendingTicks_[static_cast<std::size_t>(i)]) {
            ++i;
            continue;
        }
        int end = i;
        while (end + 1 < static_cast<int>(pendingTicks_.size()) && pendingTicks_[static_cast<std::size_t>(end) + 1])
            ++end;
        ticks.select(model()->index(first + i, 0), model()->index(first + end, 0));
        i = end + 1;
    }
    pendingPaths_.clear();
    pendingTicks_.clear();
    if (!ticks.isEmpty()) selectionModel()->select(ticks, QItemSelectionModel::Select);
}

void EditorListWidget::append(const std::string& path) {
    QByteArray bytes = QByteArray::fromStdString(path);
    if (gathering_) {
        pendingPaths_.append(std::move(bytes));
        pendingTicks_.push_back(0);
        return;
    }
    auto* it = new QListWidgetItem(PathText(bytes));
    it->setData(kPathRole, bytes);
    addItem(it);
}

void EditorListWidget::setTicked(int index, bool ticked) {
    const int shown = QListWidget::count();
    if (index >= shown && index < count()) {
        pendingTicks_[static_cast<std::size_t>(index - shown)] = ticked ? 1 : 0;
        return;
    }
    if (index == -1) {
        flushPending();
        for (int i = 0; i < QListWidget::count(); ++i) item(i)->setSelected(ticked);
        return;
    }
    if (QListWidgetItem* it = item(index)) it->setSelected(ticked);
}

std::string EditorListWidget::text(int index) const {
    return path(index).toStdString();
}

QByteArray EditorListWidget::path(int index) const {
    const int shown = QListWidget::count();
    if (index >= shown && index < count()) return pendingPaths_[index - shown];
    const QListWidgetItem* it = item(index);
    return it ? it->data(kPathRole).toByteArray() : QByteArray();
}

bool EditorListWidget::isTicked(int index) const {
    const int shown = QListWidget::count();
    if (index >= shown && index < count()) return pendingTicks_[static_cast<std::size_t>(index - shown)] != 0;
    if (index < 0 || index >= shown) return false;
    // Asking the selection item by item walks all its ranges each time; one pass over
    // the selection serves every question until it changes.
    if (!tickCacheValid_) {
        tickCache_.assign(static_cast<std::size_t>(shown), 0);
        for (const QModelIndex& i : selectionModel()->selectedIndexes())
            if (i.row() < shown) tickCache_[static_cast<std::size_t>(i.row())] = 1;
        tickCacheValid_ = true;
    }
    return tickCache_[static_cast<std::size_t>(index)] != 0;
}

bool EditorListWidget::containsPath(const std::string& path) const {
    const QByteArray bytes = QByteArray::fromStdString(path);
    for (int i = 0; i < QListWidget::count(); ++i)
        if (this->path(i) == bytes) return true;
    return false;
}

void EditorListWidget::appendTicked(const std::string& path) {
    append(path);
    setTicked(QListWidget::count() - 1, true);
}

AppendResult EditorListWidget::appendTunes(const QList<QByteArray>& paths) {
    AppendResult result;
    for (const QByteArray& path : paths) {
        const std::string bytes = path.toStdString();
        if (bytes.size() > kPlyMaxPath) {
            result.tooLong << path;
        } else if (containsPath(bytes)) {
            result.duplicates << path;
        } else {
            appendTicked(bytes);
            result.added << path;
        }
    }
    if (!result.added.isEmpty()) scrollToItem(item(QListWidget::count() - 1));
    return result;
}

void EditorListWidget::setMarks(const QImage* ticked, const QImage* unticked) {
    tickedMark_ = ticked;
    untickedMark_ = unticked;
    viewport()->update();
}

QString EditorListWidget::DisplayName(const QString& path) {
    // '/' and '.' are single bytes in UTF-8, so the cut is the same as in the text.
    const QByteArray text = path.toUtf8();
    const std::string_view cut =
        TuneName(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), NameEnd::FirstDot);
    if (cut.empty()) return {};
    const QString name = QString::fromUtf8(cut.data(), static_cast<qsizetype>(cut.size()));
    return name.left(1).toUpper() + name.mid(1).toLower();
}

bool EditorListWidget::IsTuneFile(const QByteArray& path) {
    return IsTunePath(std::string_view(path.constData(), static_cast<std::size_t>(path.size())));
}

namespace {

// The local tune files among what a file manager drags over the list, by their bytes:
// a name that is not UTF-8 comes percent-encoded, and toLocalFile() would lose it.
QList<QByteArray> DroppedTunes(const QMimeData* data) {
    QList<QByteArray> tunes;
    if (!data || !data->hasUrls()) return tunes;
    for (const QUrl& url : data->urls()) {
        const std::string path = FileUrlPath(url.toEncoded().toStdString());
        if (IsTunePath(path)) tunes << QByteArray::fromStdString(path);
    }
    return tunes;
}

// Eats the moves of a held button over the list's viewport, so that only the press
// and the release reach it.
class PressOnlyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseMove && static_cast<QMouseEvent*>(e)->buttons() != Qt::NoButton) return true;
        return QObject::eventFilter(watched, e);
    }
};

}  // namespace

void ToggleOnlyUnderThePress(QAbstractItemView* view) {
    view->viewport()->installEventFilter(new PressOnlyFilter(view));
}

void EditorListWidget::dragEnterEvent(QDragEnterEvent* e) {
    if (DroppedTunes(e->mimeData()).isEmpty()) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void EditorListWidget::dragMoveEvent(QDragMoveEvent* e) {
    if (DroppedTunes(e->mimeData()).isEmpty()) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void EditorListWidget::dropEvent(QDropEvent* e) {
    const QList<QByteArray> tunes = DroppedTunes(e->mimeData());
    if (tunes.isEmpty()) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    const AppendResult result = appendTunes(tunes);
    if (result.tooLong.isEmpty()) return;
    // Told after the drop has finished, so that the file manager is not left waiting
    // on the drag while the box is open.
    const QString text = QString("A playlist holds paths of at most %1 bytes. These tunes were not added:\n\n%2")
                             .arg(kPlyMaxPath)
                             .arg(PathLines(result.tooLong));
    QMetaObject::invokeMethod(
        this, [this, text] { QMessageBox::warning(window(), kCaption, text); }, Qt::QueuedConnection);
}

}  // namespace tumbly
