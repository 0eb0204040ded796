// The playlist editor's list view: the record marks, ticking by click and key, drops.
#include "app/dialogs/editor_list.h"

#include "core/tune_files.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

#include "app/dialogs/path_text.h"
#include "app/dialogs/playlist_model.h"
#include "app/shell/boxes.h"
#include "core/playlist_formats.h"

namespace tumbly {

namespace {

constexpr int kMarkOffset = 2;  // the mark sits this far inside the item's corner
constexpr int kMarkSize = 10;
constexpr int kTextIndent = 15;  // the name starts after the mark

}  // namespace

// Draws the mark and the short name only: a tick is shown by the mark alone, so there is
// no highlight and no focus rectangle. A left press anywhere on a row toggles its tick,
// as in a list where a click toggles the selection.
class RecordMarkDelegate : public QStyledItemDelegate {
public:
    explicit RecordMarkDelegate(EditorListView* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        const QImage* mark = ticked ? list_->tickedMark_ : list_->untickedMark_;
        const qreal k = markScale();
        if (mark && !mark->isNull())
            p->drawImage(QPointF(r.left() + kMarkOffset * k, r.top() + kMarkOffset * k), *mark);
        p->save();
        p->setFont(option.font);
        p->setPen(option.palette.color(QPalette::Active, QPalette::Text));
        p->drawText(r.adjusted(qRound(kTextIndent * k), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    EditorListView::DisplayName(index.data(Qt::DisplayRole).toString()));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QFontMetrics fm(option.font);
        const QString name = EditorListView::DisplayName(index.data(Qt::DisplayRole).toString());
        const qreal k = markScale();
        return {qRound(kTextIndent * k) + fm.horizontalAdvance(name),
                std::max(fm.height(), qRound((kMarkSize + 2 * kMarkOffset) * k))};
    }

    // The view passes every press, release, double click and key on a row here first.
    // Only the toggles are taken; the view goes on to move the current row as it would.
    bool editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem&,
                     const QModelIndex& index) override {
        bool toggle = false;
        if (e->type() == QEvent::MouseButtonPress)
            toggle = static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
        else if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            toggle = key == Qt::Key_Space || key == Qt::Key_Select;
        }
        if (!toggle || !index.isValid()) return false;
        const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        // A key is used up; a press goes on to make the row current.
        return e->type() == QEvent::KeyPress;
    }

    // The marks come enlarged with the editor's skin: the spacing around them grows alike.
    qreal markScale() const {
        const QImage* mark = list_->tickedMark_;
        return mark && !mark->isNull() ? mark->deviceIndependentSize().width() / kMarkSize : 1.0;
    }

private:
    EditorListView* list_;
};

EditorListView::EditorListView(QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::NoSelection);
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

void EditorListView::setPlaylist(PlaylistModel* model) {
    playlist_ = model;
    setModel(model);
}

void EditorListView::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::SelectAll)) {
        if (playlist_) playlist_->setAllTicked(true);
        e->accept();
        return;
    }
    QListView::keyPressEvent(e);
}

void EditorListView::setMarks(const QImage* ticked, const QImage* unticked) {
    tickedMark_ = ticked;
    untickedMark_ = unticked;
    viewport()->update();
}

QString EditorListView::DisplayName(const QString& path) {
    // '/' and '.' are single bytes in UTF-8, so the cut is the same as in the text.
    const QByteArray text = path.toUtf8();
    const std::string_view cut =
        TuneName(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), NameEnd::FirstDot);
    if (cut.empty()) return {};
    const QString name = QString::fromUtf8(cut.data(), static_cast<qsizetype>(cut.size()));
    return name.left(1).toUpper() + name.mid(1).toLower();
}

bool EditorListView::IsTuneFile(const QByteArray& path) {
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

void EditorListView::dragEnterEvent(QDragEnterEvent* e) {
    if (DroppedTunes(e->mimeData()).isEmpty()) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void EditorListView::dragMoveEvent(QDragMoveEvent* e) {
    if (DroppedTunes(e->mimeData()).isEmpty()) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void EditorListView::dropEvent(QDropEvent* e) {
    const QList<QByteArray> tunes = DroppedTunes(e->mimeData());
    if (tunes.isEmpty()) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    if (!playlist_) return;
    const AppendResult result = playlist_->appendTunes(tunes);
    if (!result.added.isEmpty()) scrollToBottom();
    if (result.tooLong.isEmpty()) return;
    // Told after the drop has finished, so that the file manager is not left waiting
    // on the drag while the box is open.
    const QString text = QString("A playlist holds paths of at most %1 bytes. These tunes were not added:\n\n%2")
                             .arg(kPlyMaxPath)
                             .arg(PathLines(result.tooLong));
    QMetaObject::invokeMethod(
        this, [this, text] { Tell(window(), QMessageBox::Warning, text); }, Qt::QueuedConnection);
}

}  // namespace tumbly
