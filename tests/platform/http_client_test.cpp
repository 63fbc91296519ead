// The HTTP client against loopback servers: statuses, headers, body reads, JSON, failures.
#include "platform/http_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "event_loop.hpp"
#include "loopback_server.hpp"
#include "raw_server.hpp"

namespace velmora::platform {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::RawConnection;
using testing::RawServer;
using testing::run_task;

// Hands on the session's own task instead of being a coroutine, so a URL built in the call stays
// alive until the enclosing run_task expression ends.
QCoro::Task<HttpResponse> get(HttpSession& session, const std::string& url) {
    return session.get(url);
}

// The whole body in reads of at most max_bytes, with the size of every read.
struct ReadResult {
    // Holds what arrived before the end or the failure, so a failed read still shows its partial
    // body.
    std::string body;
    std::vector<qsizetype> read_sizes;
    // Set only when a read threw ConnectionError; a body that ended normally leaves it empty.
    std::optional<std::string> failure;
};

// Appends chunk after chunk until an empty one. A ConnectionError becomes part of the result,
// while other exceptions pass through to the caller. The response is held by reference and must
// outlive the task.
QCoro::Task<ReadResult> read_all(HttpResponse& response, qint64 max_bytes) {
    ReadResult result;
    try {
        for (;;) {
            const QByteArray chunk = co_await response.read(max_bytes);
            // An empty chunk is the end marker and is not recorded, so an empty body gives no read
            // sizes at all.
            if (chunk.isEmpty()) {
                break;
            }
            result.read_sizes.push_back(chunk.size());
            result.body += chunk.toStdString();
        }
    } catch (const ConnectionError& error) {
        result.failure = error.what();
    }
    co_return result;
}

// The text of the ConnectionError the task ends with; a note when it ends otherwise.
template <class T>
std::string connection_error_of(QCoro::Task<T> task) {
    try {
        run_task(std::move(task));
    } catch (const ConnectionError& error) {
        return error.what();
    }
    return "(no ConnectionError)";
}

QCoro::Task<std::string> status_and_body(std::string url, HttpSettings settings = {}) {
    HttpSession session(std::move(settings));
    HttpResponse response = co_await session.get(url);
    const ReadResult result = co_await read_all(response, 1 << 16);
    co_return std::to_string(response.status()) + " " + result.body;
}

TEST(HttpClient, StatusesKeepTheirBodyReadable) {
    testing::LoopbackServer server;
    for (const int status : {200, 201, 404, 500}) {
        // The handler captures the status by value because it runs long after this loop iteration
        // has ended.
        server.server().Get("/" + std::to_string(status), [status](const auto&, auto& reply) {
            reply.status = status;
            reply.set_content("body of " + std::to_string(status), "text/plain");
        });
    }
    server.start();
    for (const int status : {200, 201, 404, 500}) {
        SCOPED_TRACE(status);
        EXPECT_EQ(run_task(status_and_body(server.url("/" + std::to_string(status)))),
                  std::to_string(status) + " body of " + std::to_string(status));
    }
}

TEST(HttpClient, HeadersAreLookedUpWithoutRegardToCase) {
    testing::LoopbackServer server;
    server.server().Get("/", [](const auto&, auto& reply) {
        reply.set_header("X-Velmora-Tag", "blue");
        // Not a text type, so the server does not compress it and keeps Content-Length.
        reply.set_content("12345", "application/octet-stream");
    });
    server.start();
    HttpSession session;
    const HttpResponse response = run_task(get(session, server.url("/")));
    for (const char* name : {"X-Velmora-Tag", "x-velmora-tag", "X-VELMORA-TAG"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(response.has_header(name));
        EXPECT_EQ(response.header(name, "none"), "blue");
    }
    // "12345" has five bytes; the lookup again uses a different case from the usual spelling.
    EXPECT_EQ(response.header("CONTENT-LENGTH"), "5");
    EXPECT_FALSE(response.has_header("X-Missing"));
    EXPECT_EQ(response.header("X-Missing", "none"), "none");
    // Without a fallback argument a missing header reads as an empty string, so only has_header
    // can tell it from an empty one.
    EXPECT_EQ(response.header("X-Missing"), "");
}

TEST(HttpClient, RedirectsAreFollowedToTheFinalReply) {
    testing::LoopbackServer server;
    server.server().Get("/old", [](const auto&, auto& reply) {
        reply.set_header("X-Hop", "old");
        reply.set_redirect("/new", 301);
    });
    server.server().Get("/new", [](const auto&, auto& reply) { reply.set_redirect("/final"); });
    server.server().Get(
        "/final", [](const auto&, auto& reply) { reply.set_content("arrived", "text/plain"); });
    server.server().Get("/loop", [](const auto&, auto& reply) { reply.set_redirect("/loop"); });
    server.start();
    EXPECT_EQ(run_task(status_and_body(server.url("/old"))), "200 arrived");
    HttpSession session;
    const HttpResponse response = run_task(get(session, server.url("/old")));
    EXPECT_EQ(response.url(), server.url("/final"));
    EXPECT_FALSE(response.has_header("X-Hop"));  // the headers are the final reply's only
    EXPECT_THROW(run_task(status_and_body(server.url("/loop"))), ConnectionError);
}

// A loopback TLS server whose self-signed certificate is made by the openssl command.
class TlsServer {
  public:
    TlsServer() {
        QProcess openssl;
        // The key is left unencrypted so the server can load it without a passphrase. The IP entry
        // in subjectAltName is needed because the client connects to an address, and the
        // certificate has to name it.
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                       scratch_.filePath("key.pem"), "-out", certificate_path()});
        // Also covers a missing openssl command, as waiting then fails. server_ stays null and
        // server() reports that to the test.
        if (!openssl.waitForFinished() || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0) {
            return;
        }
        server_ =
            std::make_unique<httplib::SSLServer>(certificate_path().toUtf8().constData(),
                                                 scratch_.filePath("key.pem").toUtf8().constData());
    }
    ~TlsServer() {
        // The thread exists only after start(). It has to be joined here, since destroying a
        // joinable std::thread terminates the program.
        if (thread_.joinable()) {
            // Closes the finished sessions' connections, which would hold the stop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            server_->stop();
            thread_.join();
        }
    }
    // Null when no certificate could be made.
    httplib::SSLServer* server() {
        // A server object can exist and still be unusable if its certificate or key did not load,
        // hence both checks.
        return server_ && server_->is_valid() ? server_.get() : nullptr;
    }
    QString certificate_path() const { return scratch_.filePath("cert.pem"); }
    // Requires a non-null server(). Binding happens before the thread starts, so the port is known
    // to url(); the wait then makes sure the server is running before the caller goes on.
    void start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    // The directory and the certificate in it vanish with this object, so certificate_path() is of
    // use only during its lifetime.
    QTemporaryDir scratch_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
};

