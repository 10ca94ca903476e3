// A visual program's Telegram message on its whole way: veskInterpreter runs
// (SEND_TELEGRAM "..."), veskSocialMedia posts it to the Telegram mock.
#include "BridgeFixture.h"

#include "central/HttpdInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "common/veskEncry.h"
#include "support/WaitUntil.h"

#include <chrono>
#include <regex>

using nlohmann::json;

namespace {

// The texts of the notifications the mock was sent.
std::vector<std::string> notificationTexts(TelegramMock& mock)
{
    std::vector<std::string> texts;
    for (const json& record : mock.records(kPoll)) {
        const json entries = json::parse(record.value("body", ""), nullptr, false);
        if (!entries.is_array())
            continue;
        for (const json& entry : entries)
            if (entry.value("name", "") == "jsonNotifications")
                texts.push_back(veskEncry::base64Decode(entry.value("value", "")));
    }
    return texts;
}

class TelegramMessage : public BridgeFixture {
protected:
    void TearDown() override
    {
        if (_interpreter) {
            EXPECT_EQ(_interpreter->stop(SIGTERM), 0);
        }
        _interpreter.reset();
        BridgeFixture::TearDown();
    }

    // A bridge of its own and a fresh veskInterpreter running the program
    // from its start, so that every request comes from this program and the
    // bridge's 30 s between two messages lets the first one through at once.
    void runProgram(const std::string& program)
    {
        if (_interpreter) {
            ASSERT_EQ(_interpreter->stop(SIGTERM), 0);
        }
        _interpreter.reset();
        _items->getSocialMediaInfoStore()->setRequest102("");
        _root->writeFile("/opt/vesk/config/interpreterScript", veskEncry::base64Encode(program));
        restartDaemon();
        online();
        _requestsBefore = requests();
        ChildProcess::Options options;
        options.env = { { "VESK_TIME_SCALE", "0.1" } };
        options.io = ChildProcess::Io::Capture;
        options.outputDir = _root->dir();
        _interpreter = std::make_unique<ChildProcess>(
            std::vector<std::string> { programPath("interpreter/veskInterpreter") }, options);
    }

    int requests()
    {
        const auto journal = bus().journal();
        return static_cast<int>(std::count(journal.begin(), journal.end(), "signal 1104"));
    }

    std::string logs() const
    {
        return "veskInterpreter:\n" + (_interpreter ? _interpreter->errors() : "") + "\nveskSocialMedia:\n"
            + log();
    }

    std::unique_ptr<ChildProcess> _interpreter;
    int _requestsBefore = 0;
};

} // namespace

TEST_F(TelegramMessage, ProgramTextArrivesAsWritten)
{
    setItem(515, "maxTelegram", "10");
    _items->setText(8, "true", 4); // the clock is synchronised
    _items->getHttpdInfoStore()->setBlocklyEnabled(true);
    // Each message arrives as the hub's local time, a line break, two blanks
    // and the text.
    const std::regex stamped("\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\n  ([^]*)");
    for (const std::string written : { "first", "Grüße", "Тревога: дверь открыта" }) {
        runProgram("(extern SEND_TELEGRAM)(SEND_TELEGRAM \"" + written + "\")");
        ASSERT_TRUE(waitUntil([&] { return !notificationTexts(mock()).empty(); }, std::chrono::seconds(60)))
            << logs();
        const std::string arrived = notificationTexts(mock()).front();
        std::smatch match;
        ASSERT_TRUE(std::regex_match(arrived, match, stamped)) << arrived;
        EXPECT_EQ(match[1].str(), written);
    }

    // An empty text is asked for but hands the bridge nothing to send.
    runProgram("(extern SEND_TELEGRAM)(SEND_TELEGRAM \"\")");
    ASSERT_TRUE(waitUntil([&] { return requests() > _requestsBefore; }, std::chrono::seconds(60))) << logs();
    settle();
    EXPECT_EQ(notificationTexts(mock()), std::vector<std::string> {});
}
