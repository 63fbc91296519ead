/*
 * Defines the interface texts and backend addresses that other code knows only by declaration, one
 * of them a static member of App. The addresses are joined by literal concatenation, so
 * VELMORA_BASE_URL must expand to a string literal; a trailing "/" in it would double the slash
 * before "api". The views point at literals, which live as long as the program.
 */
#include "app/settings.hpp"

#include "app/app.hpp"

#ifndef VELMORA_BASE_URL
#error "VELMORA_BASE_URL must name the catalogue backend"
#endif

namespace velmora::app {

const std::string_view SILENT_INSTALLATION_TOOLTIP =
    "Эта программа может быть установлена без вашего участия.\n"
    "При установке не будет отображаться окно установки, а программа будет установлена "
    "автоматически.";
const std::string_view MANUAL_INSTALLATION_TOOLTIP =
    "Эта программа требует вашего участия для установки.\n"
    "При установке будет отображаться окно установки, где вы сможете выбирать опции и "
    "следить за процессом.";
const std::string_view NO_INTERNET_ERROR =
    "Не возможно загрузить данные установщиков\n"
    "Проверьте подключение к интернету или повторите попытку позже";
const std::string_view SERVER_ERROR =
    "Не возможно подключиться к серверу\n"
    "Повторите попытку позже";
const std::string_view BACKEND_BASE_URL = VELMORA_BASE_URL;
const std::string_view SILENT_INSTALLATION_ICON_URL =
    VELMORA_BASE_URL "/api/v1/installers/resource/icons/auto.png";
const std::string_view App::BASE_API_URL = VELMORA_BASE_URL "/api/v1/installers";

}  // namespace velmora::app
