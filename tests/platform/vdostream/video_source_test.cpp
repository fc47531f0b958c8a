#include "platform/vdostream/ffmpeg_reader.h"
#include "platform/vdostream/video_source.h"
#include "tests/platform/vdostream/rtsp_camera.h"
#include "tests/platform/vdostream/test_video.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test_video::GreyPicture;
using test_video::ReadResult;
using test_video::ScriptedReader;
using vdostream::Picture;
using vdostream::SourceTiming;
using vdostream::VideoSource;

/** Gives pictures a hundredth of a second apart, without end. */
auto endless() {
    return [index = 0](std::shared_ptr<Picture>& next, std::string&) mutable {
        next = std::make_shared<GreyPicture>(std::uint8_t{100});
        next->seconds = index++ / 100.0;
        return ReadResult::picture;
    };
}

/** For a busy machine; and readers that use what stands on a test's stack must not outlast the test. */
SourceTiming patient() {
    SourceTiming timing;
    timing.patience = 10min;
    timing.goodbye = 10min;
    return timing;
}

/** The next picture after `after`, or the newest one again; null with `why` when the source is silent. */
std::shared_ptr<Picture> picture_after(VideoSource& source, std::uint64_t after, std::string& why) {
    const std::atomic<bool> running = true;
    try {
        return source.wait_for_picture([after](const Picture& it) { return it.sequence > after; }, running,
                                       source.deadline(0s));
    } catch (const vdostream::Failure& failure) {
        why = failure.sentence;
        return nullptr;
    }
}

TEST(VideoSourceTest, CountsPicturesAndTimeOnThroughTheLoopsOfAFile) {
    auto reader = std::make_unique<ScriptedReader>();
    std::atomic<int> openings = 0;
    int index = 0;
    reader->on_open = [&](std::string&) {
        ++openings;
        index = 0;
        return true;
    };
    reader->on_read = [&](std::shared_ptr<Picture>& next, std::string&) {
        if (index == 3)
            return ReadResult::end;
        next = std::make_shared<GreyPicture>(std::uint8_t{100});
        next->seconds = index++ / 100.0;
        return ReadResult::picture;
    };
    const auto source = VideoSource::make("loop", std::move(reader), false, patient());
    std::string why;
    ASSERT_TRUE(test_video::opens(*source, why));
    source->start();
    double last = -1.0;
    std::uint64_t sequence = 0;
    while (sequence < 10) {
        const auto next = picture_after(*source, sequence, why);
        ASSERT_NE(next, nullptr) << why;
        EXPECT_GT(next->sequence, sequence);
        EXPECT_GT(next->seconds, last);
        EXPECT_NEAR(next->seconds, static_cast<double>(next->sequence - 1) / 100.0, 1e-9);
        sequence = next->sequence;
        last = next->seconds;
    }
    EXPECT_GE(openings, 3);
}

/** A live reader that gives `times` pictures, stamped with those seconds, then nothing until it is cancelled. */
std::unique_ptr<ScriptedReader> pictures_at(std::vector<double> times) {
    auto reader = std::make_unique<ScriptedReader>();
    reader->live = true;
    reader->on_read = [spy = reader.get(), times = std::move(times),
                       index = std::size_t{0}](std::shared_ptr<Picture>& next, std::string& why) mutable {
        if (index < times.size()) {
            next = std::make_shared<GreyPicture>(std::uint8_t{100});
            next->seconds = times[index++];
            return ReadResult::picture;
        }
        while (!spy->is_cancelled() && !spy->is_to_be_lost)
            std::this_thread::sleep_for(1ms);
        why = "was lost (cable)";
        return ReadResult::lost;
    };
    return reader;
}

/** The mean luma of a frame and its brightest. */
std::pair<double, int> brightness(Picture& shown) {
    const auto bytes = shown.in_geometry({64, 48, 0, vdostream::AspectRule::stretch});
    if (bytes == nullptr) {
        return {-1.0, -1};
    }
    const std::uint8_t* luma = bytes.get();
    return {std::accumulate(luma, luma + 64 * 48, 0.0) / (64 * 48), *std::max_element(luma, luma + 64 * 48)};
}

