// Views of the list view (a scrollable column) and the list tile.
#include <QBoxLayout>
#include <cmath>

#include "toolkit/rendering/views.hpp"

namespace velmora::toolkit::detail {

namespace {

// The scrolled column. Its hint leaves out the height for width at the hint's own width:
// asked at that width and at the viewport's, every item would lay its text out twice on
// each refresh instead of answering from its layout's cache.
class Column : public QWidget {
  public:
    QSize sizeHint() const override { return layout()->sizeHint(); }
};

// The widget of a slot's control, if this tile's view shows it.
QWidget* slot_widget(const ControlPtr& control, const View& tile) {
    const View* view = control ? View::of(*control) : nullptr;
    return view && view->parent() == &tile ? view->widget() : nullptr;
}

}  // namespace

ListViewView::ListViewView(ControlPtr control, View* parent, PageKey page, QWidget* host)
    : TypedView(std::move(control), parent, page, new QScrollArea(host),
                {QSizePolicy::Preferred, QSizePolicy::Expanding}),
      items_(new Column),
      column_(new QVBoxLayout(items_)) {
    QScrollArea& area = *drawn();
    area.setObjectName("list-view");
    area.setFrameShape(QFrame::NoFrame);
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.viewport()->setAutoFillBackground(false);
    items_->setAutoFillBackground(false);
    area.setWidget(items_);
}

void ListViewView::apply() {
    const ListView& list = shown();
    std::vector<QWidget*> widgets;
    for (const View* child : show_children(list.controls())) {
        widgets.push_back(child->widget());
    }
    refill(*column_, widgets);
    // Keeps the items at the top. An alignment would squeeze the column to its size hint,
    // which is shorter than items whose height follows their width.
    column_->addStretch(1);
    const int padding = to_pixels(list.padding());
    column_->setContentsMargins(padding, padding, padding, padding);
    column_->setSpacing(to_pixels(list.spacing()));
}

ListTileView::ListTileView(ControlPtr control, View* parent, PageKey page, QWidget* host)
    : TypedView(std::move(control), parent, page, new QWidget(host)),
      line_(new QHBoxLayout(widget())),
      texts_(new QVBoxLayout) {
    widget()->setObjectName("list-tile");
    line_->setContentsMargins(16, 8, 16, 8);
    line_->setSpacing(16);
    texts_->setContentsMargins(0, 0, 0, 0);
    texts_->setSpacing(2);
}

void ListTileView::apply() {
    const ListTile& tile = shown();
    show_children(tile.children());
    empty_layout(*line_);
    std::vector<QWidget*> texts;
    for (const auto& slot : {tile.title(), tile.subtitle()}) {
        if (QWidget* widget = slot_widget(slot, *this)) {
            texts.push_back(widget);
        }
    }
    refill(*texts_, texts);
    if (QWidget* leading = slot_widget(tile.leading(), *this)) {
        line_->addWidget(leading, 0, Qt::AlignVCenter);
    }
    line_->addLayout(texts_, 1);
    if (QWidget* trailing = slot_widget(tile.trailing(), *this)) {
        line_->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

}  // namespace velmora::toolkit::detail
