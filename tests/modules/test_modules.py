"""The extension modules main and Kendrow and the velmora host, each case in a fresh
interpreter so that sys.modules starts clean."""

import os
import shutil
import subprocess

import pytest

from conftest import headless_env

SETUP_ATTRIBUTES = {"__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__"}

SETTINGS = [
    ("SILENT_INSTALLATION_TOOLTIP",
     "Эта программа может быть установлена без вашего участия.\nПри установке не будет "
     "отображаться окно установки, а программа будет установлена автоматически."),
    ("MANUAL_INSTALLATION_TOOLTIP",
     "Эта программа требует вашего участия для установки.\nПри установке будет отображаться "
     "окно установки, где вы сможете выбирать опции и следить за процессом."),
    ("NO_INTERNET_ERROR",
     "Не возможно загрузить данные установщиков\n"
     "Проверьте подключение к интернету или повторите попытку позже"),
    ("SERVER_ERROR", "Не возможно подключиться к серверу\nПовторите попытку позже"),
    ("SILENT_INSTALLATION_ICON_URL", None),  # depends on the build, checked separately
    ("DOWNLOAD_CHUNK_SIZE", 5120),
    ("INSTALLATION_TIMEOUT_SECONDS", 300),
    ("DOWNLOAD_DIRECTORY", "downloads"),
]


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    return path


# --- Kendrow -------------------------------------------------------------------------------


def test_kendrow_binds_main_app_and_starts_nothing(python, build):
    out = python.result("""
        import Kendrow, main
        out["same_app"] = Kendrow.App is main.App
        out["registered"] = [sys.modules.get(n) is m for n, m in
                             (("Kendrow", Kendrow), ("main", main))]
        out["no_app"] = [hasattr(m, "app") for m in (Kendrow, main)]
        out["namespace"] = sorted(vars(Kendrow))
        out["file"] = Kendrow.__file__
        out["name"] = Kendrow.__name__
    """, [build.modules_dir])
    assert out["same_app"]
    assert out["registered"] == [True, True]
    assert out["no_app"] == [False, False]
    assert set(out["namespace"]) == SETUP_ATTRIBUTES | {"App"}
    assert out["file"] == str(build.kendrow_library)
    assert out["name"] == "Kendrow"


@pytest.mark.parametrize("first", ["main", "Kendrow"])
def test_main_body_runs_once_whichever_is_loaded_first(python, tmp_path, build, first):
    write(tmp_path / "main.py", """
import builtins
builtins.main_bodies = getattr(builtins, "main_bodies", 0) + 1
class App:
    pass
""")
    out = python.result(f"""
        import builtins, importlib
        importlib.import_module({first!r})
        import Kendrow, main
        out["bodies"] = builtins.main_bodies
        out["same_app"] = Kendrow.App is main.App
    """, [tmp_path, build.modules_dir])  # the fake main comes first
    assert out == {"bodies": 1, "same_app": True}


def test_dotted_kendrow_still_loads_top_level_main(python, tmp_path, build):
    package = tmp_path / "pkg"
    write(package / "__init__.py", "")
    # A decoy beside the dotted Kendrow: a relative load would find it.
    write(package / "main.py", "class App:\n    decoy = True\n")
    os.symlink(build.kendrow_library, package / build.kendrow_library.name)
    out = python.result("""
        import pkg.Kendrow, main
        kendrow = sys.modules["pkg.Kendrow"]
        out["names"] = sorted(n for n in sys.modules if n.endswith(("Kendrow", "main")))
        out["own_name"] = kendrow.__name__
        out["same_app"] = kendrow.App is main.App
        out["decoy"] = hasattr(kendrow.App, "decoy")
    """, [tmp_path, build.modules_dir])
    assert out == {"names": ["main", "pkg.Kendrow"], "own_name": "pkg.Kendrow",
                   "same_app": True, "decoy": False}


def test_dotted_main_registers_under_its_full_name_and_starts_nothing(python, tmp_path, build):
    package = tmp_path / "pkg"
    write(package / "__init__.py", "")
    os.symlink(build.main_library, package / build.main_library.name)
    out = python.result("""
        import pkg.main
        module = sys.modules["pkg.main"]
        out["name"] = module.__name__
        out["plain_main"] = "main" in sys.modules
        out["app"] = hasattr(module, "app")
        out["dir"] = module.App().get_current_dir()
    """, [tmp_path])
    assert out == {"name": "pkg.main", "plain_main": False, "app": False,
                   "dir": str(package)}