TEST(HttpClient, LinksGoOutAsABrowserSendsThem) {
    testing::LoopbackServer server;
    std::mutex mutex;
    std::vector<std::string> targets;
    server.server().Get(".*", [&](const httplib::Request& request, auto& reply) {
        const std::lock_guard lock(mutex);
        targets.push_back(request.target);
        reply.set_content("ok", "text/plain");
    });
    server.start();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/setup tool.sh", "/setup%20tool.sh"},
        {"/a|b.sh", "/a%7Cb.sh"},
        {"/already%20encoded.sh", "/already%20encoded.sh"},
        {"/get?name=a b|c", "/get?name=a%20b%7Cc"},
    };
    for (const auto& [path, sent] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(run_task(status_and_body(server.url(path))), "200 ok");
        const std::lock_guard lock(mutex);
        EXPECT_EQ(targets.back(), sent);
    }
}

// Code may only come from https or this machine: a hop elsewhere is refused before its
// request. 0.0.0.0 reaches this machine on Linux, but it is not one of its trusted names.
TEST(HttpClient, ACodeOnlySessionRefusesARedirectToAnUntrustedAddress) {
    testing::LoopbackServer server;
    server.server().Get("/go", [&server](const auto&, auto& reply) {
        reply.set_redirect("http://0.0.0.0:" + std::to_string(server.port()) + "/target");
    });
    server.server().Get("/target",
                        [](const auto&, auto& reply) { reply.set_content("code", "text/plain"); });
    server.start();
    HttpSettings code_only;
    code_only.code_only = true;
    EXPECT_THAT(connection_error_of(status_and_body(server.url("/go"), code_only)),
                HasSubstr("redirected to an untrusted address"));
    EXPECT_EQ(server.request_count("/target"), 0);
    EXPECT_THROW(run_task(status_and_body("http://0.0.0.0:1/", code_only)), ConnectionError);
}

