// Painting and placement of the toolkit's own widgets.
#include "toolkit/rendering/widgets.hpp"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "toolkit/rendering/row_layout.hpp"

namespace velmora::toolkit::detail {

namespace {

// Size hint of a child bounded by its own minimum and maximum sizes.
QSize bounded_hint(const QWidget& widget) {
    return widget.sizeHint()
        .expandedTo(widget.minimumSize())
        .boundedTo(widget.maximumSize())
        .expandedTo(QSize(0, 0));
}

bool grows(QSizePolicy::Policy policy) {
    return (policy & QSizePolicy::ExpandFlag) != 0;
}

constexpr QChar ellipsis(0x2026);

// The text as QTextLayout breaks it: a line break starts a new line.
QString shown_text(QString text) {
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

// Breaks the text into lines of `width`, inside a word where a whole word does not fit;
// without a width, only at line breaks.
void break_lines(QTextLayout& layout, std::optional<int> width, Qt::Alignment alignment) {
    QTextOption option(alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(width ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (width) {
            line.setLineWidth(std::max(*width, 0));
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

// The size the laid-out lines take.
QSize extent(const QTextLayout& layout) {
    qreal width = 0;
    qreal height = 0;
    for (int index = 0; index < layout.lineCount(); ++index) {
        const QTextLine line = layout.lineAt(index);
        width = std::max(width, line.naturalTextWidth());
        height = line.y() + line.height();
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

// How many lines fit in `height`; the first one is shown whatever the height.
int fitting_lines(const QTextLayout& layout, int height) {
    int count = std::min(layout.lineCount(), 1);
    while (count < layout.lineCount()) {
        const QTextLine next = layout.lineAt(count);
        if (next.y() + next.height() > height) {
            break;
        }
        ++count;
    }
    return count;
}

}  // namespace

TextLabel::TextLabel(QWidget* parent) : QLabel(parent) {
    // Catalogue texts are shown as they are, never read as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

QMargins TextLabel::frame() const {
    return contentsMargins() + margin();
}

const TextLabel::Measure& TextLabel::measured() const {
    if (!measure_ || measure_->text != text() || measure_->font != font()) {
        QTextLayout layout(shown_text(text()), font());
        break_lines(layout, std::nullopt, alignment());
        const QSize natural = extent(layout);
        measure_ = Measure{.text = text(),
                           .font = font(),
                           .natural = natural,
                           .width = natural.width(),
                           .height = natural.height()};
    }
    return *measure_;
}

int TextLabel::lines_height(int width) const {
    const Measure& measure = measured();
    if (width >= measure.natural.width()) {
        return measure.natural.height();
    }
    if (width != measure.width) {
        QTextLayout layout(shown_text(text()), font());
        break_lines(layout, width, alignment());
        measure_->width = width;
        measure_->height = extent(layout).height();
    }
    return measure_->height;
}

QSize TextLabel::sizeHint() const {
    const QMargins box = frame();
    return measured().natural + QSize(box.left() + box.right(), box.top() + box.bottom());
}

QSize TextLabel::minimumSizeHint() const {
    const QMargins box = frame();
    return QSize(fontMetrics().horizontalAdvance(ellipsis), fontMetrics().height()) +
           QSize(box.left() + box.right(), box.top() + box.bottom());
}

int TextLabel::heightForWidth(int width) const {
    const QMargins box = frame();
    return lines_height(std::max(width - box.left() - box.right(), 0)) + box.top() + box.bottom();
}

bool TextLabel::cut_short() const {
    const QRect box = text_box();
    QTextLayout layout(shown_text(text()), font());
    break_lines(layout, box.width(), alignment());
    return fitting_lines(layout, box.height()) < layout.lineCount();
}

QString TextLabel::shown_tooltip() const {
    if (!cut_short()) {
        return toolTip();
    }
    return toolTip().isEmpty() ? text() : text() + u'\n' + toolTip();
}

bool TextLabel::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QLabel::event(event);
    }
    const QString tooltip = shown_tooltip();
    if (tooltip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        // As plain text that wraps, whatever markup or length it holds.
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                           Qt::convertFromPlainText(tooltip, Qt::WhiteSpaceNormal), this);
    }
    return true;
}

void TextLabel::paintEvent(QPaintEvent* /*event*/) {
    const QRect box = text_box();
    QTextLayout layout(shown_text(text()), font());
    break_lines(layout, box.width(), alignment());
    const int shown = fitting_lines(layout, box.height());
    if (shown == 0) {
        return;
    }
    const QTextLine last = layout.lineAt(shown - 1);
    const int used = static_cast<int>(std::ceil(last.y() + last.height()));
    const int top =
        box.top() + ((alignment() & Qt::AlignVCenter) ? std::max(box.height() - used, 0) / 2 : 0);
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const bool cut = shown < layout.lineCount();
    for (int index = 0; index < shown - (cut ? 1 : 0); ++index) {
        layout.lineAt(index).draw(&painter, QPointF(box.left(), top));
    }
    if (cut) {
        QString rest = text().mid(last.textStart());
        rest.replace(u'\n', u' ');
        painter.drawText(QRectF(box.left(), top + last.y(), box.width(), last.height()),
                         static_cast<int>(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop |
                             Qt::TextSingleLine,
                         fontMetrics().elidedText(rest, Qt::ElideRight, box.width()));
    }
}

ButtonWidget::ButtonWidget(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
}

void ButtonWidget::set_look(QColor text, QColor background, int padding, int radius) {
    text_ = std::move(text);
    background_ = std::move(background);
    padding_ = padding;
    radius_ = radius;
    updateGeometry();
    update();
}

QSize ButtonWidget::sizeHint() const {
    const QSize text_size = fontMetrics().size(Qt::TextSingleLine, text());
    return text_size + QSize(2 * padding_, 2 * padding_);
}

void ButtonWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (background_.isValid()) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), radius_, radius_);
        painter.fillPath(outline, background_);
    }
    painter.setPen(text_.isValid() ? text_ : palette().color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

SwitchWidget::SwitchWidget(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SwitchWidget::set_scale(double scale) {
    scale_ = std::clamp(scale, 0.1, 10.0);
    setFixedSize(sizeHint());
}

QSize SwitchWidget::sizeHint() const {
    // The iOS switch is 51 by 31 points.
    return {static_cast<int>(std::lround(51 * scale_)), static_cast<int>(std::lround(31 * scale_))};
}

void SwitchWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    QColor track_color = isChecked() ? QColor(0x34, 0xC7, 0x59) : QColor(0xE9, 0xE9, 0xEA);
    if (!isEnabled()) {
        track_color.setAlphaF(0.5);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(track_color);
    painter.drawRoundedRect(track, radius, radius);
    const double inset = 2 * scale_;
    const double knob = track.height() - 2 * inset;
    const double x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(x, track.top() + inset + scale_, knob, knob));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
}

ImageBox::ImageBox(QWidget* parent) : QWidget(parent) {}

void ImageBox::set_picture(const QImage& picture) {
    picture_ = picture;
    drop_cache();
    updateGeometry();
    update();
}

void ImageBox::set_fit(ImageFit fit) {
    if (fit_ != fit) {
        fit_ = fit;
        drop_cache();
        update();
    }
}

void ImageBox::set_tint(const QColor& tint) {
    if (tint_ != tint) {
        tint_ = tint;
        drop_cache();
        update();
    }
}

QSize ImageBox::sizeHint() const {
    return picture_.isNull() ? QSize(0, 0) : picture_.size();
}

QPixmap ImageBox::rendered() {
    if (!cached_.isNull() && cached_.size() == size()) {
        return cached_;
    }
    QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QSize drawn = picture_.size();
    if (fit_ == ImageFit::contain) {
        drawn = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    }
    const QRect target(QPoint((width() - drawn.width()) / 2, (height() - drawn.height()) / 2),
                       drawn);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture_);
        if (tint_.isValid()) {
            // Keeps the picture's shape, replaces its colour.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(canvas.rect(), tint_);
        }
    }
    cached_ = QPixmap::fromImage(canvas);
    return cached_;
}

void ImageBox::paintEvent(QPaintEvent* /*event*/) {
    if (picture_.isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, rendered());
}

BarWidget::BarWidget(QWidget* parent) : QWidget(parent) {
    animation_.setInterval(30);
    QObject::connect(&animation_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % 100;
        update();
    });
}

void BarWidget::set_value(std::optional<double> value) {
    value_ = value ? std::optional(std::clamp(*value, 0.0, 1.0)) : std::nullopt;
    run_animation();
    update();
}

void BarWidget::set_bar_height(int height) {
    bar_height_ = std::max(height, 1);
    updateGeometry();
    update();
}

void BarWidget::set_color(const QColor& color) {
    color_ = color;
    update();
}

QSize BarWidget::sizeHint() const {
    return {200, bar_height_};
}

void BarWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    run_animation();
}

void BarWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    animation_.stop();
}