# What a failed Kendrow load leaves: (case, main.py source or None, exception type, message,
# ImportError.name, ImportError.path ("<main>" for the fake's path), main stays registered).
KENDROW_FAILURES = [
    ("no main", None, "ModuleNotFoundError", "No module named 'main'", "main", None, False),
    ("main without App", "x = 1\n", "ImportError",
     "cannot import name 'App' from 'main' (<main>)", "main", "<main>", True),
    ("main without __file__", "del __file__\n", "ImportError",
     "cannot import name 'App' from 'main' (unknown location)", "main", None, True),
    ("__file__ not text", "__file__ = 3\n", "ImportError",
     "cannot import name 'App' from 'main' (unknown location)", "main", None, True),
    ("__name__ not text", "__name__ = 3\n", "ImportError",
     "cannot import name 'App' from '<unknown module name>' (<main>)", None, "<main>", True),
    ("lookup fails otherwise",
     "def __getattr__(name):\n    raise (KeyError if name == 'App' else AttributeError)(name)\n",
     "KeyError", "'App'", None, None, True),
    ("main's own load fails", "raise ValueError('broken main')\n", "ValueError",
     "broken main", None, None, False),
]

FAILED_LOAD = """
    try:
        LOAD
    except Exception as error:
        out["kind"] = type(error).__name__
        out["message"] = str(error)
        out["name"] = getattr(error, "name", None)
        out["path"] = getattr(error, "path", None)
    out["kendrow"] = "Kendrow" in sys.modules
    out["main"] = "main" in sys.modules
"""


@pytest.mark.parametrize("case,source,kind,message,name,path,main_stays", KENDROW_FAILURES,
                         ids=[c[0] for c in KENDROW_FAILURES])
def test_failed_kendrow_load(python, tmp_path, build, case, source, kind, message, name, path,
                             main_stays):
    shutil.copy(build.kendrow_library, tmp_path)
    fake_main = tmp_path / "main.py"
    if source is not None:
        write(fake_main, source)
    out = python.result(FAILED_LOAD.replace("LOAD", "import Kendrow"), [tmp_path])
    expected_path = str(fake_main) if path == "<main>" else path
    assert out == {"kind": kind, "message": message.replace("<main>", str(fake_main)),
                   "name": name, "path": expected_path, "kendrow": False, "main": main_stays}
    # The interpreter's own statement fails the same way.
    statement = python.result(FAILED_LOAD.replace("LOAD", "from main import App"), [tmp_path])
    assert statement == out


# A package whose attribute App stays hidden, so that only sys.modules has the submodule.
HIDING_PACKAGE = """
import sys, types
class HidesApp(types.ModuleType):
    def __getattribute__(self, name):
        if name == "App":
            raise AttributeError(name)
        return super().__getattribute__(name)
sys.modules[__name__].__class__ = HidesApp
"""


@pytest.mark.parametrize("package_source", ["", HIDING_PACKAGE], ids=["plain", "hiding App"])
@pytest.mark.parametrize("load", ["import Kendrow; App = Kendrow.App", "from main import App"])
def test_main_package_gives_its_submodule_app(python, tmp_path, build, package_source, load):
    shutil.copy(build.kendrow_library, tmp_path)
    write(tmp_path / "main" / "__init__.py", package_source)
    write(tmp_path / "main" / "App.py", "marker = 'submodule'\n")
    out = python.result(f"""
        {load}
        out["app"] = App is sys.modules["main.App"]
        out["marker"] = App.marker
    """, [tmp_path])
    assert out == {"app": True, "marker": "submodule"}


# --- main -----------------------------------------------------------------------------------


def test_main_namespace_in_order_without_app(python, build):
    out = python.result("""
        import main
        out["names"] = [n for n in vars(main) if not n.startswith("__")]
        out["dunders"] = sorted(n for n in vars(main) if n.startswith("__"))
        out["values"] = {n: getattr(main, n) for n, _ in SETTINGS}
        out["classes"] = [isinstance(getattr(main, n), type) for n in
                          ("ColorTheme", "Program", "word_form", "App")]
    """.replace("SETTINGS", repr(SETTINGS)), [build.modules_dir])
    assert out["names"] == ["toolkit", "logger"] + [n for n, _ in SETTINGS] + [
        "ColorTheme", "Program", "word_form", "App"]
    assert set(out["dunders"]) == SETUP_ATTRIBUTES
    for setting, value in SETTINGS:
        if value is not None:
            assert out["values"][setting] == value, setting
    assert out["classes"] == [True, True, False, True]


