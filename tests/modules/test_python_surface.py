"""main's Python surface without a window: the toolkit's controls and their properties,
identity of what is read back, member order, the logger, and the errors of operations
that need a window."""

import re

import pytest

# Each control made with keyword properties: (type, properties given, a later write).
CONTROLS = [
    ("Text", {"value": "Привет", "size": 24.0, "color": "#1E88E5", "tooltip": "подсказка"},
     {"value": "Пока"}),
    ("Image", {"src": "http://127.0.0.1/a.png", "tooltip": "t", "color": "grey"},
     {"src": "http://127.0.0.1/b.png"}),
    ("ProgressBar", {"value": None, "bar_height": 5.0, "color": "#000000"}, {"value": 0.5}),
    ("ButtonStyle", {"color": "white", "bgcolor": "grey", "padding": 16.0}, {"bgcolor": "#1976D2"}),
    ("TextButton", {"text": "Установить", "disabled": True}, {"disabled": False}),
    ("Checkbox", {"value": False, "scale": 1.25}, {"value": True}),
    ("Container", {"bgcolor": "black", "opacity": 0.8, "left": 850.0, "visible": False},
     {"visible": True}),
    ("Row", {"spacing": 5.0, "wrap": True}, {"spacing": 500.0}),
    ("ListView", {"spacing": 10.0, "padding": 20.0}, {"padding": 0.0}),
    ("Stack", {"expand": True}, {"expand": False}),
    ("Tab", {"text": "Утилиты"}, {"text": "Разработка"}),
    ("TabStrip", {"selected_index": 0, "animation_duration": 300, "scrollable": True,
                  "label_color": "#1E88E5"}, {"selected_index": 1}),
    ("Card", {"width": 100.0, "height": 50.0}, {"height": None}),
    ("ListTile", {}, {"width": 10.0}),
]


def test_controls_take_keyword_properties_read_and_written(python, build):
    out = python.result(f"""
        import main
        tk = main.toolkit
        out["read"], out["written"] = [], []
        for name, given, later in {CONTROLS!r}:
            control = getattr(tk, name)(**given)
            out["read"].append({{k: getattr(control, k) for k in given}})
            for k, v in later.items():
                setattr(control, k, v)
            out["written"].append({{k: getattr(control, k) for k in later}})
        out["enums"] = [repr(tk.Container(alignment=tk.Alignment.top_right).alignment),
                        repr(tk.Image(fit=tk.ImageFit.contain).fit),
                        repr(tk.Text(text_align=tk.TextAlign.center).text_align)]
        margin = tk.Container(margin=tk.Margin(left=10)).margin
        out["margin"] = [margin.left, margin.top, margin.right, margin.bottom]
        out["shape"] = tk.ButtonStyle(shape=tk.RoundedRectangle(radius=8)).shape.radius
        out["colors"] = [tk.colors.white, tk.colors.grey, tk.colors.black,
                         tk.colors.red_accent, tk.colors.green_accent]
        out["errors"] = []
        for make in (lambda: tk.Text(colour="red"), lambda: tk.Text("positional"),
                     lambda: tk.Text(size="big"), lambda: setattr(tk.Row(), "controls", [1])):
            try:
                make()
            except TypeError as error:
                out["errors"].append(str(error).splitlines()[0])
    """, [build.modules_dir])
    assert out["read"] == [given for _, given, _ in CONTROLS]
    assert out["written"] == [later for _, _, later in CONTROLS]
    assert out["enums"] == ["<Alignment.top_right: 1>", "<ImageFit.contain: 1>",
                            "<TextAlign.center: 1>"]
    assert out["margin"] == [10, 0, 0, 0]
    assert out["shape"] == 8
    assert out["colors"] == ["white", "grey", "black", "redaccent", "greenaccent"]
    assert out["errors"][0] == "Text() got an unexpected keyword argument 'colour'"
    assert len(out["errors"]) == 4, out["errors"]


