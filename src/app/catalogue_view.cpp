// Loading the catalogue from the backend and turning it into one tab of cards per category.
#include <string>
#include <unordered_map>
#include <utility>

#include "app/app.hpp"
#include "app/settings.hpp"
#include "platform/http_client.hpp"
#include "platform/logger.hpp"
#include "toolkit/colors.hpp"

namespace velmora::app {

namespace {

using namespace toolkit;
using platform::logger;

// A change of the checkbox after its program has gone does nothing.
QCoro::Task<> selection_changed(std::weak_ptr<Program> program, ControlEvent event) {
    if (const auto changed = program.lock()) {
        co_await changed->on_selection_changed(std::move(event));
    }
}

// A list of controls made without touching their counts: a card's build is mostly such
// bookkeeping, 100,000 times over.
template <class... Controls>
std::vector<ControlPtr> list_of(Controls&&... controls) {
    std::vector<ControlPtr> list;
    list.reserve(sizeof...(controls));
    (list.push_back(std::forward<Controls>(controls)), ...);
    return list;
}

// The catalogue's text is decoded a piece at a time, as it arrives.
constexpr qint64 catalogue_read_bytes = 1 << 16;

std::shared_ptr<Checkbox> make_checkbox(Program& program) {
    auto checkbox = std::make_shared<Checkbox>();
    checkbox->value = program.selected;
    checkbox->scale = 1.25;
    checkbox->on_change = [weak = program.weak_from_this()](ControlEvent event) {
        return selection_changed(weak, std::move(event));
    };
    return checkbox;
}

// The badge says whether the installer runs without the user; same picture, other tint.
std::shared_ptr<Container> make_badge(const Program& program, const SharedText& badge_src) {
    const bool silent = program.has_silent_installation();
    auto badge_image = std::make_shared<Image>();
    badge_image->src = badge_src;
    badge_image->width = 32.0;
    badge_image->height = 32.0;
    // Every card's badge shares one of the two tooltips.
    static const SharedText silent_tooltip{std::string(SILENT_INSTALLATION_TOOLTIP)};
    static const SharedText manual_tooltip{std::string(MANUAL_INSTALLATION_TOOLTIP)};
    badge_image->tooltip = silent ? silent_tooltip : manual_tooltip;
    badge_image->color = silent ? colors::green_accent : colors::grey;

    auto badge_row = std::make_shared<Row>();
    badge_row->controls = list_of(std::move(badge_image));

    auto silent_installation = std::make_shared<Container>();
    silent_installation->content = std::move(badge_row);
    return silent_installation;
}

struct ProgramCard {
    std::shared_ptr<Card> card;
    std::shared_ptr<Checkbox> checkbox;
};

// Equal texts of a catalogue made into one shared text: versions repeat across programs.
class EqualTexts {
  public:
    const SharedText& shared(std::string text) {
        auto [found, added] = texts_.try_emplace(std::move(text));
        if (added) {
            found->second = SharedText(found->first);
        }
        return found->second;
    }