def test_main_without_file_from_its_host_records_its_library(python, build):
    out = python.result(f"""
        import importlib.machinery, importlib.util
        path = {str(build.main_library)!r}
        # A spec without a location: the host sets no __file__.
        spec = importlib.machinery.ModuleSpec(
            "main", importlib.machinery.ExtensionFileLoader("main", path), origin=path)
        module = importlib.util.module_from_spec(spec)
        out["file_before"] = hasattr(module, "__file__")
        spec.loader.exec_module(module)
        out["file"] = module.__file__
        out["dir"] = module.App().get_current_dir()
    """, [])
    assert out == {"file_before": False, "file": str(build.main_library),
                   "dir": str(build.modules_dir)}


def test_addresses_come_from_the_base_address(python, any_build):
    out = python.result("""
        import main
        out["icon"] = main.SILENT_INSTALLATION_ICON_URL
        out["api"] = main.App.BASE_API_URL
    """, [any_build.modules_dir])
    assert out == {"icon": any_build.base_url + "/api/v1/installers/resource/icons/auto.png",
                   "api": any_build.base_url + "/api/v1/installers"}


def test_body_runs_again_in_the_same_process(python, build):
    out = python.result("""
        import main
        first = main
        del sys.modules["main"]
        import main
        out["new_module"] = main is not first
        out["same_classes"] = [getattr(main, n) is getattr(first, n) for n in
                               ("toolkit", "ColorTheme", "Program", "App")]
        out["same_logger_type"] = type(main.logger) is type(first.logger)
        out["usable"] = [main.ColorTheme("#000000", "#FFFFFF").button_primary,
                         main.toolkit.Text(value="a").value, len(main.App().programs)]
    """, [build.modules_dir])
    assert out == {"new_module": True, "same_classes": [True] * 4, "same_logger_type": True,
                   "usable": ["#FFFFFF", "a", 0]}


@pytest.mark.parametrize("arguments", ["", "'#1E88E5'", "button_primary='#1976D2'",
                                       "'#1E88E5', '#1976D2', '#000000'"])
def test_color_theme_needs_both_fields(python, build, arguments):
    out = python.result(f"""
        import main
        try:
            main.ColorTheme({arguments})
        except TypeError:
            out["refused"] = True
    """, [build.modules_dir])
    assert out == {"refused": True}


def test_color_theme_reads_back_its_fields(python, build):
    out = python.result("""
        import main
        by_position = main.ColorTheme("#1E88E5", "#1976D2")
        by_name = main.ColorTheme(button_primary="#1976D2", primary="#1E88E5")
        out["fields"] = [by_position.primary, by_position.button_primary]
        out["equal"] = by_position == by_name
        out["repr"] = repr(by_name)
        try:
            by_name.primary = "#000000"
        except AttributeError:
            out["read_only"] = True
    """, [build.modules_dir])
    assert out == {"fields": ["#1E88E5", "#1976D2"], "equal": True,
                   "repr": "ColorTheme(primary='#1E88E5', button_primary='#1976D2')",
                   "read_only": True}


PROGRAM_TEXTS = ["name", "description", "version", "category", "icon_url", "install_args",
                 "download_link"]


@pytest.mark.parametrize("install_args,silent", [("", False), (" ", True), ("/S", True),
                                                 ("--target \"Мои программы\" /S", True)])
def test_program_record(python, build, install_args, silent):
    out = python.result(f"""
        import main
        app = main.App()
        texts = dict(name="Архиватор", description="", version="1.0", category="Утилиты",
                     icon_url="not a url", install_args={install_args!r},
                     download_link="http://127.0.0.1/a.exe")
        program = main.Program(app=app, **texts)
        out["texts"] = [getattr(program, k) == v for k, v in texts.items()]
        out["owner"] = program._app is app
        out["fresh"] = [program.selected, program.card]
        out["silent"] = program.has_silent_installation
        program.selected = True
        out["selected"] = program.selected
        try:
            program.has_silent_installation = not program.has_silent_installation
        except AttributeError:
            out["silent_read_only"] = True
    """, [build.modules_dir])
    assert out == {"texts": [True] * 7, "owner": True, "fresh": [False, None],
                   "silent": silent, "selected": True, "silent_read_only": True}