def test_read_back_controls_are_the_objects_put_there(python, build):
    out = python.result("""
        import main
        tk = main.toolkit
        text, checkbox, image = tk.Text(value="a"), tk.Checkbox(), tk.Image()
        tile = tk.ListTile(leading=image, title=text, trailing=checkbox)
        card = tk.Card(content=tile)
        row = tk.Row(controls=[text, card])
        container = tk.Container(content=row)
        tab = tk.Tab(content=container)
        strip = tk.TabStrip(tabs=[tab])
        style = tk.ButtonStyle()
        async def handler(event):
            pass
        button = tk.TextButton(style=style, on_click=handler)
        checks = {
            "container.content": container.content is row,
            "card.content": card.content is tile,
            "row.controls": [c is o for c, o in zip(row.controls, [text, card])],
            "tile.trailing": tile.trailing is checkbox,
            "tile.leading": tile.leading is image,
            "deep": strip.tabs[0].content.content.controls[1].content.trailing is checkbox,
            "style": button.style is style,
            "handler": button.on_click is handler,
            "event": tk.ControlEvent(checkbox).control is checkbox,
            "typed": type(container.content).__name__,
        }
        checkbox.value = True
        checks["event_value"] = [tk.ControlEvent(checkbox).value, tk.ControlEvent(text).value]
        app = main.App()
        checks["programs"] = app.programs is app.programs
        out.update(checks)
    """, [build.modules_dir])
    assert out == {"container.content": True, "card.content": True, "row.controls": [True, True],
                   "tile.trailing": True, "tile.leading": True, "deep": True, "style": True,
                   "handler": True, "event": True, "typed": "Row", "event_value": [True, None],
                   "programs": True}


PROGRAM_MEMBERS = ["__init__", "has_silent_installation", "on_selection_changed"]
APP_MEMBERS = ["BASE_API_URL", "__init__", "main", "fill_content", "update_ui",
               "install_programs", "get_current_dir"]
APP_FIELDS = ["page", "programs", "theme", "tabs_container", "install_button", "progress_bar",
              "error_message"]


def test_members_in_the_order_they_are_defined(python, build):
    out = python.result("""
        import main
        own = lambda cls: [n for n in vars(cls) if not n.startswith("__") or n == "__init__"]
        out["Program"] = own(main.Program)
        out["App"] = own(main.App)
    """, [build.modules_dir])
    assert out["Program"][:3] == PROGRAM_MEMBERS
    assert out["App"] == APP_MEMBERS + APP_FIELDS


def test_logger_writes_through_the_application_logger(python, build):
    done = python.run("""
        import main
        main.logger.debug("Started processing Архиватор")
        main.logger.warning("careful")
        main.logger.error("Failed to fetch programs data: 500")
        main.logger.debug("two\\nlines \\x1b[31m")
    """, [build.modules_dir])
    assert done.returncode == 0, done.stderr
    stamp = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}"
    assert re.findall(rf"^{stamp} \[(\w+)\] (.*)$", done.stderr, re.MULTILINE) == [
        ("debug", "Started processing Архиватор"), ("warning", "careful"),
        ("error", "Failed to fetch programs data: 500"), ("debug", r"two\nlines \x1b[31m")]


# Operations that need a window, tried without one: the exception and its text.
WITHOUT_WINDOW = [
    ("app.update_ui()", "RuntimeError",
     "App.update_ui needs the window that App.main builds; await App.main first"),
    ("app.fill_content()", "RuntimeError",
     "App.fill_content needs the window that App.main builds; await App.main first"),
    ("app.install_programs(tk.ControlEvent(tk.TextButton()))", "RuntimeError",
     "App.install_programs needs the window that App.main builds; await App.main first"),
    ("program.on_selection_changed(tk.ControlEvent(tk.Checkbox()))", "RuntimeError",
     "Program.on_selection_changed needs the window that App.main builds; await App.main first"),
    ("program.on_selection_changed(tk.ControlEvent(tk.Text()))", "TypeError",
     "on_selection_changed takes the event of a Checkbox"),
    ("tk.Text().update()", "RuntimeError",
     "Control.update: no window is open; refreshes run inside toolkit.run_app"),
    ("tk.ControlEvent(None)", "TypeError", "ControlEvent needs the control that raised it"),
    ("tk.run_app(target=3)", "TypeError",
     "run_app: target must be an async function taking the page, not 3"),
    ("tk.run_app(target=app.main)", "RuntimeError", "display"),
]


@pytest.mark.parametrize("call,kind,message", WITHOUT_WINDOW, ids=[c[0] for c in WITHOUT_WINDOW])
def test_operations_that_need_a_window(python, build, call, kind, message):
    out = python.result(f"""
        import main
        tk = main.toolkit
        app = main.App()
        program = main.Program(app=app, name="a", description="", version="", category="",
                               icon_url="", install_args="", download_link="")
        try:
            {call}
        except Exception as error:
            out["raised"] = [type(error).__name__, str(error)]
    """, [build.modules_dir])
    assert out["raised"][0] == kind
    assert message in out["raised"][1]
