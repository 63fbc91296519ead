// Pictures: one request per address while its result is kept, tint and fit, the size they are
// decoded at, and bodies that must be refused.
#include <QImage>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "log_capture.hpp"
#include "loopback_server.hpp"
#include "page_fixture.hpp"
#include "picture.hpp"
#include "toolkit/rendering/image_loader.hpp"

namespace velmora::testing {
namespace {

// A 20x10 picture: red on the left half, transparent on the right.
std::string half_red_png() {
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            picture.setPixelColor(x, y, Qt::red);
        }
    }
    return png_bytes(picture);
}

// Made once, on first use: making it takes a while and 125 MB for a moment.
const std::string& black_5600_png() {
    static const std::string black = png_picture(Qt::black, 5600);
    return black;
}

std::string wide_red_png() {
    QImage picture(1000, 500, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    return png_bytes(picture);
}

class ImageTest : public PageTest {
  protected:
    ImageTest() {
        serve("/icon.png", half_red_png());
        serve("/with blank.png", half_red_png());
        serve("/wide.png", wide_red_png());
        // Made on first request only: making it takes a while and 125 MB for a moment.
        server.server().Get(R"(/big(-\d+)?\.png)",
                            [](const httplib::Request&, httplib::Response& reply) {
                                static const std::string black = png_picture(Qt::black, 5600);
                                reply.set_content(black, "image/png");
                            });
        server.server().Get(R"(/square-\w\.png)",
                            [](const httplib::Request&, httplib::Response& reply) {
                                static const std::string square = png_picture(Qt::blue, 1024);
                                reply.set_content(square, "image/png");
                            });
        serve("/not-a-picture.png", "<html>not found</html>");
        serve("/huge.png", half_red_png() + std::string(11 * 1024 * 1024, '\0'));
        // Answered only once the test lets it go.
        server.server().Get("/held.png", [this](const httplib::Request&, httplib::Response& reply) {
            std::unique_lock lock(held_mutex);
            held_released.wait_for(lock, std::chrono::seconds(30), [this] { return released; });
            reply.set_content(half_red_png(), "image/png");
        });
        server.server().Get("/missing.png", [](const httplib::Request&, httplib::Response& reply) {
            reply.status = 404;
        });
        server.start();
    }

    ~ImageTest() override { release_held(); }

    void release_held() {
        {
            const std::lock_guard lock(held_mutex);
            released = true;
        }
        held_released.notify_all();
    }

    void serve(const std::string& path, std::string body) {
        // The body is captured by copy because the route is answered long after serve() has
        // returned.
        server.server().Get(path, [body](const httplib::Request&, httplib::Response& reply) {
            reply.set_content(body, "image/png");
        });
    }

    std::shared_ptr<tk::Image> image_of(const std::string& path, double width, double height) {
        auto image = make<tk::Image>();
        image->src = server.url(path);
        image->width = width;
        image->height = height;
        return image;
    }

    bool loaded() {
        // The comma turns settle(), which returns void, into true. It runs only once no image is
        // loading, and gives the widgets time to lay out and paint the pictures; on a timeout the
        // result is false.
        return run_until([] { return tk::images_loading() == 0; }) && (settle(), true);
    }

    std::mutex held_mutex;
    std::condition_variable held_released;
    bool released = false;
    LoopbackServer server;
};

TEST_F(ImageTest, ManyImagesOfOneAddressMakeOneRequest) {
    auto list = make<tk::ListView>();
    for (int i = 0; i < 2'000; ++i) {
        list->controls.edit().push_back(image_of("/icon.png", 4, 4));
    }
    add(list);
    ASSERT_TRUE(loaded());
    // The images near the viewport, at the top and then at the bottom of the list.
    const auto shown_ones_show_the_picture = [&] {
        int shown = 0;
        for (const auto& image : list->controls()) {
            if (tk::widget_of(*image) != nullptr) {
                ++shown;
                EXPECT_TRUE(tk::shows_picture(*tk::control_cast<tk::Image>(image)));
            }
        }
        EXPECT_GT(shown, 0);
    };
    shown_ones_show_the_picture();
    scroll_to(*list, scroll_bar(*list).maximum());
    ASSERT_TRUE(loaded());
    shown_ones_show_the_picture();
    EXPECT_EQ(server.request_count("/icon.png"), 1);
    // A later image of the same address is served from the cache.
    auto late = add(image_of("/icon.png", 4, 4));
    EXPECT_TRUE(tk::shows_picture(*late));
    EXPECT_EQ(server.request_count("/icon.png"), 1);
}

// Three 4 MB pictures do not fit the 8 MB kept: the one shown least recently is forgotten
// and asked for again when shown again.
TEST_F(ImageTest, OnlyTheMostRecentlyShownResultsAreKept) {
    static_assert(tk::detail::ImageLoader::kept_bytes == 8 * 1024 * 1024);
    const auto show = [&](const char* path) {
        add(image_of(path, 1024, 1024));
        ASSERT_TRUE(loaded());
    };
    show("/square-a.png");
    show("/square-b.png");
    show("/square-a.png");
    show("/square-c.png");
    show("/square-a.png");
    EXPECT_EQ(server.request_count("/square-a.png"), 1);
    show("/square-b.png");
    EXPECT_EQ(server.request_count("/square-b.png"), 2);
}

TEST_F(ImageTest, TintRecoloursThePictureButNotItsTransparentPart) {
    auto plain = image_of("/icon.png", 20, 10);
    auto tinted = image_of("/icon.png", 20, 10);
    tinted->color = "#0000FF";
    auto row = make<tk::Row>();
    row->controls = {plain, tinted};
    add(row);
    ASSERT_TRUE(loaded());
    // The widget has the picture's own size of 20x10, so widget points are picture points: x = 2
    // is in the red half, columns 0 to 9, and x = 17 in the transparent one.
    EXPECT_TRUE(near(pixel_of(*plain, {2, 5}), Qt::red));
    EXPECT_TRUE(near(pixel_of(*tinted, {2, 5}), Qt::blue));
    EXPECT_TRUE(near(pixel_of(*tinted, {17, 5}), Qt::white));  // the page shows through
}

TEST_F(ImageTest, ContainKeepsProportionsInsideTheBox) {
    auto image = image_of("/icon.png", 40, 40);
    image->fit = tk::ImageFit::contain;
    add(image);
    ASSERT_TRUE(loaded());
    // 20x10 scaled to 40x20, centred: rows 10..29 hold the picture.
    EXPECT_TRUE(near(pixel_of(*image, {5, 5}), Qt::white));
    // At a scale of 2, x = 5 falls on source column 2, in the red half. y = 20 lies inside the
    // picture's rows, while 5 and 35 lie in the bands above and below it.
    EXPECT_TRUE(near(pixel_of(*image, {5, 20}), Qt::red));
    EXPECT_TRUE(near(pixel_of(*image, {5, 35}), Qt::white));
}

TEST_F(ImageTest, AnAddressWithABlankLoads) {
    auto image = image_of("/with blank.png", 20, 10);
    add(image);
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(tk::shows_picture(*image));
    EXPECT_EQ(server.request_count("/with blank.png"), 1);
}

TEST_F(ImageTest, APictureIsDecodedAtTheSizeItIsShown) {
    auto image = image_of("/wide.png", 50, 50);
    image->fit = tk::ImageFit::contain;
    add(image);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(tk::widget_of(*image)->sizeHint(), QSize(50, 25));
    EXPECT_TRUE(near(pixel_of(*image, {25, 25}), Qt::red));
}

// Nothing is left to size the picture by once its box went; the next box loads it afresh.
TEST_F(ImageTest, APictureWhoseBoxWentBeforeItCameIsLoadedAgainForTheNextBox) {
    auto holder = make<tk::Container>();
    holder->content = image_of("/held.png", 20, 10);
    add(holder);
    holder->content = nullptr;
    refresh(*holder);
    release_held();
    ASSERT_TRUE(loaded());

    auto late = add(image_of("/held.png", 20, 10));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(tk::widget_of(*late)->sizeHint(), QSize(20, 10));
    EXPECT_TRUE(near(pixel_of(*late, {2, 5}), Qt::red));
    EXPECT_EQ(server.request_count("/held.png"), 2);
}

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// A 91 KB PNG that declares 5600x5600 pixels (125 MB decoded) is refused from its header,
// alone or sixteen times over at distinct addresses.
TEST_F(ImageTest, AnOversizedPictureIsRefusedWithoutGrowingMemory) {
    constexpr int copies = 16;
    black_5600_png();  // before the first measure
    LogCapture log;
    const long before_kib = resident_kib();
    for (const int count : {1, copies}) {
        SCOPED_TRACE(count);
        // A wrapping row shows every image; a list would realise only those in view.
        auto row = make<tk::Row>();
        row->wrap = true;
        for (int i = 0; i < count; ++i) {
            const std::string path = count == 1 ? "/big.png" : "/big-" + std::to_string(i) + ".png";
            row->controls.edit().push_back(image_of(path, 48, 48));
        }
        add(row);
        ASSERT_TRUE(loaded());
        EXPECT_LT(resident_kib() - before_kib, 50 * 1024);
    }
    EXPECT_EQ(log.texts_at("warning").size(), static_cast<std::size_t>(copies + 1));
    EXPECT_TRUE(log.contains("warning", "image " + server.url("/big.png") +
                                            " not loaded: it declares 5600x5600 pixels, more "
                                            "than 16777216"));
}

class RefusedBodies : public ImageTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedBodies, LeaveAnEmptyBoxOfTheGivenSize) {
    // Created before the image is added, so that a warning logged during the load is captured.
    LogCapture log;
    auto image = image_of(GetParam(), 48, 48);
    add(image);
    // Refused loads have to end the count too: loaded() waits for images_loading() to reach 0 and
    // would time out if a failure left it raised.
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(tk::shows_picture(*image));
    // The box keeps its requested size without a picture, so a failed icon does not shift the
    // controls around it.
    EXPECT_EQ(tk::widget_of(*image)->size(), QSize(48, 48));
    EXPECT_TRUE(near(pixel_of(*image, {24, 24}), Qt::white));
    EXPECT_FALSE(log.texts_at("warning").empty());
}

INSTANTIATE_TEST_SUITE_P(Bodies, RefusedBodies,
                         ::testing::Values("/not-a-picture.png", "/huge.png", "/missing.png"));

TEST_F(ImageTest, AddressThatIsNotHttpLeavesAnEmptyBox) {
    auto image = make<tk::Image>();
    image->src = "file:///etc/passwd";
    image->width = 10;
    image->height = 10;
    add(image);
    // Read without waiting through loaded(): an address of this kind must leave no load pending
    // after the add.
    EXPECT_EQ(tk::images_loading(), 0);
    EXPECT_FALSE(tk::shows_picture(*image));
}

}  // namespace
}  // namespace velmora::testing
