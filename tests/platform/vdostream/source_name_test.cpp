#include "platform/vdostream/source_name.h"
#include "tests/platform/vdostream/test_video.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>

namespace {

using test_video::environment;
using test_video::TemporaryFolder;

std::string name_or_reason() {
    try {
        return vdostream::source_name();
    } catch (const vdostream::Failure& failure) {
        return failure.sentence;
    }
}

std::string name_in(const std::string& text) {
    const TemporaryFolder folder;
    test_video::write_file(folder / "source", {text.begin(), text.end()});
    const environment set{{"KORVEX_VDO_SOURCE_FILE", folder / "source"}, {"KORVEX_VDO_SOURCE", "scene"}};
    return name_or_reason();
}

TEST(SourceNameTest, IsTheFirstLineOfTheFileThatIsNamed) {
    const std::string url = "rtsp://me:secret@camera/live";
    EXPECT_EQ(name_in(url), url);
    EXPECT_EQ(name_in(url + "\n"), url);
    EXPECT_EQ(name_in(" " + url + " \r\nnothing else counts\n"), url);
    EXPECT_EQ(name_in("/videos/a name with blanks.avi\n"), "/videos/a name with blanks.avi");
}

TEST(SourceNameTest, IsInTheEnvironmentOtherwise) {
    const environment set{{"KORVEX_VDO_SOURCE_FILE", ""}, {"KORVEX_VDO_SOURCE", "/dev/video0"}};
    EXPECT_EQ(vdostream::source_name(), "/dev/video0");
    const environment nothing{{"KORVEX_VDO_SOURCE", ""}};
    EXPECT_EQ(vdostream::source_name(), "scene");
}

TEST(SourceNameTest, AFileThatGivesNoneIsAnErrorAndNotAWait) {
    EXPECT_THAT(name_in(""),
                testing::EndsWith("source must be an ordinary one whose first line is a video source, such as "
                                  "rtsp://camera/stream"));
    EXPECT_THAT(name_in("\nrtsp://camera/live\n"), testing::HasSubstr("must be an ordinary one"));
    const TemporaryFolder folder;
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    for (const auto& [file, reason] : {std::pair{"pipe", "must be an ordinary one"},
                                       {"missing", "cannot be read: No such file or directory"},
                                       {"", "must be an ordinary one"}}) {
        const environment set{{"KORVEX_VDO_SOURCE_FILE", folder / file}};
        std::string message;
        EXPECT_EQ(test_video::new_stream({{"width", 64}, {"height", 48}}, &message), nullptr);
        EXPECT_THAT(message, testing::HasSubstr(reason));
    }
}

TEST(SourceNameTest, IsSaidWithoutItsPassword) {
    EXPECT_EQ(vdostream::printable("rtsp://me:secret@camera/live"), "rtsp://...@camera/live");
    EXPECT_EQ(vdostream::printable("rtsp://me:sec@ret@camera/live"), "rtsp://...@camera/live");
    EXPECT_EQ(vdostream::printable("rtsp://camera/live"), "rtsp://camera/live");
    EXPECT_EQ(vdostream::printable("/a@b.avi"), "/a@b.avi");
}

/** The exit status of korvex_check_video. */
int check_video(const std::string& source, const std::string& source_file = "") {
    const environment set{{"KORVEX_VDO_SOURCE", source}, {"KORVEX_VDO_SOURCE_FILE", source_file}};
    const int status = std::system(KORVEX_CHECK_VIDEO " 2>/dev/null");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SourceNameTest, IsWhatTheCheckOfTheVideoLooksAt) {
    const TemporaryFolder folder;
    test_video::write_video({folder / "five.avi"});
    const auto in_file = [&](const std::string& text) {
        test_video::write_file(folder / "source", {text.begin(), text.end()});
        return folder / "source";
    };
    EXPECT_EQ(check_video(folder / "five.avi"), 0);
    EXPECT_EQ(check_video(folder / "none.avi"), 1);
    EXPECT_EQ(check_video("scene", in_file(folder / "five.avi")), 0);
    EXPECT_EQ(check_video("scene", in_file(folder / "none.avi")), 1);
    EXPECT_EQ(check_video("scene", in_file("")), 1);
    // A camera may come later.
    EXPECT_EQ(check_video("scene", in_file("rtsp://127.0.0.1:1/none")), 0);
    EXPECT_EQ(check_video("/dev/video-none"), 0);
}

} // namespace