  private:
    std::unordered_map<std::string, SharedText> texts_;
};

ProgramCard make_card(Program& program, const Color& name_color, const SharedText& badge_src,
                      const SharedText& version_tooltip) {
    auto icon = std::make_shared<Image>();
    icon->src = program.icon_url;
    icon->width = 48.0;
    icon->height = 48.0;
    icon->fit = ImageFit::contain;

    auto name = std::make_shared<Text>();
    name->value = program.name;
    name->tooltip = version_tooltip;
    name->color = name_color;

    auto version = std::make_shared<Text>();
    version->value = program.version;
    version->tooltip = version_tooltip;
    version->size = 13.0;

    auto spacer = std::make_shared<Container>();
    spacer->expand = true;

    auto title = std::make_shared<Row>();
    title->controls = list_of(std::move(name), std::move(version), std::move(spacer),
                              make_badge(program, badge_src));
    title->spacing = 5;

    auto description = std::make_shared<Text>();
    static const SharedText no_description{"Нет описания"};
    description->value = program.description.empty() ? no_description : program.description;
    auto desciption = std::make_shared<Container>();
    desciption->content = std::move(description);
    desciption->margin = Margin{.left = 10};

    auto tile = std::make_shared<ListTile>();
    tile->leading = std::move(icon);
    tile->title = std::move(title);
    tile->subtitle = std::move(desciption);
    auto checkbox = make_checkbox(program);
    tile->trailing = checkbox;

    auto card = std::make_shared<Card>();
    card->content = std::move(tile);
    return {card, checkbox};
}

std::shared_ptr<Tab> make_tab(const std::string& category, ControlPtr programs_container) {
    auto body = std::make_shared<Container>();
    body->content = std::move(programs_container);
    body->alignment = Alignment::center;

    auto tab = std::make_shared<Tab>();
    tab->text = category;
    tab->content = body;
    return tab;
}

}  // namespace

QCoro::Task<> App::fill_content() {
    const auto keep = shared_from_this();
    auto catalogue = co_await fetch_catalogue();
    if (!catalogue) {
        co_return;
    }
    // Each stage frees the one before: a large catalogue is held once.
    const auto programs_dict = co_await make_programs(std::move(*catalogue));
    co_await build_view(programs_dict);
}

QCoro::Task<std::optional<core::Catalogue>> App::fetch_catalogue() {
    platform::HttpSession session(services_.http_inactivity_timeout);
    try {
        auto response = co_await session.get(services_.base_api_url);
        if (response.status() != 200) {
            logger().error("Failed to fetch programs data: {}", response.status());
            show_load_error(SERVER_ERROR);
            co_return std::nullopt;
        }
        core::CatalogueDecoder decoder;
        for (;;) {
            const QByteArray piece = co_await response.read(catalogue_read_bytes);
            if (piece.isEmpty()) {
                break;
            }
            decoder.feed(
                std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())));
            if (slices_.due()) {
                co_await slices_.pause(page);
            }
        }
        // Putting the records together takes a while of its own: it gets a fresh slice.
        co_await slices_.pause(page);
        auto catalogue = decoder.finish();
        for (const auto& warning : catalogue.warnings) {
            logger().warn("{}", warning);
        }
        co_return std::move(catalogue);
    } catch (const platform::ConnectionError&) {
        logger().error("No internet connection");
        show_load_error(NO_INTERNET_ERROR);
    } catch (const core::CatalogueSyntaxError& error) {
        logger().error("Malformed programs data: {}", error.what());
        show_load_error(SERVER_ERROR);
    } catch (const core::CatalogueFormatError& error) {
        logger().error("Malformed programs data: {}", error.what());
        show_load_error(SERVER_ERROR);
    }
    co_return std::nullopt;
}

QCoro::Task<App::ProgramsDict> App::make_programs(core::Catalogue catalogue) {
    ProgramsDict programs_dict;
    programs_dict.reserve(catalogue.categories.size());
    EqualTexts versions;
    for (auto& category : catalogue.categories) {
        auto& category_programs =
            programs_dict.emplace_back(category.name, std::vector<std::shared_ptr<Program>>{})
                .second;
        category_programs.reserve(category.records.size());
        const SharedText category_name{category.name};
        for (auto& record : category.records) {
            auto program = std::make_shared<Program>(
                *this, std::move(record.name), std::move(record.description),
                versions.shared(std::move(record.version)), category_name,
                std::move(record.icon_url), std::move(record.install_args),
                std::move(record.download_link));
            category_programs.push_back(program);
            programs.push_back(std::move(program));
            if (slices_.due()) {
                co_await slices_.pause(page);
            }
        }
    }
    co_return std::move(programs_dict);
}

QCoro::Task<> App::build_view(const ProgramsDict& programs_dict) {
    std::vector<std::shared_ptr<Tab>> tabs;
    tabs.reserve(programs_dict.size());
    const SharedText badge_src{services_.silent_installation_icon_url};
    // Every card of a version shares one tooltip with the other cards of that version.
    EqualTexts version_tooltips;
    for (const auto& [category, category_programs] : programs_dict) {
        auto programs_container = std::make_shared<ListView>();
        programs_container->width = 700.0;
        programs_container->spacing = 10;
        programs_container->padding = 10;
        auto& cards = programs_container->controls.edit();
        cards.reserve(category_programs.size());
        for (const auto& program : category_programs) {
            auto built = make_card(*program, theme.primary, badge_src,
                                   version_tooltips.shared("Версия " + program->version.str()));
            program->card = std::move(built.card);
            program->checkbox = std::move(built.checkbox);
            cards.push_back(program->card);
            if (slices_.due()) {
                co_await slices_.pause(page);
            }
        }
        tabs.push_back(make_tab(category, programs_container));
    }
    tabs_container->tabs = std::move(tabs);
}

void App::show_load_error(std::string_view text) {
    error_message->visible = true;
    error_overlay.text->value = std::string(text);
    install_button->visible = false;
}

}  // namespace velmora::app
