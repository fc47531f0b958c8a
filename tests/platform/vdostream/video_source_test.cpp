#include "platform/vdostream/video_source.h"
#include "tests/platform/vdostream/test_video.h"

#include <gmock/gmock.h>

#include <atomic>
#include <csignal>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using test_video::grey_picture;
using test_video::scripted_reader;
using vdostream::picture;
using vdostream::read_result;
using vdostream::source_timing;
using vdostream::video_source;

/** Gives pictures a hundredth of a second apart, without end. */
auto endless() {
    return [index = 0](std::shared_ptr<picture>& next, std::string&) mutable {
        next = std::make_shared<grey_picture>(std::uint8_t{100});
        next->seconds = index++ / 100.0;
        return read_result::picture;
    };
}

/** The next picture after `after`; null with `why` when the source is silent. */
std::shared_ptr<picture> picture_after(video_source& source, std::uint64_t after, std::string& why) {
    const std::atomic<bool> running = true;
    return source.wait_for_picture([after](const picture& it) { return it.sequence > after; }, running, why);
}

TEST(VideoSourceTest, CountsPicturesAndTimeOnThroughTheLoopsOfAFile) {
    auto reader = std::make_unique<scripted_reader>();
    std::atomic<int> openings = 0;
    int index = 0;
    reader->on_open = [&](std::string&) {
        ++openings;
        index = 0;
        return true;
    };
    reader->on_read = [&](std::shared_ptr<picture>& next, std::string&) {
        if (index == 3) {
            return read_result::end;
        }
        next = std::make_shared<grey_picture>(std::uint8_t{100});
        next->seconds = index++ / 100.0;
        return read_result::picture;
    };
    video_source source("loop", std::move(reader), false);
    std::string why;
    ASSERT_TRUE(source.open(why));
    source.start();
    double last = -1.0;
    std::uint64_t sequence = 0;
    while (sequence < 10) {
        const auto next = picture_after(source, sequence, why);
        ASSERT_NE(next, nullptr) << why;
        EXPECT_GT(next->sequence, sequence);
        EXPECT_GT(next->seconds, last);
        EXPECT_NEAR(next->seconds, static_cast<double>(next->sequence - 1) / 100.0, 1e-9);
        sequence = next->sequence;
        last = next->seconds;
    }
    EXPECT_GE(openings, 3);
}

TEST(VideoSourceTest, ASilentSourceIsAnErrorAndNotABlock) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto reader = std::make_unique<scripted_reader>();
    reader->live = true;
    reader->on_read = [released, count = 0](std::shared_ptr<picture>& next, std::string& why) mutable {
        if (count++ == 0) {
            next = std::make_shared<grey_picture>(std::uint8_t{100});
            return read_result::picture;
        }
        released.wait();
        why = "is over";
        return read_result::lost;
    };
    source_timing timing;
    timing.silence = 50ms;
    video_source source("quiet", std::move(reader), false, timing);
    std::string why;
    ASSERT_TRUE(source.open(why));
    EXPECT_NE(picture_after(source, 0, why), nullptr);
    EXPECT_EQ(picture_after(source, 1, why), nullptr);
    EXPECT_EQ(why, "No picture came from quiet");
    EXPECT_EQ(picture_after(source, 1, why), nullptr);
    release.set_value();
}

TEST(VideoSourceTest, ALostCameraIsReopenedAndSpokenOfOnce) {
    auto reader = std::make_unique<scripted_reader>();
    std::atomic<int> openings = 0;
    reader->live = true;
    reader->on_open = [&](std::string& why) {
        ++openings;
        why = "cannot be opened (gone)";
        return openings == 1 || openings == 4;
    };
    std::atomic<int> reads = 0;
    reader->on_read = [&](std::shared_ptr<picture>& next, std::string& why) {
        if (++reads == 2) {
            why = "was lost (cable)";
            return read_result::lost;
        }
        std::this_thread::sleep_for(1ms);
        next = std::make_shared<grey_picture>(std::uint8_t{100});
        next->seconds = reads / 100.0;
        return read_result::picture;
    };
    source_timing timing;
    timing.first_retry = 1ms;
    timing.last_retry = 2ms;
    testing::internal::CaptureStderr();
    {
        video_source source("rtsp://me:secret@camera/live", std::move(reader), false, timing);
        std::string why;
        ASSERT_TRUE(source.open(why));
        EXPECT_NE(picture_after(source, 3, why), nullptr) << why;
    }
    EXPECT_EQ(openings, 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "korvex vdostream: rtsp://...@camera/live was lost (cable); trying again\n"
              "korvex vdostream: rtsp://...@camera/live is back\n");
}

