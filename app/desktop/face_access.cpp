// Screen-reader names and roles for the controls painted on the face.
#include "app/desktop/face_access.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "app/shell/jukebox_window.h"

namespace tumbly {

namespace {

using Control = JukeboxWindow::FaceControl;
// Marks a widget as one of the face's controls. Describe stores the control's number under this
// name and FaceControlFactory looks for it, so both must use the same key.
constexpr const char* kControlProperty = "tumblyFaceControl";

// The screen reader's press is a click on the control.
class FaceControlAccessible : public QAccessibleWidget {
public:
    // The title line is reported as static text although it has a press action like the others,
    // because it is read mainly for the tune name it carries.
    FaceControlAccessible(QWidget* w, Control control)
        : QAccessibleWidget(w, control == Control::Title ? QAccessible::StaticText : QAccessible::Button),
          control_(control) {}
    QStringList actionNames() const override { return {pressAction()}; }
    // Action names other than the press are ignored. The window is looked up at the moment of the
    // press, and a widget whose top-level window is not a JukeboxWindow does nothing.
    void doAction(const QString& name) override {
        if (name != pressAction()) return;
        auto* window = qobject_cast<JukeboxWindow*>(widget()->window());
        if (!window) return;
        window->pressControl(control_);
    }
    // These keys are only reported to the screen reader; nothing is bound here. A change to the
    // window's shortcuts has to be repeated in this list by hand.
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name != pressAction()) return {};
        switch (control_) {
            case Control::CoinSlot:
                return {"Space", "Return"};
            case Control::Stop:
                return {"S"};
            case Control::Skip:
                return {"N", "Right"};
            case Control::Exit:
                return {"Ctrl+Q"};
            case Control::Title:
                return {"E"};
        }
        return {};
    }

private:
    Control control_;
};

// Qt asks this for objects of many kinds. Null means "not ours" and lets Qt try its other
// factories, so ordinary widgets keep their usual interface.
QAccessibleInterface* FaceControlFactory(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w) return nullptr;
    const QVariant control = w->property(kControlProperty);
    // An unset property would convert to 0 and pass for a control, hence the validity test before
    // toInt.
    if (!control.isValid()) return nullptr;
    return new FaceControlAccessible(w, static_cast<Control>(control.toInt()));
}

void Describe(QWidget& w, Control control, const QString& name, const QString& description) {
    w.setProperty(kControlProperty, static_cast<int>(control));
    w.setAccessibleName(name);
    w.setAccessibleDescription(description);
}

QWidget* Cover(JukeboxWindow& window, const Rect& r) {
    auto* w = new QWidget(&window);
    window.placeOnFace(*w, QRect(r.left, r.top, r.width(), r.height()));
    // Clicks fall through to the window underneath, which handles them as if the cover were not
    // there.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setAttribute(Qt::WA_NoSystemBackground);
    w->show();
    return w;
}

QString TitleName(const Jukebox& jukebox) {
    const std::string title = jukebox.currentTitle();
    return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

}  // namespace

void AddAccessibleControls(JukeboxWindow& window, QWidget& coinSlot) {
    // The static initializer runs once per process, so a second call for another window does not
    // install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(FaceControlFactory);
        return true;
    }();
    (void)installed;
    Describe(coinSlot, Control::CoinSlot, "Coin slot", "Drops a coin: the jukebox plays the next tune");
    Describe(*Cover(window, kStopRect), Control::Stop, "Stop", "Stops the music");
    Describe(*Cover(window, kSkipRect), Control::Skip, "Skip", "Plays the next tune");
    Describe(*Cover(window, kExitRect), Control::Exit, "Exit", "Closes the jukebox");
    QWidget* title = Cover(window, kTitleRect);
    Describe(*title, Control::Title, TitleName(window.jukebox()), "While nothing plays, opens the playlist editor");
    // The signal reports later changes only, which is why Describe was given the current title
    // first. With the title widget as receiver, the connection ends when that widget is destroyed.
    QObject::connect(&window, &JukeboxWindow::titleChanged, title, &QWidget::setAccessibleName);
}

}  // namespace tumbly
