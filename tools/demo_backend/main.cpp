// velmora-demo-backend: a loopback catalogue backend for running and testing Velmora.
//
//   velmora-demo-backend [--port N] [--scenario NAME] [--delay-ms MS] [--record-dir DIR]
//                        [--installer-seconds S]
//
// --port 0 takes any free port (default 8765). Scenarios change only the catalogue reply:
//   normal        the sample catalogue
//   server-error  status 500
//   not-json      status 200 with an HTML body
//   slow          the catalogue after --delay-ms (default 3000)
//   truncated     the catalogue cut off at half its Content-Length, then the connection closed
//   empty         the catalogue {}
// Once it accepts connections it prints one line, "listening on http://127.0.0.1:PORT", and
// serves until SIGTERM or SIGINT.
//
// Routes:
//   GET /api/v1/installers                          the catalogue
//   GET /api/v1/installers/resource/icons/auto.png  the badge of silent installations
//   GET /icons/<slug>.png                           a program's icon
//   GET /installers/<slug>.sh                       a program's installer, a POSIX shell script
//
// Each installer appends one line to <record-dir>/installs.log (default: a new temporary
// folder, named on standard error), then sleeps --installer-seconds (default 1) and exits 0:
//   <slug> $0=[<path it was started as>] args: [<argument 1>] [<argument 2>] ...
// with " [<argument>]" once for every argument it received, nothing after "args:" for none.
#include <httplib.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "demo_catalogue.hpp"

namespace {

using namespace velmora::demo;

enum class Scenario { normal, server_error, not_json, slow, truncated, empty };

struct Options {
    int port = 8765;
    Scenario scenario = Scenario::normal;
    std::chrono::milliseconds delay{3000};
    std::filesystem::path record_dir;
    std::chrono::seconds installer_seconds{1};
};

[[noreturn]] void usage_error(const std::string& problem) {
    std::cerr << "velmora-demo-backend: " << problem << "\n"
              << "usage: velmora-demo-backend [--port N] [--scenario "
                 "normal|server-error|not-json|slow|truncated|empty] [--delay-ms MS] "
                 "[--record-dir DIR] [--installer-seconds S]\n";
    std::exit(2);
}

int number_option(const std::string& name, const std::string& text, int lowest, int highest) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest ||
        value > highest) {
        usage_error(name + " needs a whole number from " + std::to_string(lowest) + " to " +
                    std::to_string(highest) + ", not \"" + text + "\"");
    }
    return value;
}

Scenario scenario_named(const std::string& name) {
    const std::vector<std::pair<std::string, Scenario>> names = {
        {"normal", Scenario::normal},       {"server-error", Scenario::server_error},
        {"not-json", Scenario::not_json},   {"slow", Scenario::slow},
        {"truncated", Scenario::truncated}, {"empty", Scenario::empty},
    };
    for (const auto& [known, scenario] : names) {
        if (known == name) {
            return scenario;
        }
    }
    usage_error("unknown scenario \"" + name + "\"");
}

std::filesystem::path new_record_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-demo-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        usage_error("cannot make a record folder in " +
                    std::filesystem::temp_directory_path().string());
    }
    return pattern;
}

Options parse_options(int argc, char** argv) {
    Options options;
    std::optional<std::filesystem::path> record_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            usage_error(name.rfind("--", 0) == 0 ? name + " needs a value"
                                                 : "unexpected \"" + name + "\"");
        }
        const std::string value = argv[++i];
        if (name == "--port") {
            options.port = number_option(name, value, 0, 65535);
        } else if (name == "--scenario") {
            options.scenario = scenario_named(value);
        } else if (name == "--delay-ms") {
            options.delay = std::chrono::milliseconds(number_option(name, value, 0, 600'000));
        } else if (name == "--record-dir") {
            record_dir = std::filesystem::absolute(value);
        } else if (name == "--installer-seconds") {
            options.installer_seconds = std::chrono::seconds(number_option(name, value, 0, 3600));
        } else {
            usage_error("unknown option \"" + name + "\"");
        }
    }
    if (record_dir) {
        std::error_code error;
        std::filesystem::create_directories(*record_dir, error);
        if (!std::filesystem::is_directory(*record_dir)) {
            usage_error("cannot use " + record_dir->string() + " as the record folder");
        }
        options.record_dir = *record_dir;
    } else {
        options.record_dir = new_record_dir();
    }
    return options;
}

