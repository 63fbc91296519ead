// The page's Qt Widgets window: its settings and the views of the controls added to it.
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "toolkit/control_view.hpp"
#include "toolkit/page.hpp"
#include "toolkit/rendering/view.hpp"

namespace velmora::toolkit {

namespace detail {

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

class WindowPage : public PageView {
  public:
    WindowPage();
    ~WindowPage() override;

    QWidget* window() const { return window_.get(); }

    void apply_settings(const Page& page) override;
    void center() override;
    void add(const ControlPtr& control, SyncErrors& errors) override;

  private:
    std::unique_ptr<QWidget> window_;
    QVBoxLayout* layout_ = nullptr;
    std::vector<std::unique_ptr<View>> views_;
    QSize applied_size_;  // the user may resize a resizable window; keep that until a new size
};

WindowPage::WindowPage() : window_(std::make_unique<QWidget>()) {
    // The system's fonts load at the first text laid out, which takes a while: they load
    // with the window, not in the middle of filling it.
    static_cast<void>(QFontDatabase::families());
    QWidget& window = *window_;
    window.setObjectName("velmora-window");
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    layout_ = new QVBoxLayout(&window);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The page sets the window's size; content must not push a minimum onto it.
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
}

WindowPage::~WindowPage() {
    views_.clear();  // before the window their widgets live in
}

void WindowPage::apply_settings(const Page& page) {
    window_->setWindowTitle(QString::fromStdString(page.title()));
    const QSize size(std::max(page.window_width(), 1), std::max(page.window_height(), 1));
    // Only real changes: each size constraint set is a round trip to the platform.
    const QSize least = page.window_resizable() ? QSize(0, 0) : size;
    const QSize most = page.window_resizable() ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) : size;
    if (window_->minimumSize() != least || window_->maximumSize() != most) {
        window_->setMinimumSize(least);
        window_->setMaximumSize(most);
    }
    if (applied_size_ != size) {
        applied_size_ = size;
        window_->resize(size);
    }
    const Qt::WindowFlags flags = window_flags(page.window_maximizable());
    if (window_->windowFlags() != flags) {
        // Changing flags hides a shown window.
        const bool shown = window_->isVisible();
        window_->setWindowFlags(flags);
        if (shown) {
            window_->show();
        }
    }
}

void WindowPage::center() {
    QWidget& window = *window_;
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        window.move(available.x() + (available.width() - window.width()) / 2,
                    available.y() + (available.height() - window.height()) / 2);
    }
}

void WindowPage::add(const ControlPtr& control, SyncErrors& errors) {
    const PageView* key = this;
    if (auto view = make_view(control, nullptr, key, window_.get(), errors)) {
        layout_->addWidget(view->widget(), control->expand() ? 1 : 0);
        views_.push_back(std::move(view));
    }
}

}  // namespace

}  // namespace detail

Page::Page() : Page(std::make_unique<detail::WindowPage>()) {}

QWidget* Page::window() const {
    const auto* shown = dynamic_cast<const detail::WindowPage*>(view_.get());
    return shown ? shown->window() : nullptr;
}

}  // namespace velmora::toolkit