def test_program_needs_every_parameter(python, build):
    out = python.result(f"""
        import main
        texts = dict.fromkeys({PROGRAM_TEXTS!r}, "")
        refused = []
        for missing in ["app"] + list(texts):
            arguments = dict(texts, app=main.App())
            del arguments[missing]
            try:
                main.Program(**arguments)
            except TypeError:
                refused.append(missing)
        out["refused"] = refused
        out["empty_ok"] = main.Program(app=main.App(), **texts).name
    """, [build.modules_dir])
    assert out == {"refused": ["app"] + PROGRAM_TEXTS, "empty_ok": ""}


WORD_FORMS = [(0, "программ"), (1, "программу"), (2, "программы"), (4, "программы"),
              (5, "программ"), (11, "программ"), (14, "программ"), (21, "программу"),
              (22, "программы"), (111, "программ"), (1001, "программу"), (-1, "программ"),
              (-2, "программ"), (-9, "программу"), (10**20, "программ"),
              (10**20 + 1, "программу"), (-(10**20) - 8, "программы")]


def test_word_form(python, build):
    out = python.result(f"""
        import main
        forms = ["программу", "программы", "программ"]
        out["forms"] = [[n, main.word_form(n, forms)] for n, _ in {WORD_FORMS!r}]
        out["by_name"] = main.word_form(count=3, forms=forms)
        out["very_entry"] = main.word_form(1, forms) is forms[0]
    """, [build.modules_dir])
    assert out["forms"] == [list(case) for case in WORD_FORMS]
    assert out["by_name"] == "программы"
    assert out["very_entry"]


# (forms, count, what word_form gives or raises)
WORD_FORM_LISTS = [
    (["a", "b"], 1, "IndexError: word_form needs three forms, got 2"),
    (["a", "b", "c"], 2, "b"),
    (["a", "b", "c", "d"], 5, "c"),
    (("a", "b", "c"), 21, "a"),
    ("abc", 1, "TypeError: word_form: forms must be a list of three texts, not a str"),
    ([1, 2, 3], 1, "TypeError: word_form: form 0 is not a text"),
    (["a", "b", "c"], 1.0, "TypeError"),
]


def test_word_form_reads_the_first_three_forms(python, build):
    out = python.result(f"""
        import main
        out["given"] = []
        for forms, count, _ in {WORD_FORM_LISTS!r}:
            try:
                out["given"].append(main.word_form(count, forms))
            except Exception as error:
                out["given"].append(f"{{type(error).__name__}}: {{error}}")
    """, [build.modules_dir])
    for (forms, count, expected), given in zip(WORD_FORM_LISTS, out["given"]):
        assert given.startswith(expected), (forms, count, given)


def test_new_app(python, build):
    out = python.result("""
        import main
        app = main.App()
        out["page"] = app.page
        out["programs"] = list(app.programs)
        out["fields"] = [getattr(app, n) for n in
                         ("tabs_container", "install_button", "progress_bar", "error_message")]
        out["theme"] = [app.theme.primary, app.theme.button_primary]
        out["dir"] = app.get_current_dir()
        out["class_url"] = app.BASE_API_URL == main.App.BASE_API_URL
        try:
            main.App(1)
        except TypeError:
            out["no_arguments"] = True
    """, [build.modules_dir])
    assert out == {"page": None, "programs": [], "fields": [None] * 4,
                   "theme": ["#1E88E5", "#1976D2"],
                   "dir": str(build.modules_dir), "class_url": True, "no_arguments": True}


# --- the velmora host --------------------------------------------------------------------


def run_host(host, cwd):
    return subprocess.run([str(host), "--help", "-c", "pass"], cwd=cwd, env=headless_env(),
                          capture_output=True, text=True, timeout=60)


def test_host_without_display_fails_cleanly(tmp_path, build):
    done = run_host(build.host, tmp_path)
    assert done.returncode == 1, done.stderr
    assert "display" in done.stderr.lower()


@pytest.mark.parametrize("beside,message", [
    ({}, "ModuleNotFoundError: No module named 'main'"),
    ({"main.py": "print('ran')\n"}, "is not an extension module"),
])
def test_host_runs_only_an_extension_main_beside_itself(tmp_path, build, beside, message):
    folder = tmp_path / "app"
    folder.mkdir()
    host = shutil.copy(build.host, folder)
    for name, text in beside.items():
        write(folder / name, text)
    # A main in the working folder is not the host's: only its own folder is searched.
    write(tmp_path / "main.py", "print('ran')\n")
    done = run_host(host, tmp_path)
    assert done.returncode == 1
    assert message in done.stderr
    assert "ran" not in done.stdout
