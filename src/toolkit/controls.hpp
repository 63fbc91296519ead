// The controls the application builds. Each is made with std::make_shared and then
// configured through its named properties; unset properties keep their defaults.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/colors.hpp"
#include "toolkit/control.hpp"
#include "toolkit/shared_text.hpp"

namespace velmora::toolkit {

enum class Alignment { center, top_right };
enum class TextAlign { left, center, right };
enum class ImageFit { none, contain };

struct Margin {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

struct RoundedRectangle {
    double radius = 0;
};

class Text : public Control {
  public:
    Property<SharedText> value{this};
    Property<std::optional<double>> size{this};  // font size in logical pixels
    Property<Color> color{this};
    Property<TextAlign> text_align{this, TextAlign::left};
    Property<SharedText> tooltip{this};

    std::vector<ControlPtr> children() const override { return {}; }
};

// Loads its picture from `src` (http or https); a picture that cannot be loaded leaves an
// empty box of the given size.
class Image : public Control {
  public:
    Property<SharedText> src{this};
    Property<ImageFit> fit{this, ImageFit::none};
    Property<SharedText> tooltip{this};
    Property<Color> color{this};  // tint (source-in) when set

    std::vector<ControlPtr> children() const override { return {}; }
};

class ProgressBar : public Control {
  public:
    Property<std::optional<double>> value{this};  // 0..1; none: indeterminate
    Property<double> bar_height{this, 4};
    Property<Color> color{this};

    std::vector<ControlPtr> children() const override { return {}; }
};

// A button's style is one shared object: writing one of its properties counts as a write
// to every button that holds it.
class ButtonStyle : public Observable, public std::enable_shared_from_this<ButtonStyle> {
  public:
    ButtonStyle();
    virtual ~ButtonStyle();

    Property<Color> color{this};    // text colour
    Property<Color> bgcolor{this};  // background colour
    Property<std::optional<double>> padding{this};
    Property<std::optional<RoundedRectangle>> shape{this};

    void property_changed() override;

  private:
    friend class detail::ControlView;
    std::vector<std::weak_ptr<Control>> holders_;
};

class TextButton : public Control {
  public:
    Property<std::string> text{this};
    Property<std::shared_ptr<ButtonStyle>> style{this};
    Property<bool> disabled{this, false};  // a disabled button delivers no click
    EventHandler on_click;

    std::vector<ControlPtr> children() const override { return {}; }
};

class Container : public Control {
  public:
    Property<ControlPtr> content{this};
    Property<std::optional<Alignment>> alignment{this};
    Property<Color> bgcolor{this};
    Property<double> opacity{this, 1.0};
    Property<std::optional<double>> left{this};  // offset from the left of a stack
    Property<Margin> margin{this};

    std::vector<ControlPtr> children() const override;
};

class Row : public Control {
  public:
    Property<std::vector<ControlPtr>> controls{this};
    Property<double> spacing{this, 10};
    Property<bool> wrap{this, false};  // a child that does not fit goes onto the next line

    std::vector<ControlPtr> children() const override { return controls(); }
};

// A vertical, scrollable list.
class ListView : public Control {
  public:
    Property<std::vector<ControlPtr>> controls{this};
    Property<double> spacing{this, 0};
    Property<double> padding{this, 0};

    std::vector<ControlPtr> children() const override { return controls(); }
};

class Card : public Control {
  public:
    Property<ControlPtr> content{this};

    std::vector<ControlPtr> children() const override;
};

class ListTile : public Control {
  public:
    Property<ControlPtr> leading{this};
    Property<ControlPtr> title{this};
    Property<ControlPtr> subtitle{this};
    Property<ControlPtr> trailing{this};

    std::vector<ControlPtr> children() const override;
};

// An iOS-style checkbox.
class Checkbox : public Control {
  public:
    Property<bool> value{this, false};
    Property<double> scale{this, 1.0};
    EventHandler on_change;

    std::vector<ControlPtr> children() const override { return {}; }
};

// Draws its children in list order, each over those before it.
class Stack : public Control {
  public:
    Property<std::vector<ControlPtr>> controls{this};

    std::vector<ControlPtr> children() const override { return controls(); }
};

class Tab : public Control {
  public:
    Property<std::string> text{this};
    Property<ControlPtr> content{this};

    std::vector<ControlPtr> children() const override;
};

// A strip of tabs over the selected tab's content. Without tabs it draws nothing, so what
// lies under it stays readable.
class TabStrip : public Control {
  public:
    Property<std::vector<std::shared_ptr<Tab>>> tabs{this};
    Property<int> selected_index{this, 0};
    Property<int> animation_duration{this, 0};  // milliseconds
    Property<bool> scrollable{this, false};
    Property<Color> label_color{this};
    Property<Color> indicator_color{this};

    std::vector<ControlPtr> children() const override;
};

}  // namespace velmora::toolkit