TEST(HttpClient, TlsCertificatesAreVerifiedAndHttpsNeverFallsBackToHttp) {
    TlsServer tls;
    if (tls.server() == nullptr) {
        GTEST_SKIP() << "no openssl command to make a test certificate";
    }
    testing::LoopbackServer plain;
    plain.server().Get("/",
                       [](const auto&, auto& reply) { reply.set_content("plain", "text/plain"); });
    plain.start();
    tls.server()->Get("/",
                      [](const auto&, auto& reply) { reply.set_content("secret", "text/plain"); });
    tls.server()->Get("/to-http",
                      [&plain](const auto&, auto& reply) { reply.set_redirect(plain.url("/")); });
    tls.start();

    EXPECT_THROW(run_task(status_and_body(tls.url("/"))), ConnectionError);

    HttpSettings trusted;
    trusted.certificate_authorities = tls.certificate_path().toStdString();
    EXPECT_EQ(run_task(status_and_body(tls.url("/"), trusted)), "200 secret");
    EXPECT_THROW(run_task(status_and_body(tls.url("/to-http"), trusted)), ConnectionError);
    EXPECT_EQ(plain.request_count("/"), 0);
}

// The parameter is the body length in bytes.
class BodyReads : public ::testing::TestWithParam<qsizetype> {};

TEST_P(BodyReads, NeverExceedTheLimitAndGiveTheWholeBody) {
    constexpr qint64 limit = 5120;
    std::string body(static_cast<std::size_t>(GetParam()), '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        // A repeating alphabet exposes lost or swapped blocks: 5120 is not a multiple of 26, so
        // byte 5120 is 'y' rather than 'a', and dropping one full block would shift the pattern.
        body[i] = static_cast<char>('a' + i % 26);
    }
    testing::LoopbackServer server;
    server.server().Get("/", [&body](const auto&, auto& reply) {
        reply.set_content(body, "application/octet-stream");
    });
    server.start();
    HttpSession session;
    HttpResponse response = run_task(get(session, server.url("/")));
    const ReadResult result = run_task(read_all(response, limit));
    // The streamed dereference is evaluated only when the check fails, which is exactly when the
    // optional holds a message.
    EXPECT_FALSE(result.failure.has_value()) << *result.failure;
    EXPECT_EQ(result.body, body);
    for (const qsizetype size : result.read_sizes) {
        EXPECT_GT(size, 0);
        EXPECT_LE(size, limit);
    }
    // The end stays the end.
    EXPECT_TRUE(run_task(response.read(limit)).isEmpty());
}

// Lengths around the limit: empty, one byte, exactly one full read, one byte more, which needs at
// least two reads, and 15367 bytes, which need at least four.
INSTANTIATE_TEST_SUITE_P(Sizes, BodyReads, ::testing::Values(0, 1, 5120, 5121, 3 * 5120 + 7));