void serve_catalogue(const Options& options, const std::string& catalogue,
                     httplib::Response& reply) {
    switch (options.scenario) {
        case Scenario::normal:
            reply.set_content(catalogue, "application/json");
            return;
        case Scenario::server_error:
            reply.status = 500;
            reply.set_content("{\"error\": \"internal\"}", "application/json");
            return;
        case Scenario::not_json:
            reply.set_content("<html><body>Maintenance</body></html>", "text/html");
            return;
        case Scenario::slow:
            std::this_thread::sleep_for(options.delay);
            reply.set_content(catalogue, "application/json");
            return;
        case Scenario::truncated:
            // Half of the body is sent, then the provider gives up and the connection closes.
            reply.set_content_provider(
                catalogue.size(), "application/json",
                [&catalogue](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    const std::size_t half = catalogue.size() / 2;
                    if (offset >= half) {
                        return false;
                    }
                    sink.write(catalogue.data() + offset, half - offset);
                    return true;
                });
            return;
        case Scenario::empty:
            reply.set_content("{}", "application/json");
            return;
    }
}

// "/icons/<slug>.png" -> "<slug>"
std::string slug_of(const httplib::Request& request) {
    return request.matches[1];
}

void add_routes(httplib::Server& server, const Options& options, const std::string& catalogue,
                const QByteArray& badge) {
    server.Get("/api/v1/installers", [&](const httplib::Request&, httplib::Response& reply) {
        serve_catalogue(options, catalogue, reply);
    });
    server.Get("/api/v1/installers/resource/icons/auto.png", [&badge](const httplib::Request&,
                                                                      httplib::Response& reply) {
        reply.set_content(badge.data(), static_cast<std::size_t>(badge.size()), "image/png");
    });
    server.Get(R"(/icons/([a-z0-9-]+)\.png)", [](const httplib::Request& request,
                                                 httplib::Response& reply) {
        const auto icon = program_icon(slug_of(request));
        if (!icon) {
            reply.status = 404;
            return;
        }
        reply.set_content(icon->data(), static_cast<std::size_t>(icon->size()), "image/png");
    });
    server.Get(R"(/installers/([a-z0-9-]+)\.sh)",
               [&options](const httplib::Request& request, httplib::Response& reply) {
                   const auto script = installer_script(slug_of(request), options.record_dir,
                                                        options.installer_seconds);
                   if (!script) {
                       reply.status = 404;
                       return;
                   }
                   // Not a text type, so that it is sent as is with its Content-Length.
                   reply.set_content(*script, "application/octet-stream");
               });
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);

    // Stop signals are taken by sigwait below, not by whichever thread they hit.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    httplib::Server server;
    // Idle connections are dropped soon, so that a stop never waits long for them.
    server.set_keep_alive_timeout(1);
    // The library's default adds SO_REUSEPORT, which lets a second backend share the port
    // and take half the requests: a port in use must fail instead.
    server.set_socket_options([](socket_t socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const int port = options.port == 0
                         ? server.bind_to_any_port("127.0.0.1")
                         : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (port <= 0) {
        std::cerr << "velmora-demo-backend: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    const std::string base_url = "http://127.0.0.1:" + std::to_string(port);
    const std::string catalogue = catalogue_json(base_url);
    const QByteArray badge = badge_icon();
    add_routes(server, options, catalogue, badge);

    std::thread serving([&server] { server.listen_after_bind(); });
    while (!server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::cerr << "velmora-demo-backend: installers record to "
              << (options.record_dir / "installs.log").string() << std::endl;
    std::cout << "listening on " << base_url << std::endl;

    int received = 0;
    sigwait(&stop_signals, &received);
    server.stop();
    serving.join();
    return 0;
}
