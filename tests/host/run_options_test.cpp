#include "help_text.h"
#include "host/run_options.h"
#include "tests/host/runner_fixture.h"

#include <gmock/gmock.h>

#include <regex>
#include <set>
#include <vector>

namespace {

using console::Environment;
using console::RunOptions;
using testing::ElementsAre;

RunOptions parsed(std::vector<std::string> words) {
    words.insert(words.begin(), "run");
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return console::parse_run_options(static_cast<int>(words.size()), pointers.data());
}

struct WrongUse {
    std::vector<std::string> words;
    std::string sentence;
};

TEST(RunOptions, WhatMakesNoSenseIsRefusedInASentence) {
    const std::string listen = "--listen takes ADDR:PORT with a numeric address, like 127.0.0.1:8080, 0.0.0.0:8080 or "
                               "[::1]:8080, not ";
    const std::string mqtt = "--mqtt is HOST:PORT, like 127.0.0.1:1883 or [::1]:1883, not ";
    const std::string name =
        "--name takes HOST or HOST:PORT, as it stands in a browser's address, or several with commas between, not ";
    const std::string prefix =
        "--mqtt-prefix is the beginning of a topic, without + and # and with no / at either end, not ";
    const std::string webhook = "--webhook is an address like https://example.org/alerts, not ";
    const std::vector<WrongUse> table = {
        {{"--bogus"}, "\"--bogus\" is no option; ./run --help lists them."},
        {{"--accept-eula", "scene"}, "\"scene\" is no option; ./run --help lists them."},
        {{"--bogus=1"}, "\"--bogus=1\" is no option; ./run --help lists them."},
        {{"-x"}, "\"-x\" is no option; ./run --help lists them."},
        {{"--source"}, "--source needs a value; ./run --help says which."},
        {{"--source", ""}, "--source needs a value; ./run --help says which."},
        {{"--accept-eula", "--set"}, "--set needs a value; ./run --help says which."},
        {{"--aspect", "wide"}, "--aspect is fit, crop or stretch, not \"wide\"."},
        {{"--threads", "many"}, "--threads is a number from 1 to 64, not \"many\"."},
        {{"--threads", "0"}, "--threads is a number from 1 to 64, not \"0\"."},
        {{"--threads", "65"}, "--threads is a number from 1 to 64, not \"65\"."},
        {{"--threads", "4\n"}, "--threads is a number from 1 to 64, not \"4\n\"."},
        {{"--niceness", "20"}, "--niceness is a number from -20 to 19, not \"20\"."},
        {{"--niceness", "-21"}, "--niceness is a number from -20 to 19, not \"-21\"."},
        {{"--seconds", "1."}, "--seconds is a number, not \"1.\"."},
        {{"--stream", "large"}, "--stream is a size like 1280x720, not \"large\"."},
        {{"--stream", "0x720"}, "--stream is a size like 1280x720, not \"0x720\"."},
        {{"--set", "Nope"}, "--set takes NAME=VALUE, not \"Nope\"."},
        {{"--set", "=1"}, "--set takes NAME=VALUE, not \"=1\"."},
        {{"--listen", "8080"}, listen + "\"8080\"."},
        {{"--listen", "127.0.0.1"}, listen + "\"127.0.0.1\"."},
        {{"--listen", "127.0.0.1:0"}, listen + "\"127.0.0.1:0\"."},
        {{"--listen", "127.0.0.1:65536"}, listen + "\"127.0.0.1:65536\"."},
        {{"--listen", "example.org:80"}, listen + "\"example.org:80\"."},
        {{"--name", "https://gate"}, name + "\"https://gate\"."},
        {{"--name", "gate:0"}, name + "\"gate:0\"."},
        {{"--name", "gate:65536"}, name + "\"gate:65536\"."},
        {{"--name", "gate,"}, name + "\"gate,\"."},
        {{"--mqtt", "nowhere"}, mqtt + "\"nowhere\"."},
        {{"--mqtt", "127.0.0.1:70000"}, mqtt + "\"127.0.0.1:70000\"."},
        {{"--mqtt", "::1:1883"}, mqtt + "\"::1:1883\"."},
        {{"--mqtt", "h:00"}, mqtt + "\"h:00\"."},
        {{"--keep-days", "0"}, "--keep-days is a number from 1 to 9999, not \"0\"."},
        {{"--webhook", "example.org"}, webhook + "\"example.org\"."},
        {{"--webhook", "ftp://example.org/"}, webhook + "\"ftp://example.org/\"."},
        {{"--webhook", "https://"}, webhook + "\"https://\"."},
        {{"--webhook", "https://h:70000/"}, webhook + "\"https://h:70000/\"."},
        {{"--webhook", "https://h/a b"}, webhook + "\"https://h/a b\"."},
        {{"--webhook", "https://h/#part"}, webhook + "\"https://h/#part\"."},
        {{"--keep-mb", "1e3"}, "--keep-mb is a number from 1 to 9999999, not \"1e3\"."},
        {{"--mqtt-prefix", "a/#"}, prefix + "\"a/#\"."},
        {{"--mqtt-prefix", "/a"}, prefix + "\"/a\"."},
        {{"--mqtt-prefix", "a/"}, prefix + "\"a/\"."},
    };
    for (const auto& [words, sentence] : table)
        EXPECT_EQ(refusal_of([&words = words] { parsed(words); }), sentence);
}

TEST(RunOptions, WhatMakesSenseIsTakenAsItWasTyped) {
    const std::vector<std::vector<std::string>> table = {
        {"--aspect", "crop"},
        {"--threads", "64"},
        {"--niceness", "-20"},
        {"--niceness", "-5"},
        {"--niceness", "19"},
        {"--seconds", "0.25"},
        {"--stream", "640x360"},
        {"--listen", "[::1]:8080"},
        {"--name", "gate.example.org:65535,[::1]:1,x"},
        {"--listen", "localhost:65535"},
        {"--listen", "0.0.0.0:00080"},
        {"--mqtt", "[fe80::1]:1883"},
        {"--mqtt", "broker.example.org:1"},
        {"--mqtt-prefix", "a/b"},
        {"--mqtt-user", "--me"},
        {"--json", "a file"},
        {"--webhook", "http://h"},
        {"--webhook", "https://me:secret@[::1]:8443/a/b?c=d"},
    };
    for (const std::vector<std::string>& words : table) {
        const RunOptions options = parsed(words);
        for (const console::Option& option : console::option_table()) {
            const std::string& value = options.*option.value;
            if (words[0] == std::string("--") + option.name)
                EXPECT_EQ(value, words[1]);
            else
                EXPECT_EQ(value, RunOptions().*option.value) << option.name;
        }
    }
}

TEST(RunOptions, TheLastOfAnOptionCountsAndEverySetting) {
    const RunOptions options =
        parsed({"--model", "a", "--set", "A=1", "--model", "fast", "--set", "B==", "--accept-eula"});
    EXPECT_EQ(options.model, "fast");
    EXPECT_THAT(options.settings, ElementsAre("A=1", "B=="));
    EXPECT_TRUE(options.accepts_eula);
    EXPECT_FALSE(parsed({}).accepts_eula);
    EXPECT_TRUE(parsed({"--overwrite"}).overwrites);
    EXPECT_FALSE(parsed({}).overwrites);
}

TEST(RunOptions, HelpIsAskedForByTwoNames) {
    EXPECT_TRUE(parsed({"--help"}).wants_help);
    EXPECT_TRUE(parsed({"-h", "--threads", "many"}).wants_help);
    EXPECT_FALSE(parsed({}).wants_help);
}

TEST(RunOptions, TheHelpNamesEveryOptionAndNoOther) {
    std::set<std::string> table = {"set", "accept-eula", "overwrite", "clips", "help"};
    for (const console::Option& option : console::option_table())
        table.insert(option.name);
    std::set<std::string> named;
    const std::string text = console::help_text;
    const std::regex option("--([a-z]+(-[a-z]+)*)");
    for (std::sregex_iterator found(text.begin(), text.end(), option), end; found != end; ++found)
        named.insert((*found)[1]);
    EXPECT_EQ(named, table);
}

TEST(RunOptions, TheProgramsHearOfThemByVariables) {
    const RunOptions options = parsed({"--source",
                                       "x.mp4",
                                       "--aspect",
                                       "crop",
                                       "--threads",
                                       "2",
                                       "--inference",
                                       "s",
                                       "--mqtt",
                                       "h:1",
                                       "--mqtt-user",
                                       "me",
                                       "--mqtt-password-file",
                                       "p",
                                       "--mqtt-ca",
                                       "c",
                                       "--mqtt-prefix",
                                       "gate",
                                       "--webhook",
                                       "https://h/x",
                                       "--webhook-ca",
                                       "w",
                                       "--clips",
                                       "--keep-days",
                                       "7",
                                       "--keep-mb",
                                       "50",
                                       "--json",
                                       "x"});
    const Environment expected = {{"HOME", "/home"},
                                  {"KORVEX_CLIPS", "1"},
                                  {"KORVEX_VDO_SOURCE", "x.mp4"},
                                  {"KORVEX_VDO_ASPECT", "crop"},
                                  {"KORVEX_MQTT", "h:1"},
                                  {"KORVEX_LAROD_THREADS", "2"},
                                  {"KORVEX_INFERENCE", "s"},
                                  {"KORVEX_MQTT_USER", "me"},
                                  {"KORVEX_MQTT_PASSWORD_FILE", "p"},
                                  {"KORVEX_MQTT_CA_FILE", "c"},
                                  {"KORVEX_STAYS_DAYS", "7"},
                                  {"KORVEX_STAYS_MB", "50"},
                                  {"KORVEX_WEBHOOK", "https://h/x"},
                                  {"KORVEX_WEBHOOK_CA", "w"},
                                  {"KORVEX_MQTT_PREFIX", "gate"}};
    EXPECT_EQ(console::with_options({{"HOME", "/home"}, {"KORVEX_VDO_SOURCE_FILE", "old"}}, options), expected);
}

TEST(RunOptions, AnAddressThatStandsInAFileIsInNoVariable) {
    RunOptions options;
    options.source = "rtsp://anna:secret@camera/";
    options.source_file = "/address";
    const Environment expected = {{"KORVEX_VDO_SOURCE_FILE", "/address"}};
    EXPECT_EQ(console::with_options({{"KORVEX_VDO_SOURCE", "old"}}, options), expected);
}

} // namespace