TEST(HttpClient, ReadRefusesANonPositiveCount) {
    testing::LoopbackServer server;
    server.server().Get("/",
                        [](const auto&, auto& reply) { reply.set_content("x", "text/plain"); });
    server.start();
    HttpSession session;
    HttpResponse response = run_task(get(session, server.url("/")));
    // A zero-byte read could not be told from the end of the body. The next line shows that the
    // refusal consumed nothing and left the response usable.
    EXPECT_THROW(run_task(response.read(0)), std::invalid_argument);
    EXPECT_EQ(run_task(response.read(10)), QByteArray("x"));
}

TEST(HttpClient, UnreachableOrInvalidAddressesAreConnectionErrors) {
    const std::vector<std::string> addresses = {
        testing::unused_port_url() + "/", "http://velmora-no-such-host.invalid/",
        "ftp://127.0.0.1/file",           "not an address",
        "http://exa mple.com/",           "",
    };
    for (const auto& address : addresses) {
        SCOPED_TRACE(address);
        HttpSession session;
        EXPECT_THAT(connection_error_of(get(session, address)), HasSubstr(address));
    }
}

// Bodies at odds with their framing: the bytes that came are handed out, then the failure.
// A body that ends with the connection is whole only without length and chunks.
TEST(HttpClient, ABodyAtOddsWithItsFramingFailsAfterItsBytes) {
    struct Case {
        const char* name;
        QByteArray reply;
        std::string delivered;
    };
    const std::vector<Case> cases = {
        {"short of its content-length",
         "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + QByteArray(40, 'x'),
         std::string(40, 'x')},
        {"chunked without its terminating chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nbb8\r\n" + QByteArray(3000, 'y') +
             "\r\n",
         std::string(3000, 'y')},
        {"longer than its content-length",
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + QByteArray(30, 'z'),
         std::string(10, 'z')},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        RawServer server([&test_case](RawConnection& connection) {
            connection.write(test_case.reply);
            connection.close_after_writes();
        });
        HttpSession session;
        HttpResponse response = run_task(get(session, server.url()));
        EXPECT_EQ(response.status(), 200);
        const ReadResult result = run_task(read_all(response, 16));
        EXPECT_EQ(result.body, test_case.delivered);
        ASSERT_TRUE(result.failure.has_value());
        EXPECT_NE(result.failure->find(server.url()), std::string::npos) << *result.failure;
    }
}

TEST(HttpClient, AHeaderBlockPastItsCapIsRefusedAtOnce) {
    testing::LoopbackServer server;
    server.server().Get("/", [](const auto&, auto& reply) {
        for (int i = 0; i < 2048; ++i) {
            reply.set_header("X-Filler-" + std::to_string(i), std::string(1000, 'h'));
        }
        reply.set_content("body", "text/plain");
    });
    server.start();
    // Far longer than the test's own time-out, so only the cap can end it in time.
    HttpSession session(std::chrono::minutes(10));
    EXPECT_THAT(connection_error_of(get(session, server.url("/"))),
                HasSubstr("headers are larger than"));
}

// A server that goes silent before the headers or in the middle of the body.
TEST(HttpClient, ASilentServerFailsAfterTheInactivityTimeout) {
    struct Case {
        const char* name;
        QByteArray sent;
        bool headers_arrive;
    };
    const std::vector<Case> cases = {
        {"before the headers", "", false},
        {"during the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", true},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        RawServer server(
            [&test_case](RawConnection& connection) { connection.write(test_case.sent); });
        HttpSession session(300ms);
        if (!test_case.headers_arrive) {
            EXPECT_THROW(run_task(get(session, server.url()), 5s), ConnectionError);
            continue;
        }
        HttpResponse response = run_task(get(session, server.url()));
        const ReadResult result = run_task(read_all(response, 1024), 5s);
        EXPECT_EQ(result.body, "0123456789");
        ASSERT_TRUE(result.failure.has_value());
        EXPECT_NE(result.failure->find("300 ms"), std::string::npos) << *result.failure;
    }
}