TEST(VideoSourceTest, ASilentSourceShowsACard) {
    SourceTiming timing = patient();
    timing.silence = 50ms;
    const std::time_t before = std::time(nullptr);
    const auto source = VideoSource::make("quiet", pictures_at({0.0}), false, timing);
    std::string why;
    ASSERT_TRUE(test_video::opens(*source, why));
    const auto real = picture_after(*source, 0, why);
    ASSERT_NE(real, nullptr) << why;
    EXPECT_EQ(real->sequence, 1U);
    const auto card = picture_after(*source, 1, why);
    ASSERT_NE(card, nullptr) << why;
    EXPECT_EQ(card->sequence, 2U);
    EXPECT_GE(source->lost_since(), before);
    EXPECT_LE(source->lost_since(), std::time(nullptr));
    const auto [mean, brightest] = brightness(*card);
    EXPECT_LT(mean, 100.0) << "a plain dark card";
    EXPECT_GT(brightest, 100) << "with letters on it";
    EXPECT_EQ(source->frames_decoded(), 1U) << "of which nobody says that it came from the source";
}

TEST(VideoSourceTest, CardsComeAtTheSourcesPace) {
    SourceTiming timing = patient();
    timing.silence = 10ms;
    auto reader = pictures_at({0.0});
    reader->fps = 50.0;
    const auto source = VideoSource::make("quiet", std::move(reader), false, timing);
    std::string why;
    ASSERT_TRUE(test_video::opens(*source, why));
    double last = -1.0;
    for (std::uint64_t sequence = 1; sequence < 8; ++sequence) {
        const auto next = picture_after(*source, sequence, why);
        ASSERT_NE(next, nullptr) << why;
        EXPECT_EQ(next->sequence, sequence + 1) << "none is left out while somebody waits for each";
        EXPECT_GE(next->seconds - last, 0.0199);
        last = next->seconds;
    }
}

TEST(VideoSourceTest, AReplayShowsNoCard) {
    auto reader = pictures_at({0.0, 3600.0});
    reader->live = false;
    SourceTiming timing = patient();
    timing.patience = 1ms;
    timing.silence = 1ms;
    const auto source = VideoSource::make("film", std::move(reader), true, timing);
    std::string why;
    ASSERT_TRUE(test_video::opens(*source, why));
    source->advance(0.0);
    std::this_thread::sleep_for(20ms);
    const auto shown = picture_after(*source, 0, why);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->sequence, 1U);
    EXPECT_EQ(source->lost_since(), 0);
}

TEST(VideoSourceTest, APictureIsGivenAgainUntilTheNextIsLongOverdue) {
    struct {
        const char* what;
        std::chrono::milliseconds silence;
        double fps;
        std::vector<double> times;
    } const cases[] = {
        {"young", 10min, 100.0, {0.0}},
        {"of a source that says that it is slow", 0ms, 0.0001, {0.0}},
        {"of a source that is", 0ms, 100.0, {0.0, 3600.0}},
    };
    for (const auto& each : cases) {
        SourceTiming timing = patient();
        timing.patience = 1ms;
        timing.silence = each.silence;
        auto reader = pictures_at(each.times);
        reader->fps = each.fps;
        const auto source = VideoSource::make("slow", std::move(reader), false, timing);
        std::string why;
        ASSERT_TRUE(test_video::opens(*source, why));
        while (source->frames_decoded() < each.times.size())
            std::this_thread::sleep_for(1ms);
        const auto first = picture_after(*source, each.times.size() - 1, why);
        ASSERT_NE(first, nullptr) << each.what;
        for (int again = 0; again < 3; ++again)
            EXPECT_EQ(picture_after(*source, first->sequence, why), first) << each.what;
    }
}

