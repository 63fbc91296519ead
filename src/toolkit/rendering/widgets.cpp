// Painting and placement of the toolkit's own widgets.
#include "toolkit/rendering/widgets.hpp"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "toolkit/rendering/row_layout.hpp"

namespace velmora::toolkit::detail {

namespace {

// Size hint of a child bounded by its own minimum and maximum sizes.
QSize bounded_hint(const QWidget& widget) {
    // A widget without a hint of its own reports -1 by -1, which must not reach the size sums of
    // the callers. The maximum is applied after the minimum.
    return widget.sizeHint()
        .expandedTo(widget.minimumSize())
        .boundedTo(widget.maximumSize())
        .expandedTo(QSize(0, 0));
}

// True for Expanding and MinimumExpanding. Preferred may grow too but does not ask for it, so such
// a widget keeps its hinted size when aligned.
bool grows(QSizePolicy::Policy policy) {
    return (policy & QSizePolicy::ExpandFlag) != 0;
}

constexpr QChar ellipsis(0x2026);

// The text as QTextLayout breaks it: a line break starts a new line.
QString shown_text(QString text) {
    // One character replaces one character, so positions in the layout are also positions in the
    // original text. TextLabel::paintEvent relies on that when it cuts the text at a line's start.
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

// Breaks the text into lines of `width`, inside a word where a whole word does not fit;
// without a width, only at line breaks. Lines start at the left: the painter aligns them,
// so that one breaking serves every box at least as wide as the text.
void break_lines(QTextLayout& layout, std::optional<int> width) {
    QTextOption option;
    option.setWrapMode(width ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (width) {
            line.setLineWidth(std::max(*width, 0));
        }
        // The stacked position is what extent, fitting_lines and the painting read back later as
        // the line's top.
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

// Where a line of `line_width` starts in a box of `box_width`.
qreal aligned_start(Qt::Alignment alignment, int box_width, qreal line_width) {
    // A line wider than its box has no room and starts at the left edge instead of before it. A
    // line of 60 in a box of 100 starts at 20 centred and at 40 right-aligned.
    const qreal room = std::max(box_width - line_width, 0.0);
    if (alignment & Qt::AlignHCenter) {
        return room / 2;
    }
    return (alignment & Qt::AlignRight) ? room : 0;
}

// The size the laid-out lines take.
QSize extent(const QTextLayout& layout) {
    qreal width = 0;
    qreal height = 0;
    for (int index = 0; index < layout.lineCount(); ++index) {
        const QTextLine line = layout.lineAt(index);
        width = std::max(width, line.naturalTextWidth());
        // Lines are stacked downwards, so the bottom of the last one is the height of them all.
        height = line.y() + line.height();
    }
    // Rounded up, so that a text 40.2 wide gets 41 pixels and not a box that would force another
    // break.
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
    // With word wrap on, QLabel reports that its height depends on its width, which makes layouts
    // ask heightForWidth.
    setWordWrap(true);
}

QMargins TextLabel::frame() const {
    return contentsMargins() + margin();
}

// Measures the text unwrapped. This natural size is the answer for every width at least as large,
// and it also seeds the remembered width and height that lines_height compares against.
TextLabel::Lines::Lines(const QString& text, const QFont& font)
    : text(text), font(font), layout(shown_text(text), font) {
    break_lines(layout, std::nullopt);
    natural = extent(layout);
    asked_width = natural.width();
    asked_height = natural.height();
}

// Text and font are compared on each use, so no setter has to invalidate the cache. A change of
// either replaces the object, and references obtained earlier from here or from broken_at are then
// dangling.
TextLabel::Lines& TextLabel::lines() const {
    if (!lines_ || lines_->text != text() || lines_->font != font()) {
        lines_ = std::make_unique<Lines>(text(), font());
    }
    return *lines_;
}

// One layout serves both measuring and painting, and a height question may have left it broken at
// another width. Callers therefore ask for their width here right before they read lines.
const QTextLayout& TextLabel::broken_at(int width) const {
    Lines& shaped = lines();
    // Breaking again shapes the text again (Qt 6.4), so a box as wide as the text keeps
    // the lines as they are.
    const std::optional<int> wanted =
        width >= shaped.natural.width() ? std::nullopt : std::optional(width);
    if (shaped.broken_at != wanted) {
        break_lines(shaped.layout, wanted);
        shaped.broken_at = wanted;
    }
    return shaped.layout;
}

int TextLabel::lines_height(int width) const {
    Lines& shaped = lines();
    if (width >= shaped.natural.width()) {
        return shaped.natural.height();
    }
    // The last narrower width keeps its height apart from the layout's state, so repeating the
    // question costs nothing even if the layout has been broken at another width since.
    if (width != shaped.asked_width) {
        shaped.asked_height = extent(broken_at(width)).height();
        shaped.asked_width = width;
    }
    return shaped.asked_height;
}

// Asks for the whole text without wrapping; a narrower box is handled through heightForWidth.
QSize TextLabel::sizeHint() const {
    const QMargins box = frame();
    return lines().natural + QSize(box.left() + box.right(), box.top() + box.bottom());
}

QSize TextLabel::minimumSizeHint() const {
    const QMargins box = frame();
    // The smallest useful label is one line high and as wide as an ellipsis, matching paintEvent,
    // which keeps the first line at any height and elides what does not fit.
    return QSize(fontMetrics().horizontalAdvance(ellipsis), fontMetrics().height()) +
           QSize(box.left() + box.right(), box.top() + box.bottom());
}

int TextLabel::heightForWidth(int width) const {
    const QMargins box = frame();
    // The frame narrows the lines and then adds to their height: with 4 on every side, a width of
    // 100 breaks the text at 92 and adds 8 to the result. A frame wider than the label leaves a
    // width of 0.
    return lines_height(std::max(width - box.left() - box.right(), 0)) + box.top() + box.bottom();
}

// Makes the same comparison as paintEvent, so the tooltip gains the full text exactly when lines
// are left out of the painting.
bool TextLabel::cut_short() const {
    const QRect box = text_box();
    const QTextLayout& layout = broken_at(box.width());
    return fitting_lines(layout, box.height()) < layout.lineCount();
}

QString TextLabel::shown_tooltip() const {
    if (!cut_short()) {
        return toolTip();
    }
    // A label that is cut shows its full text first, with its own tooltip, if any, on the line
    // below.
    return toolTip().isEmpty() ? text() : text() + u'\n' + toolTip();
}

bool TextLabel::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QLabel::event(event);
    }
    const QString tooltip = shown_tooltip();
    if (tooltip.isEmpty()) {
        QToolTip::hideText();
        // Qt offers an ignored tooltip event to the parent widget next, so a tooltip set further
        // up can still appear.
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
    const QTextLayout& layout = broken_at(box.width());
    const int shown = fitting_lines(layout, box.height());
    if (shown == 0) {
        return;
    }
    const QTextLine last = layout.lineAt(shown - 1);
    // Only the lines that will be shown count towards vertical centring: two lines using 28 in a
    // box of 50 start 11 below its top. Without AlignVCenter they start at the top.
    const int used = static_cast<int>(std::ceil(last.y() + last.height()));
    const int top =
        box.top() + ((alignment() & Qt::AlignVCenter) ? std::max(box.height() - used, 0) / 2 : 0);
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const bool cut = shown < layout.lineCount();
    // When the text is cut, the last visible line is left to the elided drawing below; drawing it
    // here as well would put two texts on top of each other.
    for (int index = 0; index < shown - (cut ? 1 : 0); ++index) {
        const QTextLine line = layout.lineAt(index);
        // The draw call adds the line's own position to the point given, so every line gets the
        // same top.
        line.draw(&painter, QPointF(box.left() + aligned_start(alignment(), box.width(),
                                                               line.naturalTextWidth()),
                                    top));
    }
    if (cut) {
        // The last visible line takes all the text from its start onwards, hidden lines included,
        // with line breaks turned into spaces. Eliding only the line itself would find that it
        // fits and show no sign of the rest.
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

// Invalid colours have a meaning here: an invalid text colour falls back to the palette's, and an
// invalid background leaves the button unfilled. The padding is part of the size hint, so the
// layout has to be told as well.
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
    // The padding applies on both sides of each axis: a text of 40 by 16 with padding 10 asks for
    // 60 by 36.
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
    // The bounds keep the switch visible and of a usable size: 0.1 gives 5 by 3 pixels, 10 gives
    // 510 by 310. The fixed size must be set again, because layouts follow it and not the hint.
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
    // Half a pixel on each side keeps the smoothed edge of the track inside the widget.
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
    // At scale 1 the track is 50 by 30 and the knob 26 across. It starts at x 2.5 when off and at
    // 22.5 when on, leaving the same gap of 2 at either end.
    const double knob = track.height() - 2 * inset;
    const double x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    // The knob's shadow lies one scaled unit lower and is drawn first, so that only its lower rim
    // shows.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(x, track.top() + inset + scale_, knob, knob));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
}

ImageBox::ImageBox(QWidget* parent) : QWidget(parent) {}

void ImageBox::set_picture(const QImage& picture) {
    picture_ = picture;
    // The cached rendering is checked against the widget's size alone, so each setter that changes
    // the picture, the fit or the tint has to drop it. Only the picture also affects the size
    // hint.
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
    // A resize needs no handler: the size no longer matches and the picture is drawn afresh on the
    // next paint.
    if (!cached_.isNull() && cached_.size() == size()) {
        return cached_;
    }
    QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QSize drawn = picture_.size();
    if (fit_ == ImageFit::contain) {
        // A picture of 200 by 100 in a box of 100 by 100 becomes 100 by 50 and sits 25 from the
        // top. With any other fit it keeps its own size, centred, and the canvas crops what sticks
        // out.
        drawn = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    }
    const QRect target(QPoint((width() - drawn.width()) / 2, (height() - drawn.height()) / 2),
                       drawn);
    {
        // The enclosing block ends this painter before the canvas is turned into a pixmap.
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
    // Besides having nothing to show, an empty size would give rendered() a canvas that cannot be
    // painted on.
    if (picture_.isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, rendered());
}

BarWidget::BarWidget(QWidget* parent) : QWidget(parent) {
    // A hundred phases of 30 ms make one pass last about three seconds. The timer is only prepared
    // here; run_animation decides when it runs.
    animation_.setInterval(30);
    QObject::connect(&animation_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % 100;
        update();
    });
}

void BarWidget::set_value(std::optional<double> value) {
    // No value means an indeterminate bar. Others are held to the range 0 to 1, so the filled part
    // cannot exceed the track.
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
    // The widget already counts as visible at this point, so an indeterminate bar that was given
    // its state while hidden starts moving now.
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
    // A widget lower than the wanted bar shrinks the bar; a taller one centres it.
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
    // The segment enters from outside the left edge and leaves past the right. With a width of 300
    // and a segment of 100, phase 0 starts at -100, phase 50 at 100 and phase 99 at 296; the
    // intersection trims what lies outside.
    const int start = (line.width() + segment) * phase_ / 100 - segment;
    painter.fillRect(QRect(start, line.y(), segment, height).intersected(line), bar);
}

BoxWidget::BoxWidget(QWidget* parent) : QWidget(parent) {}

// The content has to be a child of this box already, since it is placed in the box's coordinates
// and not reparented. Passing the same widget again is useful: its size or visibility may have
// changed, so the box is measured and placed anew.
void BoxWidget::set_content(QWidget* content) {
    if (content_ != content) {
        content_ = content;
    }
    updateGeometry();
    place();
}

// Without an alignment the content fills the area inside the margin; with one it keeps its own
// size unless its policy asks to expand.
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
        // update_input_mask does nothing for a box that is no layer, so both of its effects must
        // be undone here. Otherwise the box would stay clipped or deaf to the mouse.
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
    // Hidden content takes no room, but the margin still does.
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
    // The content is asked at the width content_rect will give it. With margins of 10 all round
    // and a box 200 wide, unaligned content is asked for 180, and a reply of 50 makes the box 70
    // high.
    const int inner = content_width(std::max(width - margin_.left() - margin_.right(), 0));
    const int height = std::clamp(content_->heightForWidth(inner), content_->minimumHeight(),
                                  content_->maximumHeight());
    return height + margin_.top() + margin_.bottom();
}

bool BoxWidget::event(QEvent* event) {
    switch (event->type()) {
        // The box has no QLayout, so a change of the content's size arrives as this request. It is
        // passed on to the box's own parent before the content is placed again.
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

// Callers make sure that there is content. An aligned widget gets its hinted width, or all that is
// available if it expands.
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
    // The content's own minimum wins over the space: a hint of 140 in 100 available gives 100, but
    // 120 if the minimum width is 120, and the content then overflows.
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
        // QRect::right() is the last pixel inside, hence the added one: content 30 wide in an area
        // from 0 to 99 starts at 70.
        return {area.right() + 1 - width, area.top(), width, height};
    }
    // Every alignment other than top_right is centred.
    return {area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2,
            width, height};
}

void BoxWidget::place() {
    if (content_ && !content_->isHidden()) {
        content_->setGeometry(content_rect(rect().marginsRemoved(margin_)));
    }
    // A layer holding this box takes input where this box's content now is.
    for (auto* box = this; box; box = dynamic_cast<BoxWidget*>(box->parentWidget())) {
        // An enclosing box works out its region from the boxes inside it, so a move in here
        // changes theirs too. The walk ends at the first parent that is not a BoxWidget.
        box->update_input_mask();
    }
}

// A background takes input over the whole box, margin included. Without one only the content does,
// and a nested box is asked in turn, so that transparent padding at any depth is left out. The
// result is in this box's coordinates and clipped to it.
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
    // There are three outcomes: a background means no mask and input everywhere, no content means
    // the box is transparent to the mouse, and content alone means a mask of its region. A mask
    // clips painting as well, so it has to follow the content whenever that moves.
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
    // Null empties the card. The previous content only leaves the layout; it is neither deleted
    // nor hidden here.
    refill(*layout(), content ? std::vector<QWidget*>{content} : std::vector<QWidget*>{});
}

namespace {

// The card's two shadows and its panel over `area`.
void draw_card(QPainter& painter, const QRectF& area, const QColor& panel_color) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The inset leaves room for both shadows: the wider one reaches 1 pixel beyond the panel at
    // the top and sides and 3 below, which stays within `area`.
    const QRectF panel = area.adjusted(2, 2, -2, -4);
    constexpr double radius = 12;
    painter.setBrush(QColor(0, 0, 0, 24));
    painter.drawRoundedRect(panel.translated(0, 2), radius, radius);
    painter.setBrush(QColor(0, 0, 0, 12));
    painter.drawRoundedRect(panel.adjusted(-1, -1, 1, 3), radius, radius);
    painter.setBrush(panel_color);
    painter.drawRoundedRect(panel, radius, radius);
}

// The corners and edges of a card reach this far in; inside them every row and every
// column repeats, and the middle is the panel's own colour.
constexpr QMargins card_corners(16, 18, 16, 18);
// How much of the repeating middle the patch holds, so that an edge takes few copies.
constexpr int card_patch_middle = 64;

// A card holding its corners and some middle, drawn once per colour and pixel ratio.
QPixmap card_patch(const QColor& panel_color, qreal ratio) {
    // Everything that changes the drawing has to be in the key. Cards of the same colour on
    // screens of different pixel ratios get patches of their own.
    const QString key = QStringLiteral("velmora-card-%1-%2").arg(panel_color.rgba()).arg(ratio);
    QPixmap patch;
    if (QPixmapCache::find(key, &patch)) {
        return patch;
    }
    // The patch measures 96 by 100 logical pixels, so at a ratio of 2 the pixmap holds 192 by 200.
    const QSize size(card_corners.left() + card_patch_middle + card_corners.right(),
                     card_corners.top() + card_patch_middle + card_corners.bottom());
    patch = QPixmap(size * ratio);
    patch.setDevicePixelRatio(ratio);
    patch.fill(Qt::transparent);
    {
        QPainter painter(&patch);
        draw_card(painter, QRectF(QPointF(0, 0), QSizeF(size)), panel_color);
    }
    QPixmapCache::insert(key, patch);
    return patch;
}

// Fills `target` with copies of the part `source` of the patch, laid side by side unscaled.
void tile(QPainter& painter, const QRect& target, const QPixmap& patch, const QRect& source) {
    const qreal ratio = patch.devicePixelRatio();
    for (int y = target.top(); y <= target.bottom(); y += source.height()) {
        for (int x = target.left(); x <= target.right(); x += source.width()) {
            // The last copy in each direction is cut to what is left: a target 150 wide takes
            // copies of 64, 64 and 22.
            const QSize part(std::min(source.width(), target.right() + 1 - x),
                             std::min(source.height(), target.bottom() + 1 - y));
            // The target is in logical pixels but the source rectangle in the pixmap's own, so
            // only the latter is multiplied by the ratio.
            painter.drawPixmap(QRectF(QPointF(x, y), QSizeF(part)), patch,
                               QRectF(QPointF(source.topLeft()) * ratio, QSizeF(part) * ratio));
        }
    }
}

}  // namespace

void CardWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QColor panel_color = palette().color(QPalette::Base);
    const QMargins edge = card_corners;
    // Up to 32 wide or 36 high the corners would meet or overlap, so such a card is drawn directly
    // without the patch.
    if (width() <= edge.left() + edge.right() || height() <= edge.top() + edge.bottom()) {
        draw_card(painter, QRectF(rect()), panel_color);
        return;
    }
    const QPixmap patch = card_patch(panel_color, devicePixelRatioF());
    // Columns and rows: the left edge, the middle, the right edge, in the card and the patch.
    const int middle = card_patch_middle;
    // The corners keep their size and the middle takes the rest: a card 300 wide has columns at 0,
    // 16 and 284, the middle one 268 wide.
    const std::array<int, 3> xs{0, edge.left(), width() - edge.right()};
    const std::array<int, 3> widths{edge.left(), width() - edge.left() - edge.right(),
                                    edge.right()};
    const std::array<int, 3> ys{0, edge.top(), height() - edge.bottom()};
    const std::array<int, 3> heights{edge.top(), height() - edge.top() - edge.bottom(),
                                     edge.bottom()};
    const std::array<int, 3> patch_xs{0, edge.left(), edge.left() + middle};
    const std::array<int, 3> patch_widths{edge.left(), middle, edge.right()};
    const std::array<int, 3> patch_ys{0, edge.top(), edge.top() + middle};
    const std::array<int, 3> patch_heights{edge.top(), middle, edge.bottom()};
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 3; ++column) {
            const QRect target(xs[column], ys[row], widths[column], heights[row]);
            // The middle has one colour, so a plain fill replaces what would be the largest number
            // of copies.
            if (row == 1 && column == 1) {
                painter.fillRect(target, panel_color);
                continue;
            }
            tile(painter, target, patch,
                 QRect(patch_xs[column], patch_ys[row], patch_widths[column], patch_heights[row]));
        }
    }
}

