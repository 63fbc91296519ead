// The demo backend's content: the sample catalogue, its icons and its installer scripts.
#pragma once

#include <QByteArray>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::demo {

// The catalogue JSON, its links pointing at base_url ("http://127.0.0.1:PORT").
std::string catalogue_json(const std::string& base_url);

// The PNG icon of the program with this slug, or nothing for an unknown slug.
std::optional<QByteArray> program_icon(std::string_view slug);
// The white pictogram of the silent-installation badge.
QByteArray badge_icon();

// The installer script of the program with this slug, or nothing for an unknown slug. It
// appends one line to <record_dir>/installs.log and then sleeps for `seconds`.
std::optional<std::string> installer_script(std::string_view slug,
                                            const std::filesystem::path& record_dir,
                                            std::chrono::seconds seconds);

}  // namespace velmora::demo
