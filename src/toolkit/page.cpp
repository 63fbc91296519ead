// The page: its window, its settings and the views of the controls added to it.
#include "toolkit/page.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "toolkit/rendering/refresh_scheduler.hpp"
#include "toolkit/rendering/view.hpp"

namespace velmora::toolkit {

using detail::RefreshScheduler;

struct Page::Impl {
    std::unique_ptr<QWidget> window;
    QVBoxLayout* layout = nullptr;
    std::vector<ControlPtr> controls;
    std::vector<std::unique_ptr<detail::View>> views;
    QSize applied_size;  // the user may resize a resizable window; keep that until a new size

    void apply_settings(const Page& page);
};

namespace {

Qt::WindowFlags window_flags(bool maximizable) {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                            Qt::WindowCloseButtonHint;
    if (maximizable) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    return flags;
}

}  // namespace

Page::Page() : impl_(std::make_unique<Impl>()) {
    impl_->window = std::make_unique<QWidget>();
    QWidget& window = *impl_->window;
    window.setObjectName("velmora-window");
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    impl_->layout = new QVBoxLayout(&window);
    impl_->layout->setContentsMargins(0, 0, 0, 0);
    impl_->layout->setSpacing(0);
    // The page sets the window's size; content must not push a minimum onto it.
    impl_->layout->setSizeConstraint(QLayout::SetNoConstraint);
}

Page::~Page() {
    impl_->views.clear();  // before the window their widgets live in
}

QWidget* Page::window() const {
    return impl_->window.get();
}

const std::vector<ControlPtr>& Page::controls() const {
    return impl_->controls;
}

void Page::property_changed() {
    // Window settings reach the window at the next centring, add or page refresh.
}

void Page::Impl::apply_settings(const Page& page) {
    window->setWindowTitle(QString::fromStdString(page.title()));
    const QSize size(std::max(page.window_width(), 1), std::max(page.window_height(), 1));
    // Only real changes: each size constraint set is a round trip to the platform.
    const QSize least = page.window_resizable() ? QSize(0, 0) : size;
    const QSize most = page.window_resizable() ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) : size;
    if (window->minimumSize() != least || window->maximumSize() != most) {
        window->setMinimumSize(least);
        window->setMaximumSize(most);
    }
    if (applied_size != size) {
        applied_size = size;
        window->resize(size);
    }
    const Qt::WindowFlags flags = window_flags(page.window_maximizable());
    if (window->windowFlags() != flags) {
        // Changing flags hides a shown window.
        const bool shown = window->isVisible();
        window->setWindowFlags(flags);
        if (shown) {
            window->show();
        }
    }
}

QCoro::Task<> Page::window_center() {
    impl_->apply_settings(*this);
    QWidget& window = *impl_->window;
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        window.move(available.x() + (available.width() - window.width()) / 2,
                    available.y() + (available.height() - window.height()) / 2);
    }
    co_return;
}

QCoro::Task<> Page::add(ControlPtr control) {
    if (!control) {
        throw std::invalid_argument("page: cannot add a null control");
    }
    impl_->apply_settings(*this);
    impl_->controls.push_back(control);
    auto view = detail::make_view(control, nullptr, impl_.get(), impl_->window.get());
    auto errors = detail::take_sync_errors();
    if (view) {
        impl_->layout->addWidget(view->widget(), control->expand() ? 1 : 0);
        impl_->views.push_back(std::move(view));
    }
    if (!errors.empty()) {
        throw std::invalid_argument(detail::joined(errors));
    }
    co_return;
}

QCoro::Task<> Page::update() {
    impl_->apply_settings(*this);
    RefreshScheduler::Target target{.page = impl_.get()};
    co_await RefreshScheduler::instance().refresh(target);
}

}  // namespace velmora::toolkit