TEST(HttpClient, ATransferThatKeepsMovingOutlivesTheInactivityTimeout) {
    RawServer server([](RawConnection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n");
        auto* timer = new QTimer(&connection);
        QObject::connect(timer, &QTimer::timeout, &connection, [&connection, timer] {
            connection.write("x");
            if (timer->property("sent").toInt() == 7) {
                timer->stop();
            }
            timer->setProperty("sent", timer->property("sent").toInt() + 1);
        });
        timer->start(100);
    });
    HttpSession session(300ms);
    HttpResponse response = run_task(get(session, server.url()));
    const ReadResult result = run_task(read_all(response, 1024));
    EXPECT_FALSE(result.failure.has_value()) << *result.failure;
    EXPECT_EQ(result.body, "xxxxxxxx");
}

TEST(HttpClient, JsonKeepsDocumentOrder) {
    testing::LoopbackServer server;
    server.server().Get("/", [](const auto&, auto& reply) {
        reply.set_content(R"({"zeta": {"b": 1, "a": 2}, "alpha": [], "Утилиты": {}})",
                          "application/json");
    });
    server.start();
    HttpSession session;
    HttpResponse response = run_task(get(session, server.url("/")));
    const nlohmann::ordered_json document = run_task(response.json());
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items()) {
        keys.push_back(key);
    }
    // A key-sorting JSON type would put "alpha" first.
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "Утилиты"}));
    EXPECT_EQ(document["zeta"].dump(), R"({"b":1,"a":2})");
}

TEST(HttpClient, JsonFailuresAreTold) {
    testing::LoopbackServer server;
    server.server().Get("/text", [](const auto&, auto& reply) {
        reply.set_content("<html>not json</html>", "text/html");
    });
    server.server().Get(
        "/empty", [](const auto&, auto& reply) { reply.set_content("", "application/json"); });
    server.start();
    for (const char* path : {"/text", "/empty"}) {
        SCOPED_TRACE(path);
        HttpSession session;
        HttpResponse response = run_task(get(session, server.url(path)));
        EXPECT_THROW(run_task(response.json()), JsonBodyError);
    }
    // Cut short, the body is a connection failure, not bad JSON.
    RawServer short_server([](RawConnection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"a\": 1");
        connection.close_after_writes();
    });
    HttpSession session;
    HttpResponse response = run_task(get(session, short_server.url()));
    EXPECT_THROW(run_task(response.json()), ConnectionError);
}

TEST(HttpClient, AClosedResponseAbortsAPendingRead) {
    RawServer server([](RawConnection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    });
    HttpSession session;
    auto response = std::make_unique<HttpResponse>(run_task(get(session, server.url())));
    bool resumed = false;
    auto pending = [](HttpResponse& open, bool& done) -> QCoro::Task<> {
        co_await open.read(10);
        done = true;
    };
    auto reading = pending(*response, resumed);
    response.reset();
    testing::process_events(100ms);
    EXPECT_FALSE(resumed);
}

TEST(HttpClient, AResponseOutlivingItsSessionFailsCleanly) {
    RawServer server([](RawConnection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    });
    auto session = std::make_unique<HttpSession>();
    HttpResponse response = run_task(get(*session, server.url()));
    session.reset();
    const ReadResult result = run_task(read_all(response, 1024));
    EXPECT_TRUE(result.failure.has_value());
    EXPECT_EQ(response.status(), 0);
    EXPECT_FALSE(response.has_header("Content-Length"));
}

TEST(HttpClient, MovedResponseKeepsTheReply) {
    testing::LoopbackServer server;
    server.server().Get("/",
                        [](const auto&, auto& reply) { reply.set_content("ok", "text/plain"); });
    server.start();
    HttpSession session;
    HttpResponse first = run_task(get(session, server.url("/")));
    // From here on only the new object is used; both the status and the unread body must have
    // moved with it.
    HttpResponse second = std::move(first);
    EXPECT_EQ(second.status(), 200);
    EXPECT_EQ(run_task(read_all(second, 10)).body, "ok");
}

}  // namespace
}  // namespace velmora::platform