void BarWidget::run_animation() {
    // Only an indeterminate bar on screen needs the timer.
    if (!value_ && isVisible()) {
        animation_.start();
    } else {
        animation_.stop();
    }
}

void BarWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QColor bar = color_.isValid() ? color_ : palette().color(QPalette::Highlight);
    QColor track = bar;
    track.setAlphaF(0.25);
    const int height = std::min(bar_height_, this->height());
    const QRect line(0, (this->height() - height) / 2, width(), height);
    painter.fillRect(line, track);
    if (value_) {
        painter.fillRect(
            QRect(line.topLeft(),
                  QSize(static_cast<int>(std::lround(*value_ * line.width())), height)),
            bar);
        return;
    }
    // A segment of a third of the width sliding across.
    const int segment = std::max(line.width() / 3, 1);
    const int start = (line.width() + segment) * phase_ / 100 - segment;
    painter.fillRect(QRect(start, line.y(), segment, height).intersected(line), bar);
}

BoxWidget::BoxWidget(QWidget* parent) : QWidget(parent) {}

void BoxWidget::set_content(QWidget* content) {
    if (content_ != content) {
        content_ = content;
    }
    updateGeometry();
    place();
}

void BoxWidget::set_alignment(std::optional<Alignment> alignment) {
    alignment_ = alignment;
    place();
}

