#include "app/program.hpp"

#include "app/app.hpp"

#include <utility>

namespace velmora::app {

Program::Program(App& app, toolkit::SharedText name, toolkit::SharedText description,
                 toolkit::SharedText version, toolkit::SharedText category,
                 toolkit::SharedText icon_url, std::string install_args, std::string download_link)
    : _app(&app),
      name(std::move(name)),
      description(std::move(description)),
      version(std::move(version)),
      category(std::move(category)),
      icon_url(std::move(icon_url)),
      install_args(std::move(install_args)),
      download_link(std::move(download_link)),
      owner_(app.weak_from_this()) {}

}  // namespace velmora::app
