// The toolkit's Python face: every control type with its named properties, the page, the
// control event, the awaitable and the runner. Controls are shared with the C++ tree, so a
// control read back from a container, card, row or tile is the Python object put there.
#include "toolkit_facility.hpp"

#include <pybind11/stl.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "bind_type.hpp"
#include "python_tasks.hpp"
#include "toolkit/app_runner.hpp"
#include "toolkit/colors.hpp"
#include "toolkit/controls.hpp"

namespace velmora::modules {

namespace {

using namespace pybind11::literals;
namespace tk = toolkit;

// Raised and lowered by run_app and read by require_running_window. It is a count and not a flag,
// so the end of one run does not hide another that is still in progress.
int running_windows = 0;

// Throws RuntimeError in the calling Python code when no run_app is in progress; `what` names the
// refused operation in the message.
void require_running_window(const char* what) {
    if (running_windows == 0) {
        throw std::runtime_error(std::string(what) +
                                 ": no window is open; refreshes run inside toolkit.run_app");
    }
}

template <class Class, class Owner, class V>
void property(Class& cls, const char* name, tk::Property<V> Owner::*member) {
    using T = typename Class::type;
    // The getter hands out V by value and the setter assigns a whole new V through the
    // tk::Property. Where V is a plain value or a standard container, Python therefore holds a
    // copy: changing that copy in place does not reach the control, and it has to be assigned
    // back. The member may belong to a base of T, hence the separate Owner.
    cls.def_property(
        name, [member](const T& object) -> V { return (object.*member)(); },
        [member](T& object, V value) { object.*member = std::move(value); });
}

// Python sees a shared text as a plain str.
template <class Class, class Owner>
void property(Class& cls, const char* name, tk::Property<tk::SharedText> Owner::*member) {
    using T = typename Class::type;
    // Overload resolution prefers this more specialised template for SharedText members, so
    // callers use the same property() for both kinds. Text goes out through str() and comes in as
    // a std::string.
    cls.def_property(
        name, [member](const T& object) { return (object.*member)().str(); },
        [member](T& object, std::string value) { object.*member = std::move(value); });
}

template <class Class, class Owner>
void handler_property(Class& cls, const char* name, tk::EventHandler Owner::*member) {
    using T = typename Class::type;
    // Assigning None clears the handler, and a value that is not callable raises TypeError at the
    // assignment. Both rules come from python_handler, while handler_object turns an empty handler
    // back into None.
    cls.def_property(
        name, [member](const T& control) { return handler_object(control.*member); },
        [member](T& control, py::object handler) {
            control.*member = python_handler(std::move(handler));
        });
}

// Applies keyword arguments in the order written. A name counts only if the class attribute found
// for it is a property, inherited ones included: Text(width=10) is accepted through Control, while
// Text(update=1) finds a method and raises TypeError. An error part way leaves the earlier
// keywords already set on self.
void set_properties(py::handle type, py::handle self, const py::kwargs& properties) {
    for (const auto& [name, value] : properties) {
        // Looked up on the type, since on the instance the property would be run and give its
        // value. The None default turns an unknown name into the TypeError below in place of an
        // AttributeError.
        const py::object found = py::getattr(type, name, py::none());
        if (!PyObject_TypeCheck(found.ptr(), &PyProperty_Type)) {
            throw py::type_error(type.attr("__name__").cast<std::string>() +
                                 "() got an unexpected keyword argument " +
                                 py::repr(name).cast<std::string>());
        }
        // An ordinary attribute write, so conversion and checks are the same as for a later
        // assignment from Python.
        py::setattr(self, name, value);
    }
}

// Made with keyword properties only, each set as by a later write; the rest keep their
// defaults.
template <class Class>
void keyword_init(Class& cls) {
    using T = typename Class::type;
    // The class's holder must be std::shared_ptr<T>, because that is what this factory returns.
    cls.def(py::init([] { return std::make_shared<T>(); }));
    // Fetched before it is replaced below; the wrapper needs it to build the C++ object.
    const py::object made = cls.attr("__init__");
    const py::handle type = cls;
    // Assigned and not added with def, which would leave the argument-free constructor as one
    // overload beside it. `type` is a borrowed handle, which avoids a reference cycle: the class
    // itself holds this function.
    cls.attr("__init__") = py::cpp_function(
        [made, type](py::object self, const py::kwargs& properties) {
            // Has to come first: until it has run, self holds no C++ object for the property
            // setters to write to.
            made(self);
            set_properties(type, self, properties);
        },
        py::name("__init__"), py::is_method(cls));
}

template <class T, class Base = tk::Control>
py::class_<T, Base, std::shared_ptr<T>> control_class(py::module_& scope, const char* name) {
    // pybind11 refuses a class whose base is not registered yet, so define_control has to run
    // before any call of this. The shared_ptr holder matches the one Control is registered with
    // and the one keyword_init fills.
    return {scope, name};
}

// Registers the plain value types that control properties take, ahead of the controls, so that
// pybind11 knows them by their Python names when it writes the signatures of those properties.
void define_values(py::module_& scope) {
    py::enum_<tk::Alignment>(scope, "Alignment")
        .value("center", tk::Alignment::center)
        .value("top_right", tk::Alignment::top_right);
    py::enum_<tk::TextAlign>(scope, "TextAlign")
        .value("left", tk::TextAlign::left)
        .value("center", tk::TextAlign::center)
        .value("right", tk::TextAlign::right);
    py::enum_<tk::ImageFit>(scope, "ImageFit")
        .value("none", tk::ImageFit::none)
        .value("contain", tk::ImageFit::contain);
    // Arguments left out are zero: Margin(top=5) has 5 at the top and 0 on the other three sides.
    py::class_<tk::Margin>(scope, "Margin")
        .def(py::init([](double left, double top, double right, double bottom) {
                 return tk::Margin{left, top, right, bottom};
             }),
             "left"_a = 0, "top"_a = 0, "right"_a = 0, "bottom"_a = 0)
        .def_readwrite("left", &tk::Margin::left)
        .def_readwrite("top", &tk::Margin::top)
        .def_readwrite("right", &tk::Margin::right)
        .def_readwrite("bottom", &tk::Margin::bottom);
    py::class_<tk::RoundedRectangle>(scope, "RoundedRectangle")
        .def(py::init([](double radius) { return tk::RoundedRectangle{radius}; }), "radius"_a = 0)
        .def_readwrite("radius", &tk::RoundedRectangle::radius);

    // The colours are stored as plain str, the form the text properties accept. The submodule is
    // made with the control types, so the first read of toolkit.colors binds all of them.
    auto colors = scope.def_submodule("colors", "The named colours");
    colors.attr("white") = tk::colors::white.str();
    colors.attr("grey") = tk::colors::grey.str();
    colors.attr("black") = tk::colors::black.str();
    colors.attr("red_accent") = tk::colors::red_accent.str();
    colors.attr("green_accent") = tk::colors::green_accent.str();
}

// Each block registers a class, adds its properties and then gives it the keyword constructor. A
// property missing here cannot be passed to the constructor either, because set_properties looks
// the names up on the class.
void define_leaf_controls(py::module_& scope) {
    auto text = control_class<tk::Text>(scope, "Text");
    property(text, "value", &tk::Text::value);
    property(text, "size", &tk::Text::size);
    property(text, "color", &tk::Text::color);
    property(text, "text_align", &tk::Text::text_align);
    property(text, "tooltip", &tk::Text::tooltip);
    keyword_init(text);

    auto image = control_class<tk::Image>(scope, "Image");
    property(image, "src", &tk::Image::src);
    property(image, "fit", &tk::Image::fit);
    property(image, "tooltip", &tk::Image::tooltip);
    property(image, "color", &tk::Image::color);
    keyword_init(image);

    auto bar = control_class<tk::ProgressBar>(scope, "ProgressBar");
    property(bar, "value", &tk::ProgressBar::value);
    property(bar, "bar_height", &tk::ProgressBar::bar_height);
    property(bar, "color", &tk::ProgressBar::color);
    keyword_init(bar);

    // A style is not a control, so it is registered without the Control base and lacks the
    // inherited properties: ButtonStyle(visible=True) raises TypeError. It still needs a
    // shared_ptr holder for keyword_init.
    py::class_<tk::ButtonStyle, std::shared_ptr<tk::ButtonStyle>> style(scope, "ButtonStyle");
    property(style, "color", &tk::ButtonStyle::color);
    property(style, "bgcolor", &tk::ButtonStyle::bgcolor);
    property(style, "padding", &tk::ButtonStyle::padding);
    property(style, "shape", &tk::ButtonStyle::shape);
    keyword_init(style);

    auto button = control_class<tk::TextButton>(scope, "TextButton");
    property(button, "text", &tk::TextButton::text);
    property(button, "style", &tk::TextButton::style);
    property(button, "disabled", &tk::TextButton::disabled);
    // Handlers go through handler_property and not property, so that Python callables are wrapped
    // on the way in and unwrapped on the way out.
    handler_property(button, "on_click", &tk::TextButton::on_click);
    keyword_init(button);

    auto checkbox = control_class<tk::Checkbox>(scope, "Checkbox");
    property(checkbox, "value", &tk::Checkbox::value);
    property(checkbox, "scale", &tk::Checkbox::scale);
    handler_property(checkbox, "on_change", &tk::Checkbox::on_change);
    keyword_init(checkbox);
}

// These follow the same pattern as the leaf controls. An object is first made with its defaults
// and then filled, so Row(spacing=4, wrap=True) gets spacing and wrap as two separate writes.
void define_holding_controls(py::module_& scope) {
    auto container = control_class<tk::Container>(scope, "Container");
    property(container, "content", &tk::Container::content);
    property(container, "alignment", &tk::Container::alignment);
    property(container, "bgcolor", &tk::Container::bgcolor);
    property(container, "opacity", &tk::Container::opacity);
    property(container, "left", &tk::Container::left);
    property(container, "margin", &tk::Container::margin);
    keyword_init(container);

    auto row = control_class<tk::Row>(scope, "Row");
    property(row, "controls", &tk::Row::controls);
    property(row, "spacing", &tk::Row::spacing);
    property(row, "wrap", &tk::Row::wrap);
    keyword_init(row);

    auto list = control_class<tk::ListView>(scope, "ListView");
    property(list, "controls", &tk::ListView::controls);
    property(list, "spacing", &tk::ListView::spacing);
    property(list, "padding", &tk::ListView::padding);
    keyword_init(list);

    auto card = control_class<tk::Card>(scope, "Card");
    property(card, "content", &tk::Card::content);
    keyword_init(card);

    auto tile = control_class<tk::ListTile>(scope, "ListTile");
    property(tile, "leading", &tk::ListTile::leading);
    property(tile, "title", &tk::ListTile::title);
    property(tile, "subtitle", &tk::ListTile::subtitle);
    property(tile, "trailing", &tk::ListTile::trailing);
    keyword_init(tile);

    auto stack = control_class<tk::Stack>(scope, "Stack");
    property(stack, "controls", &tk::Stack::controls);
    keyword_init(stack);

    // A tab is registered as a control too, so it also accepts the shared properties such as
    // visible. It comes before TabStrip, whose tabs property refers to it.
    auto tab = control_class<tk::Tab>(scope, "Tab");
    property(tab, "text", &tk::Tab::text);
    property(tab, "content", &tk::Tab::content);
    keyword_init(tab);

    auto strip = control_class<tk::TabStrip>(scope, "TabStrip");
    property(strip, "tabs", &tk::TabStrip::tabs);
    property(strip, "selected_index", &tk::TabStrip::selected_index);
    property(strip, "animation_duration", &tk::TabStrip::animation_duration);
    property(strip, "scrollable", &tk::TabStrip::scrollable);
    property(strip, "label_color", &tk::TabStrip::label_color);
    property(strip, "indicator_color", &tk::TabStrip::indicator_color);
    keyword_init(strip);
}

// Registers the base of the control classes, whose properties they inherit. It has no constructor,
// so Python cannot make a bare Control. It is bound at start-up, unlike the derived classes, which
// need it registered first.
void define_control(py::module_& scope) {
    py::class_<tk::Control, std::shared_ptr<tk::Control>> control(scope, "Control");
    property(control, "visible", &tk::Control::visible);
    property(control, "expand", &tk::Control::expand);
    property(control, "width", &tk::Control::width);
    property(control, "height", &tk::Control::height);
    control.def("update", [](py::object self) {
        // Checked before update() is called, because that call already starts the task. The error
        // therefore comes from the call itself, not from awaiting its result.
        require_running_window("Control.update");
        // self is passed as the owner, so the control stays alive until the update ends even if
        // Python drops it.
        return Awaitable(self.cast<tk::Control&>().update(), "Control.update", self);
    });
}

void define_control_event(py::module_& scope) {
    py::class_<tk::ControlEvent>(scope, "ControlEvent")
        .def(py::init([](tk::ControlPtr raised_by) {
                 // pybind11 turns None into a null pointer for a shared_ptr argument, so
                 // ControlEvent(None) arrives here and is refused.
                 if (!raised_by) {
                     throw py::type_error("ControlEvent needs the control that raised it");
                 }
                 return tk::ControlEvent{std::move(raised_by)};
             }),
             "control"_a)
        .def_property_readonly("control",
                               [](const tk::ControlEvent& event) {
                                   // pybind11 gives an object its real class only if that class is
                                   // registered; otherwise Python would see a bare Control
                                   // without, say, the value of a Checkbox. The types are
                                   // therefore bound before the returned pointer is converted.
                                   require_control_types();
                                   return event.control;
                               })
        // A checkbox's new state; None for other controls.
        .def_property_readonly("value", [](const tk::ControlEvent& event) -> py::object {
            // The state is read from the checkbox at each access and is not stored in the event,
            // so a handler that reads it again after an await may see a newer value.
            if (const auto checkbox = std::dynamic_pointer_cast<tk::Checkbox>(event.control)) {
                return py::bool_(checkbox->value());
            }
            return py::none();
        });
}

template <class V>
void page_property(py::class_<PageHandle, std::shared_ptr<PageHandle>>& cls, const char* name,
                   tk::Property<V> tk::Page::*member) {
    // Both directions go through PageHandle::get, so reading or writing a page property after the
    // window has gone raises RuntimeError and does not touch a dead page.
    cls.def_property(
        name, [member](const PageHandle& page) -> V { return (page.get().*member)(); },
        [member](const PageHandle& page, V value) { page.get().*member = std::move(value); });
}

// Python gets a PageHandle under the name Page, since its references may outlive the window. The
// class has no constructor; run_app makes the handle.
void define_page(py::module_& scope) {
    py::class_<PageHandle, std::shared_ptr<PageHandle>> page(scope, "Page");
    page_property(page, "title", &tk::Page::title);
    page_property(page, "window_width", &tk::Page::window_width);
    page_property(page, "window_height", &tk::Page::window_height);
    page_property(page, "window_resizable", &tk::Page::window_resizable);
    page_property(page, "window_maximizable", &tk::Page::window_maximizable);
    page.def_property_readonly("controls",
                               [](const PageHandle& handle) {
                                   // As for ControlEvent.control, the concrete classes must be
                                   // registered before the list is converted.
                                   require_control_types();
                                   return handle.get().controls();
                               })
        .def("window_center",
             [](py::object self) {
                 // get() throws at once if the window is gone, before any task exists, which is
                 // why the page operations do not call require_running_window. The handle is the
                 // owner and lives until the task is done.
                 return Awaitable(self.cast<const PageHandle&>().get().window_center(),
                                  "Page.window_center", self);
             })
        .def(
            "add",
            [](py::object self, tk::ControlPtr control) {
                return Awaitable(self.cast<const PageHandle&>().get().add(std::move(control)),
                                 "Page.add", self);
            },
            "control"_a)
        .def("update", [](py::object self) {
            return Awaitable(self.cast<const PageHandle&>().get().update(), "Page.update", self);
        });
}

// Opens one window, calls target with its page and drives what it returns on the loop;
// returns when the window is gone. Ctrl-C (KeyboardInterrupt) closes it and passes on.
void run_app(py::object target) {
    // Refused before a window is opened or counted. A callable that is not an async function
    // passes here; awaited then judges what it returns.
    if (!PyCallable_Check(target.ptr())) {
        throw py::type_error("run_app: target must be an async function taking the page, not " +
                             py::repr(target).cast<std::string>());
    }
    tk::RunOptions options;
    // Python only notes a Ctrl-C while the Qt loop runs; raising it here closes the window.
    options.poll = [] {
        // An interrupt that surfaced inside a task was noted by call_and_await; it is set again
        // here as the pending error. The test below then finds it and skips the signal check.
        if (take_noted_interrupt()) {
            PyErr_SetNone(PyExc_KeyboardInterrupt);
        }
        // PyErr_CheckSignals runs Python's signal handlers and returns non-zero if one raised.
        // Either way an error is pending at the throw, which error_already_set requires.
        if (PyErr_Occurred() || PyErr_CheckSignals() != 0) {
            throw py::error_already_set();
        }
    };
    std::shared_ptr<PageHandle> handle;
    // Its destructor undoes the run on a normal return and on an exception alike. It is declared
    // after handle, so handle still exists when it runs.
    struct WindowGone {
        std::shared_ptr<PageHandle>& handle;
        ~WindowGone() {
            --running_windows;
            // Null when the run failed before the page callback was reached. Otherwise the handle
            // is closed, as Python code may still hold it after the window has gone.
            if (handle) {
                handle->close();
            }
        }
    } window_gone{handle};
    // Counted up after the guard exists, with nothing between them that can throw, so each
    // increment has its decrement.
    ++running_windows;
    // target stays referenced for the whole run: handlers on its controls may need its owner.
    tk::run_app(
        [&handle, target](tk::Page& page) {
            // The outer handle and the Python object share this one PageHandle, so closing it at
            // the end also reaches references that Python kept. Capturing by reference works
            // because run_app's frame outlives the run.
            handle = std::make_shared<PageHandle>(page);
            return call_and_await(target, py::cast(handle));
        },
        std::move(options));
}

py::module_ toolkit_scope() {
    // Made on the first call; if that throws, the static stays uninitialised and the next call
    // tries again. PyModule_New does not enter the module in sys.modules.
    static PyObject* made = [] {
        auto scope = py::reinterpret_steal<py::module_>(PyModule_New("velmora.toolkit"));
        if (!scope) {
            throw py::error_already_set();
        }
        scope.doc() = "The GUI toolkit: run_app, Page, ControlEvent and the controls";
        // Kept for the process, as pybind11's registry of its types is.
        return scope.release().ptr();
    }();
    // Takes a new reference for the caller, so dropping the returned module_ leaves the process's
    // own reference in place.
    return py::reinterpret_borrow<py::module_>(made);
}

// Names bound on first use: a module attribute the module does not hold yet.
py::object lazy_attribute(const py::str& name) {
    // Python calls a module's __getattr__ after the normal lookup has failed, so names already
    // bound do not come this way. An unknown name binds the controls too before it is refused.
    require_control_types();
    // Read from the dictionary directly: an attribute lookup for a name that is still absent would
    // call this function again without end.
    const py::dict names = toolkit_scope().attr("__dict__");
    if (!names.contains(name)) {
        // It has to be an AttributeError, which hasattr and getattr with a default rely on:
        // hasattr(toolkit, "nope") then gives False.
        throw py::attribute_error("module 'velmora.toolkit' has no attribute " +
                                  py::repr(name).cast<std::string>());
    }
    return names[name];
}

}  // namespace

// Callers should fetch the page anew for each operation and not keep the reference, which is of no
// use once the window is gone.
tk::Page& PageHandle::get() const {
    if (!page_) {
        throw std::runtime_error("the page's window is gone");
    }
    return *page_;
}

void require_control_types() {
    static bool defined = false;
    if (!defined) {
        // Set before the binding starts, because binding looks up names in the scope and an absent
        // one leads through __getattr__ back here. That inner call then returns at once and does
        // not start the binding again.
        defined = true;
        py::module_ scope = toolkit_scope();
        // Value types come first, then the controls whose properties use them.
        define_values(scope);
        define_leaf_controls(scope);
        define_holding_controls(scope);
    }
}

// Returns the toolkit module, filling it on the first call; later calls give the same module.
// Page, Control, ControlEvent and Awaitable are bound here and the concrete controls wait for
// require_control_types.
py::object toolkit_facility() {
    static const bool made = [] {
        py::module_ scope = toolkit_scope();
        scope.def("run_app", &run_app, "target"_a);
        define_page(scope);
        define_control(scope);
        define_control_event(scope);
        define_awaitable(scope);
        // The control types cost start-up time that a run of App.main alone never needs:
        // they are bound when Python first reaches for one.
        scope.def("__dir__", [] {
            // Binds the controls first so that dir() lists their names too; sorting a dictionary
            // gives a sorted list of its keys.
            require_control_types();
            return py::module_::import("builtins").attr("sorted")(toolkit_scope().attr("__dict__"));
        });
        // Last: binding looks names up in the scope, which must not bind the controls.
        scope.def("__getattr__", &lazy_attribute, "name"_a);
        return true;
    }();
    static_cast<void>(made);
    return toolkit_scope();
}

}  // namespace velmora::modules
