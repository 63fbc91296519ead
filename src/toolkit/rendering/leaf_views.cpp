// Views of the controls that hold no others: text, image, progress bar, button, checkbox.
#include <QFont>

#include "toolkit/dispatch.hpp"
#include "toolkit/rendering/image_loader.hpp"
#include "toolkit/rendering/views.hpp"

namespace velmora::toolkit::detail {

namespace {

constexpr int default_text_size = 14;

// Gives just the horizontal half of the alignment; the caller adds the vertical one.
Qt::Alignment to_qt(TextAlign align) {
    switch (align) {
        case TextAlign::center:
            return Qt::AlignHCenter;
        case TextAlign::right:
            return Qt::AlignRight;
        case TextAlign::left:
            break;
    }
    return Qt::AlignLeft;
}

QString to_qt(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TextView::TextView(ControlPtr control, View* parent, PageKey page, QWidget* host)
    : TypedView(std::move(control), parent, page, new TextLabel(host)) {
    drawn()->setObjectName("text");
}

void TextView::apply() {
    const Text& text = shown();
    QLabel& label = *drawn();
    label.setText(to_qt(text.value()));
    // Font and palette are read from the label, changed in one respect and set back, so their
    // other attributes are kept.
    QFont font = label.font();
    font.setPixelSize(to_pixels(text.size().value_or(default_text_size)));
    label.setFont(font);
    label.updateGeometry();
    QPalette palette = label.palette();
    // The fallback comes from the parent's palette and not from the label's own, which may still
    // hold the colour of an earlier apply; a text whose colour is removed would otherwise keep it.
    palette.setColor(
        QPalette::WindowText,
        color_or(text.color(), label.parentWidget()
                                   ? label.parentWidget()->palette().color(QPalette::WindowText)
                                   : QColor(Qt::black)));
    label.setPalette(palette);
    label.setAlignment(to_qt(text.text_align()) | Qt::AlignVCenter);
    label.setToolTip(to_qt(text.tooltip()));
}

ImageView::ImageView(ControlPtr control, View* parent, PageKey page, QWidget* host)
    : TypedView(std::move(control), parent, page, new ImageBox(host)) {
    drawn()->setObjectName("image");
}

void ImageView::apply() {
    const Image& image = shown();
    ImageBox& box = *drawn();
    box.set_fit(image.fit());
    box.set_tint(color_or(image.color(), QColor()));
    box.setToolTip(to_qt(image.tooltip()));
    // A refresh that leaves the address alone must not blank the box or ask the loader again.
    if (box.source() != image.src()) {
        // The order matters. The loader compares the box's source with the address when a load
        // ends, so the source is set first; and show() may set a kept picture at once, so the old
        // one has to be cleared before it.
        box.set_source(image.src());
        box.set_picture({});
        ImageLoader::instance().show(image.src(), &box);
    }
}

// The bar stretches to the width on offer and keeps its own height.
ProgressBarView::ProgressBarView(ControlPtr control, View* parent, PageKey page, QWidget* host)
    : TypedView(std::move(control), parent, page, new BarWidget(host),
                {QSizePolicy::Expanding, QSizePolicy::Fixed}) {
    drawn()->setObjectName("progress-bar");
}

void ProgressBarView::apply() {
    const ProgressBar& bar = shown();
    drawn()->set_value(bar.value());
    drawn()->set_bar_height(to_pixels(bar.bar_height()));
    drawn()->set_color(color_or(bar.color(), QColor()));
}

TextButtonView::TextButtonView(ControlPtr control, View* parent, PageKey page, QWidget* host)
    : TypedView(std::move(control), parent, page, new ButtonWidget(host),
                {QSizePolicy::Fixed, QSizePolicy::Fixed}) {
    drawn()->setObjectName("text-button");
    QObject::connect(drawn(), &QAbstractButton::clicked, drawn(), [this] { clicked(); });
}

void TextButtonView::apply() {
    const TextButton& button = shown();
    ButtonWidget& widget = *drawn();
    widget.setText(to_qt(button.text()));
    widget.setEnabled(!button.disabled());
    // Without a style the button gets invalid colours, a padding of 8 pixels and square corners.
    QColor text_color;
    QColor background;
    int padding = 8;
    int radius = 0;
    if (const auto& style = button.style()) {
        hold_style(*style);
        text_color = color_or(style->color(), QColor());
        background = color_or(style->bgcolor(), QColor());
        // A style that names no padding keeps the 8 from above.
        padding = to_pixels(style->padding().value_or(padding));
        radius = style->shape() ? to_pixels(style->shape()->radius) : 0;
    }
    widget.set_look(text_color, background, padding, radius);
}

void TextButtonView::clicked() {
    const TextButton& button = shown();
    // The screen may lag a write; a button disabled or hidden since delivers nothing.
    if (button.disabled() || !button.visible()) {
        return;
    }
    dispatch(button.on_click, control_ptr(), "click handler");
}

CheckboxView::CheckboxView(ControlPtr control, View* parent, PageKey page, QWidget* host)
    : TypedView(std::move(control), parent, page, new SwitchWidget(host),
                {QSizePolicy::Fixed, QSizePolicy::Fixed}) {
    drawn()->setObjectName("checkbox");
    // Connected to clicked and not to toggled: setChecked() in apply() emits toggled as well, and
    // a refresh would then come back as a change made by the user.
    QObject::connect(drawn(), &QAbstractButton::clicked, drawn(),
                     [this](bool checked) { toggled_by_user(checked); });
}

void CheckboxView::apply() {
    drawn()->setChecked(shown().value());
    drawn()->set_scale(shown().scale());
}

// Carries a click on the switch over to the control. The control's own state decides whether the
// click still counts, since the screen may lag behind it.
void CheckboxView::toggled_by_user(bool checked) {
    Checkbox& checkbox = shown();
    if (!checkbox.visible()) {
        // Qt has flipped the switch before clicked arrives, so a refused click has to be undone on
        // the screen.
        drawn()->setChecked(checkbox.value());
        return;
    }
    // Written before the dispatch, so that a handler reading the control finds the new value.
    checkbox.value = checked;
    dispatch(checkbox.on_change, control_ptr(), "change handler");
}

}  // namespace velmora::toolkit::detail
