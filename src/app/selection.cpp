// Keeping the install button in step with the ticked programs.
#include <algorithm>
#include <array>
#include <string>

#include "app/app.hpp"
#include "core/word_form.hpp"
#include "toolkit/colors.hpp"

namespace velmora::app {

QCoro::Task<> Program::on_selection_changed(toolkit::ControlEvent event) {
    selected = event.control_as<toolkit::Checkbox>()->value();
    if (const auto owner = owner_.lock()) {
        co_await owner->update_ui();
    }
}

QCoro::Task<> App::update_ui() {
    static const std::array<std::string, 3> program_forms = {"программу", "программы", "программ"};

    // Counted afresh from the flags, so a repeated event cannot make the number drift.
    const auto selected_programs_count =
        std::count_if(programs.begin(), programs.end(),
                      [](const std::shared_ptr<Program>& program) { return program->selected; });
    // For example, 21 takes "программу", 3 takes "программы", and both 12 and 0 take "программ".
    const auto& install_word_form = core::word_form(selected_programs_count, program_forms);
    install_button->text =
        "Установить " + std::to_string(selected_programs_count) + " " + install_word_form;
    install_button->disabled = selected_programs_count == 0;
    // Reads back the state set just above, so the order of these two statements matters.
    install_button->style()->bgcolor =
        install_button->disabled() ? toolkit::colors::grey : theme.button_primary;
    co_await page->update();
}

}  // namespace velmora::app