TEST(VideoSourceTest, ALostCameraShowsACardUntilItIsBack) {
    SourceTiming timing = patient();
    timing.silence = 10min;
    timing.first_retry = 50ms;
    auto reader = pictures_at({0.0});
    ScriptedReader* spy = reader.get();
    std::atomic<int> openings = 0;
    std::atomic<bool> may_come_back = false;
    reader->on_open = [&](std::string& complaint) {
        complaint = "cannot be opened (cable)";
        return ++openings == 1 || may_come_back;
    };
    reader->on_read = [spy, read = 0](std::shared_ptr<Picture>& next, std::string& complaint) mutable {
        if (read == 1) {
            while (!spy->is_to_be_lost && !spy->is_cancelled()) {
                std::this_thread::sleep_for(1ms);
            }
            complaint = "was lost (cable)";
            ++read;
            return ReadResult::lost;
        }
        if (spy->is_cancelled()) {
            complaint = "was given up";
            return ReadResult::lost;
        }
        next = std::make_shared<GreyPicture>(std::uint8_t{200});
        next->seconds = read++ < 2 ? 0.0 : 0.01 * read;
        std::this_thread::sleep_for(10ms);
        return ReadResult::picture;
    };
    testing::internal::CaptureStderr();
    {
        const auto source = VideoSource::make("camera", std::move(reader), false, timing);
        std::string why;
        ASSERT_TRUE(test_video::opens(*source, why));
        const auto real = picture_after(*source, 0, why);
        ASSERT_NE(real, nullptr) << why;
        EXPECT_EQ(source->lost_since(), 0);
        spy->is_to_be_lost = true;
        auto shown = picture_after(*source, 1, why);
        ASSERT_NE(shown, nullptr) << why;
        EXPECT_LT(brightness(*shown).first, 100.0);
        EXPECT_GT(shown->seconds, real->seconds);
        EXPECT_NE(source->lost_since(), 0);
        may_come_back = true;
        double last = shown->seconds;
        while (source->frames_decoded() < 3) {
            shown = picture_after(*source, shown->sequence, why);
            ASSERT_NE(shown, nullptr) << why;
            EXPECT_GT(shown->seconds, last) << "time only goes on";
            last = shown->seconds;
        }
        EXPECT_EQ(source->lost_since(), 0);
        EXPECT_GT(brightness(*picture_after(*source, shown->sequence, why)).first, 150.0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "korvex vdostream: camera was lost (cable); trying again\nkorvex vdostream: camera is back\n");
}

TEST(VideoSourceTest, NoCallWaitsAsLongAsASecond) {
    const auto source = VideoSource::make("quiet", pictures_at({}), false);
    // A program has to be able to end within that time, whatever the camera does.
    EXPECT_LT(source->deadline(0s) - VideoSource::Clock::now(), 700ms);
    EXPECT_LT(SourceTiming().goodbye, 500ms);
    const auto now = VideoSource::Clock::now();
    EXPECT_GE(source->deadline(1s) - now, 1s) << "but who asked for a picture a second";
}

TEST(VideoSourceTest, ACamerasOpeningWaitsForItsFirstPicture) {
    auto reader = std::make_unique<ScriptedReader>();
    reader->live = true;
    std::atomic<bool> shown = false;
    reader->on_read = [&shown, next_one = endless()](std::shared_ptr<Picture>& next, std::string& why) mutable {
        std::this_thread::sleep_for(20ms);
        shown = true;
        return next_one(next, why);
    };
    SourceTiming timing = patient();
    timing.first_answer = 10min;
    const auto source = VideoSource::make("camera", std::move(reader), false, timing);
    std::string why;
    EXPECT_TRUE(test_video::opens(*source, why));
    EXPECT_TRUE(shown);
}

TEST(VideoSourceTest, ALostCameraIsReopenedAndSpokenOfOnce) {
    auto reader = std::make_unique<ScriptedReader>();
    std::atomic<int> openings = 0;
    reader->live = true;
    reader->on_open = [&](std::string& why) {
        ++openings;
        why = "cannot be opened (gone)";
        return openings == 1 || openings == 4;
    };
    std::atomic<int> reads = 0;
    reader->on_read = [&](std::shared_ptr<Picture>& next, std::string& why) {
        if (++reads == 2) {
            why = "was lost (cable)";
            return ReadResult::lost;
        }
        std::this_thread::sleep_for(1ms);
        next = std::make_shared<GreyPicture>(std::uint8_t{100});
        next->seconds = reads / 100.0;
        return ReadResult::picture;
    };
    SourceTiming timing = patient();
    timing.first_retry = 1ms;
    timing.last_retry = 2ms;
    testing::internal::CaptureStderr();
    {
        const auto source = VideoSource::make("rtsp://me:secret@camera/live", std::move(reader), false, timing);
        std::string why;
        ASSERT_TRUE(test_video::opens(*source, why));
        EXPECT_NE(picture_after(*source, 3, why), nullptr) << why;
    }
    EXPECT_EQ(openings, 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "korvex vdostream: rtsp://...@camera/live was lost (cable); trying again\n"
              "korvex vdostream: rtsp://...@camera/live is back\n");
}

std::ptrdiff_t entries_of(const char* folder) {
    const std::filesystem::directory_iterator all(folder);
    return std::distance(begin(all), end(all));
}

TEST(VideoSourceTest, ACameraThatDiesTwentyTimesComesBackEachTimeAndLeavesNothingBehind) {
    constexpr int pictures = 5;
    constexpr std::size_t deaths = 20;
    const test_video::RtspCamera camera(pictures);
    const auto descriptors = entries_of("/proc/self/fd");
    const auto threads = entries_of("/proc/self/task");
    SourceTiming timing = patient();
    timing.first_retry = 1ms;
    timing.last_retry = 2ms;
    testing::internal::CaptureStderr();
    {
        const auto source = VideoSource::make(
            camera.url(), std::make_unique<vdostream::FfmpegReader>(camera.url(), vdostream::Access::rtsp), false,
            timing);
        std::string why;
        ASSERT_TRUE(test_video::opens(*source, why)) << why;
        std::uint64_t last = 0;
        while (camera.wanted_tracks().size() <= deaths) {
            const auto next = picture_after(*source, last, why);
            ASSERT_NE(next, nullptr) << why;
            last = next->sequence;
        }
        EXPECT_GE(source->frames_decoded(), deaths * pictures);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, testing::HasSubstr(camera.url() + " was lost (End of file); trying again\n"));
    EXPECT_THAT(said, testing::HasSubstr(camera.url() + " is back\n"));
    while (entries_of("/proc/self/task") > threads) {
        std::this_thread::sleep_for(1ms); // a joined thread may stand in the list a moment longer
    }
    EXPECT_EQ(entries_of("/proc/self/fd"), descriptors);
}

TEST(VideoSourceTest, AFileWithoutAPictureIsTriedAgainAfterAWait) {
    auto reader = std::make_unique<ScriptedReader>();
    std::atomic<int> openings = 0;
    reader->on_open = [&](std::string&) { return ++openings > 0; };
    reader->on_read = [](std::shared_ptr<Picture>&, std::string&) { return ReadResult::end; };
    SourceTiming timing = patient();
    timing.patience = 60ms;
    timing.first_retry = 40ms;
    testing::internal::CaptureStderr();
    {
        const auto source = VideoSource::make("empty.avi", std::move(reader), false, timing);
        std::string why;
        ASSERT_TRUE(test_video::opens(*source, why));
        source->start();
        EXPECT_EQ(picture_after(*source, 0, why), nullptr);
    }
    // 40, 80, 160 ms: a spinning reader would have opened it thousands of times.
    EXPECT_LT(openings, 10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "korvex vdostream: empty.avi holds no picture that can be decoded; trying again\n");
}

TEST(VideoSourceTest, AFileThatDoesNotOpenFailsAtOnceAndACameraIsWaitedFor) {
    for (const bool live : {false, true}) {
        auto reader = std::make_unique<ScriptedReader>();
        reader->live = live;
        reader->on_open = [](std::string& why) {
            why = "cannot be opened (gone)";
            return false;
        };
        testing::internal::CaptureStderr();
        {
            const auto source = VideoSource::make("thing", std::move(reader), false, patient());
            std::string why;
            EXPECT_EQ(test_video::opens(*source, why), live);
            EXPECT_EQ(why, live ? "" : "cannot be opened (gone)");
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  live ? "korvex vdostream: thing cannot be opened (gone); trying again\n" : "");
    }
}

TEST(VideoSourceTest, ItsThreadBlocksEverySignal) {
    std::promise<sigset_t> mask;
    auto reader = std::make_unique<ScriptedReader>();
    reader->on_read = [&mask, done = false, next_one = endless()](std::shared_ptr<Picture>& next,
                                                                  std::string& why) mutable {
        if (!done) {
            done = true;
            sigset_t now;
            pthread_sigmask(SIG_SETMASK, nullptr, &now);
            mask.set_value(now);
        }
        return next_one(next, why);
    };
    const auto source = VideoSource::make("signals", std::move(reader), false, patient());
    std::string why;
    ASSERT_TRUE(test_video::opens(*source, why));
    source->start();
    const sigset_t blocked = mask.get_future().get();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGUSR1})
        EXPECT_EQ(sigismember(&blocked, signal), 1) << signal;
    sigset_t own;
    pthread_sigmask(SIG_SETMASK, nullptr, &own);
    EXPECT_EQ(sigismember(&own, SIGTERM), 0);
}

