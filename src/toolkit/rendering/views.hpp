// One view type per control type; make_view picks among them.
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QTabBar>
#include <QTimer>

#include "toolkit/rendering/list_area.hpp"
#include "toolkit/rendering/list_extents.hpp"
#include "toolkit/rendering/row_layout.hpp"
#include "toolkit/rendering/view.hpp"
#include "toolkit/rendering/widgets.hpp"

class QBoxLayout;
class QStackedWidget;

namespace velmora::toolkit::detail {

// A view of control type C drawn by a widget of type W.
template <class C, class W>
class TypedView : public View {
  public:
    using Shown = C;

  protected:
    // The derived class supplies the widget and set_widget hands it to View, whose destructor
    // deletes it. A typed view therefore has its widget from construction on.
    TypedView(ControlPtr control, View* parent, PageKey page, W* widget,
              QSizePolicy natural_policy = {QSizePolicy::Preferred, QSizePolicy::Preferred})
        : View(std::move(control), parent, page) {
        set_widget(widget, natural_policy);
    }
    // The cast is unchecked and relies on make_view, which creates a view only after a
    // dynamic_cast of the control to Shown has succeeded.
    C& shown() const { return static_cast<C&>(control()); }
    // The base keeps the widget in a QPointer, so this gives null once Qt has deleted it.
    W* drawn() const { return static_cast<W*>(widget()); }
};

class TextView : public TypedView<Text, TextLabel> {
  public:
    TextView(ControlPtr control, View* parent, PageKey page, QWidget* host);

  private:
    void apply() override;
};

class ImageView : public TypedView<Image, ImageBox> {
  public:
    ImageView(ControlPtr control, View* parent, PageKey page, QWidget* host);

  private:
    void apply() override;
};

class ProgressBarView : public TypedView<ProgressBar, BarWidget> {
  public:
    ProgressBarView(ControlPtr control, View* parent, PageKey page, QWidget* host);

  private:
    void apply() override;
};

class TextButtonView : public TypedView<TextButton, ButtonWidget> {
  public:
    TextButtonView(ControlPtr control, View* parent, PageKey page, QWidget* host);

  private:
    void apply() override;
    void clicked();
};

class CheckboxView : public TypedView<Checkbox, SwitchWidget> {
  public:
    CheckboxView(ControlPtr control, View* parent, PageKey page, QWidget* host);

  private:
    void apply() override;
    void toggled_by_user(bool checked);
};

class ContainerView : public TypedView<Container, BoxWidget> {
  public:
    ContainerView(ControlPtr control, View* parent, PageKey page, QWidget* host);

  private:
    void apply() override;
    double shown_opacity_ = 1.0;
};

class CardView : public TypedView<Card, CardWidget> {
  public:
    CardView(ControlPtr control, View* parent, PageKey page, QWidget* host);

  private:
    void apply() override;
};

class StackView : public TypedView<Stack, StackWidget> {
  public:
    StackView(ControlPtr control, View* parent, PageKey page, QWidget* host);

  private:
    void apply() override;
};

class RowView : public TypedView<Row, QWidget> {
  public:
    RowView(ControlPtr control, View* parent, PageKey page, QWidget* host);

  private:
    void apply() override;
    RowLayout* layout_;
};

// Realises only the items in or near its viewport; the others cost nothing until they
// scroll near, and then show their current properties.
class ListViewView : public TypedView<ListView, ListArea> {
  public:
    ListViewView(ControlPtr control, View* parent, PageKey page, QWidget* host);
    QWidget* child_host() const override;

  private:
    struct Realised {
        std::size_t index;
        View* view;
    };

    // How far a layout realises: what the viewport shows, or also the margin around it,
    // which waits for an idle moment so that a scroll paints first.
    enum class Reach { shown, near };
    struct Span {
        std::size_t first;
        std::size_t last;  // past the end
        bool holds(std::size_t index) const { return index >= first && index < last; }
    };