void BoxWidget::set_background(const QColor& background) {
    if (background_ != background) {
        background_ = background;
        update_input_mask();
    }
    update();
}

void BoxWidget::set_layer(bool layer) {
    if (layer_ == layer) {
        return;
    }
    layer_ = layer;
    if (layer_) {
        update_input_mask();
    } else {
        clearMask();
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
}

void BoxWidget::set_margin(const QMargins& margin) {
    margin_ = margin;
    updateGeometry();
    place();
}

QSize BoxWidget::sizeHint() const {
    const QSize margins(margin_.left() + margin_.right(), margin_.top() + margin_.bottom());
    if (!content_ || content_->isHidden()) {
        return margins;
    }
    return bounded_hint(*content_) + margins;
}

QSize BoxWidget::minimumSizeHint() const {
    const QSize margins(margin_.left() + margin_.right(), margin_.top() + margin_.bottom());
    if (!content_ || content_->isHidden()) {
        return margins;
    }
    return content_->minimumSizeHint().expandedTo(content_->minimumSize()).expandedTo({0, 0}) +
           margins;
}

bool BoxWidget::hasHeightForWidth() const {
    return content_ && !content_->isHidden() && content_->hasHeightForWidth();
}

int BoxWidget::heightForWidth(int width) const {
    if (!hasHeightForWidth()) {
        return QWidget::heightForWidth(width);
    }
    const int inner = content_width(std::max(width - margin_.left() - margin_.right(), 0));
    const int height = std::clamp(content_->heightForWidth(inner), content_->minimumHeight(),
                                  content_->maximumHeight());
    return height + margin_.top() + margin_.bottom();
}

bool BoxWidget::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::LayoutRequest:
            updateGeometry();
            place();
            break;
        case QEvent::Resize:
            place();
            break;
        case QEvent::Show:
            // The content may have been shown or hidden while this box was not on screen.
            update_input_mask();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

int BoxWidget::content_width(int available) const {
    if (!alignment_) {
        return available;
    }
    const QSizePolicy policy = content_->sizePolicy();
    int width = grows(policy.horizontalPolicy()) ? available : bounded_hint(*content_).width();
    if (const auto* layout = content_->layout();
        layout && layout->hasHeightForWidth() && !grows(policy.horizontalPolicy())) {
        // A wrapping row is as wide as its widest line.
        if (const auto* row = dynamic_cast<const RowLayout*>(layout)) {
            width = row->width_for(available);
        }
    }
    return std::clamp(std::min(width, available), content_->minimumWidth(),
                      content_->maximumWidth());
}

QRect BoxWidget::content_rect(const QRect& area) const {
    if (!alignment_) {
        return area;
    }
    const QSizePolicy policy = content_->sizePolicy();
    const QSize hint = bounded_hint(*content_);
    const int width = content_width(area.width());
    int height = content_->hasHeightForWidth() ? content_->heightForWidth(width) : hint.height();
    if (grows(policy.verticalPolicy())) {
        height = area.height();
    }
    height = std::clamp(std::min(height, area.height()), content_->minimumHeight(),
                        content_->maximumHeight());
    if (*alignment_ == Alignment::top_right) {
        return {area.right() + 1 - width, area.top(), width, height};
    }
    return {area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2,
            width, height};
}

void BoxWidget::place() {
    if (content_ && !content_->isHidden()) {
        content_->setGeometry(content_rect(rect().marginsRemoved(margin_)));
    }
    // A layer holding this box takes input where this box's content now is.
    for (auto* box = this; box; box = dynamic_cast<BoxWidget*>(box->parentWidget())) {
        box->update_input_mask();
    }
}

QRegion BoxWidget::input_region() const {
    if (background_.isValid()) {
        return rect();
    }
    if (!content_ || content_->isHidden()) {
        return {};
    }
    if (const auto* inner = dynamic_cast<const BoxWidget*>(content_.data())) {
        return inner->input_region().translated(inner->pos()) & rect();
    }
    return content_->geometry() & rect();
}

void BoxWidget::update_input_mask() {
    if (!layer_) {
        return;
    }
    const QRegion region = background_.isValid() ? QRegion() : input_region();
    // An empty mask means no mask to Qt, so an empty layer lets every click through.
    const bool nothing = !background_.isValid() && region.isEmpty();
    if (testAttribute(Qt::WA_TransparentForMouseEvents) != nothing) {
        setAttribute(Qt::WA_TransparentForMouseEvents, nothing);
    }
    if (mask() != region) {
        if (region.isEmpty()) {
            clearMask();
        } else {
            setMask(region);
        }
    }
}

void BoxWidget::paintEvent(QPaintEvent* /*event*/) {
    if (background_.isValid()) {
        QPainter(this).fillRect(rect().marginsRemoved(margin_), background_);
    }
}

CardWidget::CardWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // Room for the shadow under the panel.
    layout->setContentsMargins(4, 4, 4, 6);
}