TEST(VideoSourceTest, DestroyingItCancelsAReaderThatWaits) {
    auto reader = std::make_unique<ScriptedReader>();
    ScriptedReader* spy = reader.get();
    reader->live = true;
    reader->on_read = [spy](std::shared_ptr<Picture>&, std::string& why) {
        while (!spy->is_cancelled())
            std::this_thread::sleep_for(1ms);
        why = "was given up";
        return ReadResult::lost;
    };
    SourceTiming timing = patient();
    timing.first_answer = 1ms;
    testing::internal::CaptureStderr();
    {
        const auto source = VideoSource::make("stuck", std::move(reader), false, timing);
        std::string why;
        ASSERT_TRUE(test_video::opens(*source, why));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(VideoSourceTest, NobodyWaitsForAReaderThatNothingCanCancel) {
    // As a name service does that never answers.
    std::promise<void> answer;
    auto reader = std::make_unique<ScriptedReader>();
    reader->live = true;
    const auto alive = std::make_shared<int>(1);
    reader->on_open = [alive = alive, answered = answer.get_future().share()](std::string& why) {
        answered.wait();
        why = "cannot be opened";
        return false;
    };
    SourceTiming timing;
    timing.first_answer = 1ms;
    timing.goodbye = 1ms;
    auto source = VideoSource::make("camera", std::move(reader), false, timing);
    std::string why;
    ASSERT_TRUE(test_video::opens(*source, why));
    std::future<void> end = std::async(std::launch::async, [&source] { source.reset(); });
    EXPECT_EQ(end.wait_for(20s), std::future_status::ready);
    answer.set_value();
    end.wait();
    while (alive.use_count() > 1) {
        std::this_thread::sleep_for(1ms); // then it goes by itself
    }
}

TEST(VideoSourceTest, ConvertsAPictureOnceForEachGeometry) {
    GreyPicture one(100);
    const vdostream::Geometry large{320, 180, 0, vdostream::AspectRule::fit};
    const vdostream::Geometry small{160, 90, 0, vdostream::AspectRule::fit};
    const auto first = one.in_geometry(large);
    EXPECT_EQ(one.in_geometry(large), first);
    EXPECT_NE(one.in_geometry(small), first);
    EXPECT_EQ(one.conversions, 2);
}

} // namespace
