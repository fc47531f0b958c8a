#include "host/run_checks.h"
#include "tests/host/runner_fixture.h"

#include <functional>
#include <vector>

namespace {

using console::checked;
using console::RunOptions;

class RunChecks : public RunnerTest {
  protected:
    std::string refusal(const std::function<void(RunOptions&)>& wish) const {
        RunOptions options;
        wish(options);
        return refusal_of([&] { checked(options); });
    }
};

TEST_F(RunChecks, WhatDoesNotGoTogetherIsRefusedInASentence) {
    const std::string replay_pages =
        "a replay has no pages; leave --listen, --name, --password-file and --certificate out.";
    const std::string mqtt_only = "the --mqtt-... options belong to --mqtt HOST:PORT.";
    struct Row {
        std::function<void(RunOptions&)> wish;
        std::string sentence;
    };
    const std::vector<Row> table = {
        {[](RunOptions& o) { o.replay = "scene", o.niceness = "5"; },
         "a replay waits for nobody; leave --niceness out, or start it with nice."},
        {[](RunOptions& o) { o.json = "x"; }, "--json belongs to --replay or --stays."},
        {[](RunOptions& o) { o.seconds = "5"; }, "--seconds belongs to --replay."},
        {[](RunOptions& o) { o.replay = "scene", o.stays = "2026-11-22"; },
         "--replay and --stays are two things; leave one of them out."},
        {[](RunOptions& o) { o.replay = "scene", o.webhook = "http://h/"; },
         "--webhook is for what happens now, not for a replay."},
        {[](RunOptions& o) { o.webhook = "http://h/", o.webhook_ca = "x"; },
         "--webhook-ca belongs to a --webhook of https."},
        {[](RunOptions& o) { o.replay = "scene", o.keep_days = "3"; },
         "a replay keeps no stays; leave --keep-... and --clips out."},
        {[](RunOptions& o) { o.replay = "scene", o.keeps_clips = true; },
         "a replay keeps no stays; leave --keep-... and --clips out."},
        {[](RunOptions& o) { o.replay = "scene", o.listen = "127.0.0.1:1"; }, replay_pages},
        {[](RunOptions& o) { o.replay = "scene", o.certificate = "x"; }, replay_pages},
        {[](RunOptions& o) { o.replay = "scene", o.source = "x.mp4"; },
         "--replay names the video itself; leave --source and --source-file out."},
        {[](RunOptions& o) { o.replay = "rtsp://127.0.0.1/x"; },
         "--replay needs a video file or scene: rtsp://127.0.0.1/x has no time of its own."},
        {[](RunOptions& o) { o.replay = "/dev/video0"; },
         "--replay needs a video file or scene: /dev/video0 has no time of its own."},
        {[](RunOptions& o) { o.mqtt_user = "me"; }, mqtt_only},
        {[](RunOptions& o) { o.mqtt_prefix = "gate"; }, mqtt_only},
        {[](RunOptions& o) { o.replay = "scene", o.mqtt = "h:1"; },
         "--mqtt is for what happens now, not for a replay."},
        {[](RunOptions& o) { o.mqtt = "h:1", o.mqtt_password_file = "x"; }, "--mqtt-password-file needs --mqtt-user."},
        {[](RunOptions& o) { o.stream = "1280x720"; }, "--stream says what --record records."},
        {[](RunOptions& o) { o.listen = "0.0.0.0:8080"; },
         "--listen 0.0.0.0:8080 lets others reach the camera's picture and settings; give a --password-file with a "
         "line user:password."},
        {[](RunOptions& o) { o.listen = "[::]:8080"; },
         "--listen [::]:8080 lets others reach the camera's picture and settings; give a --password-file with a "
         "line user:password."},
    };
    for (const auto& [wish, sentence] : table)
        EXPECT_EQ(refusal(wish), sentence);
}

TEST_F(RunChecks, WhatIsNotThereIsRefusedInASentence) {
    const std::string none = path("none");
    const std::string text = file("text", "nothing\n");
    struct Row {
        std::function<void(RunOptions&)> wish;
        std::string sentence;
    };
    const std::vector<Row> table = {
        {[&](RunOptions& o) { o.source = none; },
         "there is no video \"" + none + "\"; --source takes scene, a file, an rtsp:// address or a camera."},
        {[&](RunOptions& o) { o.source = folder; }, "the video \"" + folder.string() + "\" cannot be read."},
        {[&](RunOptions& o) { o.source = "x.mp4", o.source_file = text; },
         "--source and --source-file name the video twice; leave one of them out."},
        {[&](RunOptions& o) { o.source_file = none; },
         "the file \"" + none + "\" with the video's address cannot be read."},
        {[&](RunOptions& o) { o.source_file = text; },
         "the first line of \"" + text + "\" is to be an rtsp:// address."},
        {[&](RunOptions& o) { o.replay = "scene", o.source_file = file("address", "rtsp://camera/\n"); },
         "--replay names the video itself; leave --source and --source-file out."},
        {[&](RunOptions& o) { o.inference = text; },
         "no inference service listens at \"" + text + "\"; start it with ./run --inference-service SOCKET."},
        {[&](RunOptions& o) { o.model = none; }, "the model \"" + none + "\" is no file that can be read."},
        {[&](RunOptions& o) { o.certificate = none; }, "the certificate \"" + none + "\" is no file that can be read."},
        {[&](RunOptions& o) { o.certificate = text; },
         "the certificate \"" + text + "\" is to hold a private key and a certificate, both in PEM form."},
        {[&](RunOptions& o) { o.password_file = none; },
         "the password file \"" + none + "\" is no file that can be read."},
        {[&](RunOptions& o) { o.mqtt = "h:1", o.mqtt_user = "me", o.mqtt_password_file = none; },
         "the password file \"" + none + "\" cannot be read."},
        {[&](RunOptions& o) { o.mqtt = "h:1", o.mqtt_ca = none; },
         "the certificate file \"" + none + "\" cannot be read."},
        {[&](RunOptions& o) { o.record = path("x.avi"); },
         "--record writes an MP4 file; \"" + path("x.avi") + "\" must end in .mp4."},
        {[&](RunOptions& o) { o.record = file("real.mp4"); },
         "\"" + path("real.mp4") + "\" is there already; give the recording another name, or --overwrite."},
        {[&](RunOptions& o) { o.overwrites = true; }, "--overwrite lets --record replace a file."},
        {[&](RunOptions& o) { o.record = none + "/x.mp4"; }, "there is no folder \"" + none + "\" for the recording."},
        {[&](RunOptions& o) { o.replay = "scene", o.json = none + "/x"; }, "\"" + none + "/x\" cannot be written."},
        {[&](RunOptions& o) { o.replay = "scene", o.json = folder; }, "\"" + folder.string() + "\" cannot be written."},
    };
    for (const auto& [wish, sentence] : table)
        EXPECT_EQ(refusal(wish), sentence);
}

TEST_F(RunChecks, APipeIsNoVideo) {
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    EXPECT_EQ(refusal([&](RunOptions& o) { o.source = path("pipe"); }),
              "the video \"" + path("pipe") + "\" cannot be read.");
}

TEST_F(RunChecks, WithoutOptionsNothingIsChanged) {
    const RunOptions options = checked({});
    EXPECT_EQ(options.source, "scene");
    EXPECT_EQ(options.seconds, "");
}

TEST_F(RunChecks, FilesAreGivenWithTheirFullPaths) {
    std::filesystem::create_symlink(file("real.mp4"), path("video.mp4"));
    const std::string pem = "-----BEGIN PRIVATE KEY-----\n-----BEGIN CERTIFICATE-----\n";
    RunOptions options;
    options.source = path("video.mp4");
    options.model = file("network.tflite");
    options.certificate = file("both.pem", pem);
    options.record = path("./new.mp4");
    options = checked(options);
    EXPECT_EQ(options.source, path("real.mp4"));
    EXPECT_EQ(options.model, path("network.tflite"));
    EXPECT_EQ(options.certificate, path("both.pem"));
    EXPECT_EQ(options.record, path("new.mp4"));
    EXPECT_FALSE(std::filesystem::exists(options.record)) << "nothing is made yet";
    options.record = path("real.mp4");
    options.overwrites = true;
    EXPECT_EQ(checked(options).record, path("real.mp4"));
}

TEST_F(RunChecks, AnAddressIsTheFirstLineOfItsFile) {
    RunOptions options;
    options.source_file = file("address", "rtsp://anna:secret@camera/stream\r\nmore\n");
    EXPECT_EQ(checked(options).source, "rtsp://anna:secret@camera/stream");
}

TEST_F(RunChecks, TheSceneIsReplayedForAMinuteAndAHalfAndAFileToItsEnd) {
    RunOptions options;
    options.replay = "scene";
    EXPECT_EQ(checked(options).seconds, "90");
    options.seconds = "4";
    EXPECT_EQ(checked(options).seconds, "4");
    options.seconds = "";
    options.replay = file("video.mp4");
    EXPECT_EQ(checked(options).seconds, "");
    EXPECT_EQ(checked(options).source, path("video.mp4"));
}

TEST_F(RunChecks, OthersMayReachItWithAPassword) {
    RunOptions options;
    options.listen = "0.0.0.0:8080";
    options.password_file = file("users", "anna:secret\n");
    EXPECT_EQ(refusal_of([&] { checked(options); }), "");
}

} // namespace
