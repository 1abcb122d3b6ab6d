/*
 * Qt calls the registered factory, windowInterfaces, when an object's accessible interface is
 * queried, and the factory picks an adapter by class name. The adapters keep no copy of the texts:
 * they read the widget at each query, so a changed target or news needs no syncing. That is why
 * announce stores the news before it sends the event, as a listener reads the name back through
 * the adapter.
 */
#include "app/Accessibility.h"

#include "app/LinkLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace app {

namespace {

class LinkInterface : public QAccessibleWidget {
public:
    explicit LinkInterface(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override {
        // A name set on the widget wins, since the base class returns it; only without one does
        // the visible text serve.
        if (kind == QAccessible::Name && link()->accessibleName().isEmpty()) {
            return link()->text();
        }
        if (kind == QAccessible::Value) {
            return link()->target().toString();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override {
        if (action == pressAction()) {
            link()->activate();
        }
    }

private:
    LinkLabel* link() const { return static_cast<LinkLabel*>(widget()); }
};

class NewsInterface : public QAccessibleWidget {
public:
    explicit NewsInterface(StatusNews* news) : QAccessibleWidget(news, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return static_cast<StatusNews*>(widget())->news();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* windowInterfaces(const QString& className, QObject* object) {
    if (className == QLatin1String(LinkLabel::staticMetaObject.className())) {
        return new LinkInterface(static_cast<LinkLabel*>(object));
    }
    if (className == QLatin1String(StatusNews::staticMetaObject.className())) {
        return new NewsInterface(static_cast<StatusNews*>(object));
    }
    // Null lets Qt try its other factories and then the name of the base class, so other widgets
    // keep their standard interfaces.
    return nullptr;
}

} // namespace

StatusNews::StatusNews(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(0, 0); // nothing to see: the memo shows the same text
}

void StatusNews::announce(const QString& news) {
    news_ = news;
    if (!isVisible()) {
        return; // before the window is shown nobody listens; the name tells the news later
    }
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    emit announced(news_);
}

void installAccessibleInterfaces() {
    // The static's initialiser runs once, so a repeated call does not register again.
    static const bool installed = [] {
        QAccessible::installFactory(windowInterfaces);
        return true;
    }();
    (void)installed;
}

} // namespace app
