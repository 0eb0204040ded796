// Record labels for the desktop's media controls: the jukebox's record seen from above
// with a tune's name on its label, drawn on a worker into the user's cache.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

namespace tumbly {

// The record's own colours, as the face paints it.
inline constexpr QRgb kVinylColour = qRgb(16, 16, 20);
inline constexpr QRgb kLabelColour = qRgb(220, 0, 0);
inline constexpr QRgb kLabelRimColour = qRgb(255, 240, 0);

inline constexpr int kLabelPictureSize = 512;

// The record on its turntable, size x size, transparent outside the turntable, with
// name written on the label below the spindle, as large as fits.
QImage DrawRecordLabel(const QString& name, int size = kLabelPictureSize);

// The same tune reuses its picture, kept across runs; the folder holds at most `kept`
// labels, the least recently used going first.
class RecordLabels : public QObject {
    Q_OBJECT
public:
    static constexpr int kKept = 200;

    explicit RecordLabels(QString folder, int kept = kKept, QObject* parent = nullptr);
    // Waits for the label being drawn, if any (tens of milliseconds), so that no
    // temporary is left behind; those not yet started are dropped.
    ~RecordLabels() override;

    // The picture of name's label once it is in the folder. Until then empty: the first
    // ask has it drawn (or found from an earlier run) on the worker, and drawn(name)
    // follows. A label that cannot be written is said once on stderr and never asked
    // again. Asked for a name other than the last one (the next tune), a label already
    // known is marked as used and drawn again if it was removed.
    QString pictureFor(const QString& name);
    // Where name's label is kept, drawn or not.
    QString fileFor(const QString& name) const;

signals:
    void drawn(const QString& name);

private:
    void ask(const QString& name);
    void arrived(const QString& name, bool ok, const QStringList& removed);

    QString folder_;
    int kept_;
    QHash<QString, QString> ready_;  // name -> picture known to be in the folder
    QSet<QString> asked_;            // on the worker or failed
    QString lastAsked_;
    QThreadPool worker_;
};

}  // namespace tumbly