    void apply() override;
    // Realises the items within reach of the viewport, measures them and places them.
    void arrange(Reach reach, SyncErrors& errors);
    void arrange_when_asked(Reach reach);
    Span span(std::int64_t from, std::int64_t to) const;
    bool realised(std::size_t index) const;
    // Realises the items of `shown` and keeps those of `near` already realised.
    void realise(Span near, Span shown, SyncErrors& errors);
    bool measure();
    void set_range(std::int64_t scroll);
    void place(std::int64_t scroll);
    // Hides the widget of a view leaving the list at once and deletes it on a later loop
    // turn, out of the frame that scrolled it away.
    void put_aside(View& leaving);

    // Tab and Shift+Tab go through the items in order as if all were realised: within the
    // item holding the focus, then into the nearest item with a widget that takes it,
    // realised and scrolled into view; past the first or last item, out of the list.
    bool step_focus(bool next);
    const Realised* holder_of(const QWidget& focused) const;
    // Focuses the first (or, going back, the last) Tab stop of the nearest item from `from`
    // on in that direction that has one.
    bool focus_item_from(std::size_t from, bool next);
    // The item's widget, realised and scrolled into view if it was not.
    QWidget* bring_in(std::size_t index);
    // Moves the scroll bar as little as shows the span, or its middle if it is taller.
    void scroll_to_show(std::int64_t top, std::int64_t bottom);
    void focus_and_show(QWidget& widget, bool next);
    // Where the focus leaves the list for, as Qt would move it past the list's items.
    QWidget* stop_outside(bool next) const;

    std::vector<ControlPtr> items_;  // the list's controls as last synced
    ListExtents extents_;
    std::vector<Realised> realised_;
    int padding_ = 0;
    int spacing_ = 0;
    int measured_width_ = -1;
    bool arranging_ = false;
    QTimer prefetch_;                         // realises the margin once the loop is idle
    std::vector<QPointer<QWidget>> leaving_;  // hidden, deleted by the reaper
    QTimer reaper_;
};

class ListTileView : public TypedView<ListTile, QWidget> {
  public:
    ListTileView(ControlPtr control, View* parent, PageKey page, QWidget* host);

  private:
    void apply() override;
    QBoxLayout* line_;
    QBoxLayout* texts_;
};

// Declared early because the strip and its tabs refer to each other.
class TabView;

class TabStripView : public TypedView<TabStrip, QWidget> {
  public:
    TabStripView(ControlPtr control, View* parent, PageKey page, QWidget* host);
    // Returns the page stack instead of the strip's own widget, so that tabs create their pages
    // inside it.
    QWidget* child_host() const override;
    // Finds the tab by its address in tabs_ and does nothing if it is not listed there.
    void label_changed(const TabView& tab);

  private:
    void apply() override;
    void show_selected(SyncErrors& errors);
    void selected_by_user(int index);

    // The bar and the page stack are children of the strip's widget and are deleted with it.
    QTabBar* bar_;
    QStackedWidget* pages_;
    // Borrowed pointers to child views that the base class owns. Entry i belongs to index i of the
    // bar, which show_selected and label_changed rely on.
    std::vector<TabView*> tabs_;
    bool applying_ = false;
};

// A tab: its label lives in the strip; its content is realised on first show.
class TabView : public View {
  public:
    TabView(ControlPtr control, TabStripView* strip, PageKey page, QWidget* host);
    ~TabView() override;
    QWidget* page_widget() const { return page_; }
    const Tab& tab() const { return static_cast<const Tab&>(control()); }
    void activate(SyncErrors& errors);

  private:
    void apply() override;
    void show_content();

    // The strip owns this view through its base class. Its derived part is already gone when the
    // child views are destroyed, so the tab's destructor must not use this pointer.
    TabStripView* strip_;
    // The parent for the page that activate() creates later; the strip passes its page stack here.
    QWidget* host_;
    QPointer<QWidget> page_;  // the strip's page holding this tab's widget
};

}  // namespace velmora::toolkit::detail