void CardWidget::set_content(QWidget* content) {
    refill(*layout(), content ? std::vector<QWidget*>{content} : std::vector<QWidget*>{});
}

void CardWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF panel = QRectF(rect()).adjusted(2, 2, -2, -4);
    constexpr double radius = 12;
    painter.setBrush(QColor(0, 0, 0, 24));
    painter.drawRoundedRect(panel.translated(0, 2), radius, radius);
    painter.setBrush(QColor(0, 0, 0, 12));
    painter.drawRoundedRect(panel.adjusted(-1, -1, 1, 3), radius, radius);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(panel, radius, radius);
}

StackWidget::StackWidget(QWidget* parent) : QWidget(parent) {}

void StackWidget::set_layers(std::vector<QWidget*> layers) {
    for (const auto& previous : layers_) {
        if (auto* box = dynamic_cast<BoxWidget*>(previous.data());
            box && std::find(layers.begin(), layers.end(), box) == layers.end()) {
            box->set_layer(false);
        }
    }
    layers_.assign(layers.begin(), layers.end());
    for (QWidget* layer : layers) {
        layer->raise();
        if (auto* box = dynamic_cast<BoxWidget*>(layer)) {
            box->set_layer(true);
        }
    }
    updateGeometry();
    place();
}

QSize StackWidget::sizeHint() const {
    QSize largest(0, 0);
    for (const auto& layer : layers_) {
        if (layer && !layer->isHidden()) {
            largest = largest.expandedTo(bounded_hint(*layer));
        }
    }
    return largest;
}

bool StackWidget::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::event(event);
}

void StackWidget::place() {
    for (const auto& layer : layers_) {
        if (!layer) {
            continue;
        }
        const QVariant left = layer->property(left_offset_property);
        const int x = left.isValid() ? left.toInt() : 0;
        const int width =
            layer->maximumWidth() < QWIDGETSIZE_MAX ? layer->maximumWidth() : this->width() - x;
        const int height =
            layer->maximumHeight() < QWIDGETSIZE_MAX ? layer->maximumHeight() : this->height();
        layer->setGeometry(x, 0, std::max(width, 0), height);
    }
}

void empty_layout(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (!item->layout()) {
            delete item;
        }
    }
}

void refill(QLayout& layout, const std::vector<QWidget*>& widgets) {
    empty_layout(layout);
    for (QWidget* widget : widgets) {
        layout.addWidget(widget);
    }
}

}  // namespace velmora::toolkit::detail
