// Views of the tab strip and its tabs; a tab's content is realised when first shown.
#include <QPainter>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "platform/logger.hpp"
#include "toolkit/rendering/views.hpp"

namespace velmora::toolkit::detail {

namespace {

// A tab bar with a line under the selected tab.
class IndicatorTabBar : public QTabBar {
  public:
    explicit IndicatorTabBar(QWidget* parent) : QTabBar(parent) { setDrawBase(false); }
    void set_indicator(const QColor& color) {
        indicator_ = color;
        update();
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        // The base paints first, so that the indicator lies on top of the tabs.
        QTabBar::paintEvent(event);
        if (currentIndex() < 0) {
            return;
        }
        constexpr int thickness = 3;
        const QRect tab = tabRect(currentIndex());
        // QRect::bottom() is the last row inside the tab, hence the + 1: a tab of rows 0 to 29
        // gets its line on rows 27 to 29. An unset colour is looked up in the palette at each
        // paint, so it follows palette changes.
        QPainter(this).fillRect(
            QRect(tab.left(), tab.bottom() + 1 - thickness, tab.width(), thickness),
            indicator_.isValid() ? indicator_ : palette().color(QPalette::Highlight));
    }

  private:
    QColor indicator_;
};

// The widest a tab's label grows: one long category name must not push the others away.
constexpr int widest_label = 300;

void show_label(QTabBar& bar, int index, const std::string& text) {
    const QString whole = QString::fromStdString(text);
    QString shown = bar.fontMetrics().elidedText(whole, Qt::ElideRight, widest_label);
    // Compared before the ampersands are doubled below, since replace() changes the text in place
    // and "R&D" would then seem cut short.
    const bool cut_short = shown != whole;
    // The bar reads "&" as the mark of a shortcut key.
    bar.setTabText(index, shown.replace(QChar(u'&'), QStringLiteral("&&")));
    // The conversion escapes markup in the label and lets a long tip wrap. The empty text clears a
    // tip left from an earlier, longer label.
    bar.setTabToolTip(
        index, cut_short ? Qt::convertFromPlainText(whole, Qt::WhiteSpaceNormal) : QString());
}

}  // namespace

TabStripView::TabStripView(ControlPtr control, View* parent, PageKey page, QWidget* host)
    : TypedView(std::move(control), parent, page, new QWidget(host)),
      bar_(new IndicatorTabBar(widget())),
      pages_(new QStackedWidget(widget())) {
    widget()->setObjectName("tab-strip");
    auto* layout = new QVBoxLayout(widget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(pages_, 1);
    // The signal also fires when code changes the current tab; selected_by_user tells the two
    // apart by applying_.
    QObject::connect(bar_, &QTabBar::currentChanged, bar_,
                     [this](int index) { selected_by_user(index); });
}

QWidget* TabStripView::child_host() const {
    return pages_;
}

void TabStripView::apply() {
    const TabStrip& strip = shown();
    // Adding, removing and selecting tabs below all can emit currentChanged, which must not write
    // an index back to the control halfway through.
    applying_ = true;
    const std::vector<ControlPtr> tabs(strip.tabs().begin(), strip.tabs().end());
    // Cleared first because show_children destroys the views of removed tabs, and these plain
    // pointers would dangle.
    tabs_.clear();
    for (View* view : show_children(tabs, [this](const ControlPtr&tab, View*, QWidget*host) {
             return std::make_unique<TabView>(tab, this, page(), host);
         })) {
        tabs_.push_back(static_cast<TabView*>(view));
    }
    // Counted from the views, not the control's list, as show_children skips null entries. Bar
    // tabs are added or removed at the end only; the loop below gives each index its label anew.
    const int count = static_cast<int>(tabs_.size());
    while (bar_->count() > count) {
        bar_->removeTab(bar_->count() - 1);
    }
    while (bar_->count() < count) {
        bar_->addTab(QString());
    }
    const QColor label = color_or(strip.label_color(), QColor());
    for (int i = 0; i < count; ++i) {
        show_label(*bar_, i, tabs_[static_cast<std::size_t>(i)]->tab().text());
        bar_->setTabTextColor(i, label);
    }
    static_cast<IndicatorTabBar*>(bar_)->set_indicator(color_or(strip.indicator_color(), QColor()));
    // A scrollable strip keeps its tabs at their own width and offers buttons; otherwise the tabs
    // stretch to fill the bar.
    bar_->setUsesScrollButtons(strip.scrollable());
    bar_->setExpanding(!strip.scrollable());
    bar_->setVisible(count > 0);
    // Without tabs the strip is see-through, and clicks reach what lies under it.
    widget()->setAttribute(Qt::WA_TransparentForMouseEvents, count == 0);
    // std::clamp needs a lower bound no greater than the upper, which fails for zero tabs. With
    // three tabs an index of 7 selects 2, and -1 selects 0.
    if (count > 0) {
        bar_->setCurrentIndex(std::clamp(strip.selected_index(), 0, count - 1));
    }
    applying_ = false;
    // The handler ignored the selection made above, so the page is opened here, with its errors
    // going to the running sync.
    show_selected(sync_errors());
}

void TabStripView::label_changed(const TabView& tab) {
    // A tab not in the list, as while apply rebuilds it, is passed over; apply sets the labels
    // itself afterwards.
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i] == &tab) {
            show_label(*bar_, static_cast<int>(i), tab.tab().text());
        }
    }
}

void TabStripView::show_selected(SyncErrors& errors) {
    const int index = bar_->currentIndex();
    if (index < 0 || index >= static_cast<int>(tabs_.size())) {
        return;
    }
    TabView& tab = *tabs_[static_cast<std::size_t>(index)];
    // Comes first because the page is created by this call; on later visits it returns at once and
    // the existing page is only raised.
    tab.activate(errors);
    if (pages_->indexOf(tab.page_widget()) < 0) {
        pages_->addWidget(tab.page_widget());
    }
    pages_->setCurrentWidget(tab.page_widget());
}

void TabStripView::selected_by_user(int index) {
    if (applying_ || index < 0) {
        return;
    }
    shown().selected_index = index;
    // No refresh awaits a user's click: what opening the tab met is logged here.
    SyncErrors errors;
    show_selected(errors);
    if (!errors.empty()) {
        platform::logger().error("opening a tab: {}", errors.joined());
    }
}

TabView::TabView(ControlPtr control, TabStripView* strip, PageKey page, QWidget* host)
    : View(std::move(control), strip, page), strip_(strip), host_(host) {}

TabView::~TabView() {
    // Takes the box and everything inside it along. For a tab never opened the pointer is null and
    // nothing happens.
    delete page_.data();
}

void TabView::activate(SyncErrors& errors) {
    if (page_) {
        return;
    }
    page_ = new QWidget(host_);
    auto* layout = new QVBoxLayout(page_);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new BoxWidget(page_);
    box->setObjectName("tab");
    layout->addWidget(box);
    // Both the page and the widget must be set before sync: apply_common skips a view without a
    // widget, and apply builds the children only once there is a page.
    set_widget(box, {QSizePolicy::Preferred, QSizePolicy::Preferred});
    sync(errors);
}

void TabView::apply() {
    // Runs for unopened tabs too, so their labels stay current while their content is not built.
    strip_->label_changed(*this);
    if (page_) {
        static_cast<BoxWidget*>(widget())->set_content(
            first_widget(show_children(tab().children())));
    }
}

}  // namespace velmora::toolkit::detail
