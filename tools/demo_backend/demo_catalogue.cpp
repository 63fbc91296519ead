// The demo backend's sample catalogue (a table in code), its PNG icons and installer scripts.
#include "demo_catalogue.hpp"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <span>

namespace velmora::demo {

namespace {

// The views point at string literals, so they stay valid for the whole run. The slug forms the
// record key and both links, so it must be unique across all categories and keep to the lowercase
// letters, digits and hyphens that the server's routes match.
struct DemoProgram {
    std::string_view slug;
    std::string_view name;
    std::string_view version;
    std::string_view install_args;
    std::string_view description;
};

// The span does not own its programs; it lets arrays of different lengths sit in one table and
// relies on their static storage.
struct DemoCategory {
    std::string_view name;
    std::span<const DemoProgram> programs;
};

constexpr std::string_view long_description =
    "Полноценный редактор для текстов и кода.\n"
    "Подсветка синтаксиса для сотни языков, вкладки, поиск и замена по регулярным "
    "выражениям во всех открытых файлах.\n"
    "Макросы, расширения и темы оформления.\n"
    "Работает быстро даже с файлами в сотни мегабайт.";

// The arguments come in several shapes: none, one switch, two switches, a quoted folder name with
// a space in it, and a single blank. An empty description occurs as well.
constexpr std::array utilities{
    DemoProgram{"archiver", "Архиватор Плюс", "3.2.1", "/S",
                "Сжимает и распаковывает архивы всех популярных форматов."},
    DemoProgram{"disk-cleaner", "Disk Cleaner", "1.4.0", "--silent", ""},
    DemoProgram{"text-editor", "Текстовый редактор", "8.6", "", long_description},
    DemoProgram{"snap-shot", "Snap Shot", "2.0.3", "/S /norestart",
                "Screenshots of the whole screen, a window or a region."},
    DemoProgram{"file-manager", "Файловый менеджер", "5.1", "", "Две панели и встроенный FTP."},
    DemoProgram{"password-safe", "Password Safe", "3.61", "--target \"Мои программы\" /S",
                "Keeps passwords in one encrypted file."},
    DemoProgram{"system-monitor", "Системный монитор", "1.0", " ",
                "Процессы, память и диски на одном экране."},
};

constexpr std::array development{
    DemoProgram{"code-studio", "Code Studio", "1.92.0", "--silent",
                "A code editor with a debugger, a terminal and thousands of extensions.\n"
                "Git built in.\nRuns on every desktop system."},
    DemoProgram{"git-tools", "Git Tools", "2.45.1", "/VERYSILENT /NORESTART",
                "Version control from the command line."},
    DemoProgram{"python-runtime", "Python Runtime", "3.11.9", "", "The interpreter and pip."},
    DemoProgram{"db-browser", "DB Browser", "3.12.2", "", ""},
    DemoProgram{"terminal", "Терминал", "0.9", "-q", "Вкладки, профили и прозрачность."},
    DemoProgram{"http-probe", "HTTP Probe", "10.6", "", "Sends requests and shows replies."},
};

constexpr std::array multimedia{
    DemoProgram{"media-player", "Медиаплеер", "3.0.20", "/S", "Играет почти всё."},
    DemoProgram{"audio-editor", "Audio Editor", "3.5.1", "", "Record, cut and mix sound."},
    DemoProgram{"image-viewer", "Просмотр изображений", "4.6", "--silent",
                "Быстрый просмотр фотографий и картинок."},
    DemoProgram{"video-converter", "Video Converter", "1.7.0", "", ""},
    DemoProgram{"podcasts", "Подкасты", "2.1", "/S", "Подписки и загрузка выпусков."},
};

constexpr std::array office{
    DemoProgram{"office-suite", "Офисный пакет", "7.6.4", "",
                "Тексты, таблицы и презентации.\nОткрывает и сохраняет файлы всех "
                "распространённых форматов.\nБесплатно для дома и работы."},
    DemoProgram{"pdf-reader", "PDF Reader", "2024.1", "/sAll", "Read, sign and annotate PDF."},
    DemoProgram{"notes", "Заметки", "1.2.3", "--silent", "Заметки со списками и напоминаниями."},
    DemoProgram{"mail-client", "Mail Client", "115.3", "", "Mail, calendar and contacts."},
};

// The order here decides both the order in the JSON and each program's index. Inserting a program
// shifts the index, and so the icon, of every program after it. The last category has no programs
// and becomes an empty object.
const std::array<DemoCategory, 5> catalogue{{
    {"Утилиты", utilities},
    {"Development", development},
    {"Мультимедиа", multimedia},
    {"Office", office},
    {"Игры", {}},
}};

// Every program in catalogue order, with its place (for a distinct icon colour).
struct Found {
    // Points into the static tables above, so it outlives the search.
    const DemoProgram* program;
    int index;
};

std::optional<Found> find_program(std::string_view slug) {
    // The index runs on across categories instead of restarting: the seven utilities take 0 to 6,
    // so code-studio gets 7.
    int index = 0;
    for (const DemoCategory& category : catalogue) {
        for (const DemoProgram& program : category.programs) {
            if (program.slug == slug) {
                return Found{&program, index};
            }
            ++index;
        }
    }
    return std::nullopt;
}

QByteArray png_of(const QImage& image) {
    QByteArray bytes;
    // The buffer writes into bytes, so the PNG is encoded in memory without a file.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The drawing coordinates below are written out for 64 pixels and do not scale with this constant.
constexpr int icon_size = 64;

// Single-quoted for the shell, quotes inside included.
std::string shell_quoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

std::string catalogue_json(const std::string& base_url) {
    // The ordered variant keeps the table's order; the plain json type would sort the keys.
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const DemoCategory& category : catalogue) {
        // The reference is used only until the next category is added, as growing an ordered
        // object can move its elements. Assigning an object first makes a category without
        // programs come out as {} and not null.
        auto& records = document[std::string(category.name)] = nlohmann::ordered_json::object();
        for (const DemoProgram& program : category.programs) {
            const std::string slug(program.slug);
            records[slug + ".json"] = {
                {"name", program.name},
                {"description", program.description},
                {"version", program.version},
                {"icon_url", base_url + "/icons/" + slug + ".png"},
                {"install_args", program.install_args},
                {"download_link", base_url + "/installers/" + slug + ".sh"},
            };
        }
    }
    return document.dump(2);
}

// The index alone decides the look, so a program gets the same icon on every request. For
// code-studio, index 7, the hue is 959 % 360 = 239, with four dots and a bar 14 pixels high.
std::optional<QByteArray> program_icon(std::string_view slug) {
    const auto found = find_program(slug);
    if (!found) {
        return std::nullopt;
    }
    QImage image(icon_size, icon_size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it is cleared before painting; the area outside
    // the rounded square stays transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The golden angle keeps neighbours' hues far apart.
    painter.setBrush(QColor::fromHsv(found->index * 137 % 360, 170, 220));
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    // A white mark with one to four dots tells neighbours of a similar hue apart.
    painter.setBrush(Qt::white);
    // The dots are centred at x = 14, 26, 38 and 50, so even four of them stay inside the square.
    const int dots = 1 + found->index % 4;
    for (int dot = 0; dot < dots; ++dot) {
        painter.drawEllipse(QPointF(14 + dot * 12, 46), 4, 4);
    }
    // The bar is 8, 14 or 20 pixels high and ends at y = 34 at the lowest, above the dots, which
    // begin at y = 42. Bar and dots together repeat only after 12 programs.
    painter.drawRect(QRectF(14, 14, 36, 8 + (found->index % 3) * 6));
    // Painting has to be finished before the image is encoded.
    painter.end();
    return png_of(image);
}

// White on a transparent ground, so the badge needs a darker surface behind it to be seen.
QByteArray badge_icon() {
    QImage image(icon_size, icon_size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // A lightning bolt: installs by itself.
    const QPolygonF bolt({{38, 2}, {12, 36}, {30, 36}, {24, 62}, {52, 26}, {34, 26}, {38, 2}});
    painter.drawPolygon(bolt);
    painter.end();
    return png_of(image);
}

std::optional<std::string> installer_script(std::string_view slug,
                                            const std::filesystem::path& record_dir,
                                            std::chrono::seconds seconds) {
    // Only slugs from the table get past this point, so the text put into the script's comment
    // line is always one of them.
    if (!find_program(slug)) {
        return std::nullopt;
    }
    // A relative folder would be resolved against the directory the script is run in, so callers
    // should pass an absolute one. The script creates the log file if needed, but not its folder.
    const std::string log = shell_quoted((record_dir / "installs.log").string());
    // The braces send all the printf output to the log through one redirection, and the line is
    // written before the sleep, so it can be read while the installer still runs. Started as
    // /tmp/a.sh with /S, the archiver adds: archiver $0=[/tmp/a.sh] args: [/S]. The quoted "$@"
    // keeps an argument containing spaces in one pair of brackets.
    return "#!/bin/sh\n"
           "# Demo installer of " +
           std::string(slug) +
           ": records how it was started, then pretends to install.\n"
           "{\n"
           "    printf '%s $0=[%s] args:' " +
           shell_quoted(slug) +
           " \"$0\"\n"
           "    for argument in \"$@\"; do printf ' [%s]' \"$argument\"; done\n"
           "    printf '\\n'\n"
           "} >> " +
           log + "\nsleep " + std::to_string(seconds.count()) + "\nexit 0\n";
}

}  // namespace velmora::demo
