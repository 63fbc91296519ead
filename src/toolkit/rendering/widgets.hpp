// The widgets the views draw with, where a stock Qt widget does not fit.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/controls.hpp"

namespace velmora::toolkit::detail {

// Plain text that wraps only when its box is narrower than its lines (QLabel's own hint
// would wrap early at an arbitrary width), breaking inside a word wider than the box.
// When the box is too short for the lines, the last line shown ends in an ellipsis and
// the tooltip shows the whole text.
class TextLabel : public QLabel {
  public:
    explicit TextLabel(QWidget* parent);
    QSize sizeHint() const override;
    // Down to an ellipsis: a long text never widens what holds it.
    QSize minimumSizeHint() const override;
    // The size policy the views set drops QLabel's own height-for-width flag.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // Whether the text is cut short at the present size.
    bool cut_short() const;
    // The whole text when it is cut short, then the tooltip set on the label.
    QString shown_tooltip() const;
    // The text laid out once per text and font, for sizing and painting alike; its lines
    // are broken again only for a box narrower than the text.
    struct Lines {
        Lines(const QString& text, const QFont& font);
        QString text;
        QFont font;
        QTextLayout layout;
        QSize natural;                 // the lines unwrapped
        std::optional<int> broken_at;  // the width the lines are broken at now, if any
        int asked_width = 0;           // the last width asked about, and the height there
        int asked_height = 0;
    };
    Lines& lines() const;
    // The layout with its lines broken at `width`.
    const QTextLayout& broken_at(int width) const;
    int lines_height(int width) const;
    QMargins frame() const;
    QRect text_box() const { return contentsRect().marginsRemoved(frame() - contentsMargins()); }

    mutable std::unique_ptr<Lines> lines_;
};

// A flat button: background with rounded corners, centred text, padding.
class ButtonWidget : public QAbstractButton {
  public:
    explicit ButtonWidget(QWidget* parent);
    void set_look(QColor text, QColor background, int padding, int radius);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor text_;
    QColor background_;
    int padding_ = 8;
    int radius_ = 0;
};

// An iOS-style switch: a rounded track with a round knob.
class SwitchWidget : public QAbstractButton {
  public:
    explicit SwitchWidget(QWidget* parent);
    void set_scale(double scale);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double scale_ = 1.0;
};

// A picture in a box: nothing while there is none, scaled per fit, optionally tinted.
class ImageBox : public QWidget {
  public:
    explicit ImageBox(QWidget* parent);
    void set_picture(const QImage& picture);
    void set_fit(ImageFit fit);
    void set_tint(const QColor& tint);
    bool has_picture() const { return !picture_.isNull(); }
    // The address whose picture this box waits for or shows.
    void set_source(std::string source) { source_ = std::move(source); }
    const std::string& source() const { return source_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void drop_cache() { cached_ = {}; }
    QPixmap rendered();

    std::string source_;
    QImage picture_;
    ImageFit fit_ = ImageFit::none;
    QColor tint_;
    QPixmap cached_;
};

// A thin bar of a fraction, or a moving segment when the fraction is unknown.
class BarWidget : public QWidget {
  public:
    explicit BarWidget(QWidget* parent);
    void set_value(std::optional<double> value);
    void set_bar_height(int height);
    void set_color(const QColor& color);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void run_animation();

    std::optional<double> value_;
    int bar_height_ = 4;
    QColor color_;
    QTimer animation_;
    int phase_ = 0;
};

// One child placed inside margins: filling them, or at its own size centred or in the
// top right corner; paints an optional background.
class BoxWidget : public QWidget {
  public:
    explicit BoxWidget(QWidget* parent);
    void set_content(QWidget* content);
    void set_alignment(std::optional<Alignment> alignment);
    void set_background(const QColor& background);
    void set_margin(const QMargins& margin);
    // A stack layer without a background takes pointer input only where its content is,
    // so what lies under its empty part stays clickable.
    void set_layer(bool layer);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void place();
    QRect content_rect(const QRect& area) const;
    int content_width(int available) const;
    // Where this box or its content takes pointer input, in this box's coordinates.
    QRegion input_region() const;
    void update_input_mask();

    QPointer<QWidget> content_;
    std::optional<Alignment> alignment_;
    QColor background_;
    QMargins margin_;
    bool layer_ = false;
};

// A raised panel with rounded corners around its content.
class CardWidget : public QWidget {
  public:
    explicit CardWidget(QWidget* parent);
    void set_content(QWidget* content);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Layers drawn in list order, each over the previous; each fills the stack unless its
// widget has a fixed width or height or an offset from the left ("velmora_left").
class StackWidget : public QWidget {
  public:
    explicit StackWidget(QWidget* parent);
    void set_layers(std::vector<QWidget*> layers);
    QSize sizeHint() const override;

  protected:
    bool event(QEvent* event) override;

  private:
    void place();
    std::vector<QPointer<QWidget>> layers_;
};

// The widget property a stack reads for a layer's offset from its left edge.
inline constexpr const char* left_offset_property = "velmora_left";

// Takes every item out of `layout`; the widgets stay, nested layouts are only detached.
void empty_layout(QLayout& layout);
// Puts `widgets` into `layout` in order, replacing what it held.
void refill(QLayout& layout, const std::vector<QWidget*>& widgets);

}  // namespace velmora::toolkit::detail