TEST(VideoSourceTest, AFileWithoutAPictureIsTriedAgainAfterAWait) {
    auto reader = std::make_unique<scripted_reader>();
    std::atomic<int> openings = 0;
    reader->on_open = [&](std::string&) { return ++openings > 0; };
    reader->on_read = [](std::shared_ptr<picture>&, std::string&) { return read_result::end; };
    source_timing timing;
    timing.silence = 60ms;
    timing.first_retry = 40ms;
    testing::internal::CaptureStderr();
    {
        video_source source("empty.avi", std::move(reader), false, timing);
        std::string why;
        ASSERT_TRUE(source.open(why));
        source.start();
        EXPECT_EQ(picture_after(source, 0, why), nullptr);
    }
    // 40, 80, 160 ms: a spinning reader would have opened it thousands of times.
    EXPECT_LT(openings, 10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "korvex vdostream: empty.avi holds no picture that can be decoded; trying again\n");
}

TEST(VideoSourceTest, AFileThatDoesNotOpenFailsAtOnceAndACameraIsWaitedFor) {
    for (const bool live : {false, true}) {
        auto reader = std::make_unique<scripted_reader>();
        reader->live = live;
        reader->on_open = [](std::string& why) {
            why = "cannot be opened (gone)";
            return false;
        };
        testing::internal::CaptureStderr();
        {
            video_source source("thing", std::move(reader), false);
            std::string why;
            EXPECT_EQ(source.open(why), live);
            EXPECT_EQ(why, live ? "" : "cannot be opened (gone)");
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  live ? "korvex vdostream: thing cannot be opened (gone); trying again\n" : "");
    }
}

TEST(VideoSourceTest, ItsThreadBlocksEverySignal) {
    std::promise<sigset_t> mask;
    auto reader = std::make_unique<scripted_reader>();
    reader->on_read = [&mask, done = false, next_one = endless()](std::shared_ptr<picture>& next,
                                                                  std::string& why) mutable {
        if (!done) {
            done = true;
            sigset_t now;
            pthread_sigmask(SIG_SETMASK, nullptr, &now);
            mask.set_value(now);
        }
        return next_one(next, why);
    };
    video_source source("signals", std::move(reader), false);
    std::string why;
    ASSERT_TRUE(source.open(why));
    source.start();
    const sigset_t blocked = mask.get_future().get();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGUSR1}) {
        EXPECT_EQ(sigismember(&blocked, signal), 1) << signal;
    }
    sigset_t own;
    pthread_sigmask(SIG_SETMASK, nullptr, &own);
    EXPECT_EQ(sigismember(&own, SIGTERM), 0);
}

TEST(VideoSourceTest, DestroyingItCancelsAReaderThatWaits) {
    auto reader = std::make_unique<scripted_reader>();
    scripted_reader* spy = reader.get();
    reader->live = true;
    reader->on_read = [spy](std::shared_ptr<picture>&, std::string& why) {
        while (!spy->is_cancelled()) {
            std::this_thread::sleep_for(1ms);
        }
        why = "was given up";
        return read_result::lost;
    };
    testing::internal::CaptureStderr();
    {
        video_source source("stuck", std::move(reader), false);
        std::string why;
        ASSERT_TRUE(source.open(why));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(VideoSourceTest, ConvertsAPictureOnceForEachGeometry) {
    grey_picture one(100);
    const vdostream::geometry large{320, 180, 0, vdostream::aspect_rule::fit};
    const vdostream::geometry small{160, 90, 0, vdostream::aspect_rule::fit};
    const auto first = one.in_geometry(large);
    EXPECT_EQ(one.in_geometry(large), first);
    EXPECT_NE(one.in_geometry(small), first);
    EXPECT_EQ(one.conversions, 2);
}

} // namespace