StackWidget::StackWidget(QWidget* parent) : QWidget(parent) {}

void StackWidget::set_layers(std::vector<QWidget*> layers) {
    // Boxes that are no longer layers get back normal mouse input. This has to happen before the
    // list is replaced, and entries whose widget has been deleted are skipped.
    for (const auto& previous : layers_) {
        if (auto* box = dynamic_cast<BoxWidget*>(previous.data());
            box && std::find(layers.begin(), layers.end(), box) == layers.end()) {
            box->set_layer(false);
        }
    }
    layers_.assign(layers.begin(), layers.end());
    for (QWidget* layer : layers) {
        // Raising them in order puts the last layer on top. The widgets passed in must not be
        // null.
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
            // Width and height are taken separately: layers of 100 by 20 and 40 by 60 ask for 100
            // by 60.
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
        // A maximum below Qt's default limit is taken as the layer's exact size; otherwise it
        // fills the stack from its offset on. In a stack 400 wide, an offset of 50 gives 350, or
        // 120 with that maximum width.
        const QVariant left = layer->property(left_offset_property);
        const int x = left.isValid() ? left.toInt() : 0;
        const int width =
            layer->maximumWidth() < QWIDGETSIZE_MAX ? layer->maximumWidth() : this->width() - x;
        const int height =
            layer->maximumHeight() < QWIDGETSIZE_MAX ? layer->maximumHeight() : this->height();
        // An offset beyond the right edge would make the width negative, so it becomes 0.
        layer->setGeometry(x, 0, std::max(width, 0), height);
    }
}

void empty_layout(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        // A taken item belongs to the caller. Deleting a widget's item leaves the widget alive,
        // but a nested layout is its own item, so deleting that would destroy a layout its holder
        // may add again.
        if (!item->layout()) {
            delete item;
        }
    }
}

void refill(QLayout& layout, const std::vector<QWidget*>& widgets) {
    // Emptying first keeps a widget that appears in both the old and the new list from being held
    // twice, and makes the layout's order that of `widgets`.
    empty_layout(layout);
    for (QWidget* widget : widgets) {
        layout.addWidget(widget);
    }
}

}  // namespace velmora::toolkit::detail
