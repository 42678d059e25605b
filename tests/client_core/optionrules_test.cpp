/*
 * Tests the option rules. NormalizeOptions forces stored numbers back into their ranges, empties
 * the per-torrent texts and ends folder paths with a separator. The dialog's radio groups map
 * between stored values and button indexes. Box texts are parsed into the default port, the forced
 * address and the proxy record. Each case starts from a fresh QAppOption and checks the fields it
 * set.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "client/core/qoptionrules.h"

namespace {

// One field set out of range (or at the edge of a box's range), and the value it must become.
struct IntCase {
    const char* name;
    // A pointer to member, so one loop can set and check any int32_t field of QAppOption.
    int32_t QAppOption::*field;
    int32_t given;
    int32_t expected;
};

TEST(NormalizeOptions, ForcesEveryNumberIntoItsRange) {
    // An out-of-range value falls back to a fixed default instead of being clamped to the nearest
    // edge. EverySave 100 becomes 1, not 99, and ErrorRetry 1024 becomes 900 while 1023 is kept.
    const IntCase cases[] = {
        {"EverySave at its box's top", &QAppOption::EverySave, 100, 1},
        {"EverySave 0", &QAppOption::EverySave, 0, 1},
        {"EverySave kept", &QAppOption::EverySave, 99, 99},
        {"MaxRunning at its box's top", &QAppOption::MaxRunning, 100, 3},
        {"ErrorDelay at its box's top", &QAppOption::ErrorDelay, 128, 10},
        {"ErrorRetry 0", &QAppOption::ErrorRetry, 0, 900},
        {"ErrorRetry 1024", &QAppOption::ErrorRetry, 1024, 900},
        {"ErrorRetry kept", &QAppOption::ErrorRetry, 1023, 1023},
        {"Scale 1024", &QAppOption::Scale, 1024, 10},
        {"DownloadSpeed 0", &QAppOption::DownloadSpeed, 0, 300},
        {"UploadSpeed 0", &QAppOption::UploadSpeed, 0, 100},
        {"DefaultPort 0", &QAppOption::DefaultPort, 0, 6881},
        {"DefaultPort 65535", &QAppOption::DefaultPort, 65535, 6881},
        {"DefaultPort kept", &QAppOption::DefaultPort, 65534, 65534},
        {"FreeRatio negative", &QAppOption::FreeRatio, -1, 32},
        {"FreeRatio 0 kept", &QAppOption::FreeRatio, 0, 0},
    };
    for (const IntCase& c : cases) {
        QAppOption option;
        // Only the field under test is set, on an otherwise default record.
        option.*c.field = c.given;
        NormalizeOptions(&option);
        EXPECT_EQ(c.expected, option.*c.field) << c.name;
    }
}

TEST(NormalizeOptions, ForcesTheDefaultJobOptions) {
    QAppOption option;
    // c refers into option, so the checks below see the values NormalizeOptions corrected in
    // place. MaxUpload 129 becomes 0, while MaxDownload 0 becomes 10.
    QJobControl& c = option.FOption.Control;
    c.MaxDownload = 0;
    c.MaxUpload = 129;
    c.ErrorRetry = 10241;
    c.ErrorDelay = 601;
    c.UploadRatio = 0;
    c.CacheSize = 1025;
    c.ReseedTime = 0;
    c.DownloadSpeed = 0;
    c.UploadSpeed = -5;
    NormalizeOptions(&option);
    EXPECT_EQ(10, c.MaxDownload);
    EXPECT_EQ(0, c.MaxUpload);
    EXPECT_EQ(900, c.ErrorRetry);
    EXPECT_EQ(6, c.ErrorDelay);
    EXPECT_EQ(22, c.UploadRatio);
    EXPECT_EQ(60, c.CacheSize);
    EXPECT_EQ(12, c.ReseedTime);
    EXPECT_EQ(300, c.DownloadSpeed);
    EXPECT_EQ(100, c.UploadSpeed);
}

TEST(NormalizeOptions, EmptiesThePerTorrentTextsAndEndsFoldersWithASeparator) {
    QAppOption option;
    option.FOption.Comment = "c";
    option.FOption.Refer = "r";
    option.FOption.Rename = "n";
    option.FOption.SaveTo = "/data/in";
    option.TorrentPath = "/data/t/";
    // A folder that already ends in "/" is left as is. An empty folder stays empty rather than
    // becoming "/".
    NormalizeOptions(&option);
    EXPECT_TRUE(option.FOption.Comment.IsEmpty());
    EXPECT_TRUE(option.FOption.Refer.IsEmpty());
    EXPECT_TRUE(option.FOption.Rename.IsEmpty());
    EXPECT_EQ("/data/in/", option.FOption.SaveTo);
    EXPECT_EQ("/data/t/", option.TorrentPath);

    QAppOption empty;
    NormalizeOptions(&empty);
    EXPECT_TRUE(empty.TorrentPath.IsEmpty());
    EXPECT_TRUE(empty.FOption.SaveTo.IsEmpty());
    NormalizeOptions(nullptr);  // a missing record changes nothing and does not fail
}

TEST(OptionRules, RadioGroupsOpenOnTheirFallbackAndStoreItsValue) {
    // An out-of-range stored value opens the group on its fallback button, and storing that button
    // writes the fallback value back. The loops check that each valid value survives the round
    // trip.
    EXPECT_EQ(1, JobTypeIndex(QJobType(5)));  // immediately
    EXPECT_EQ(jtImmediately, JobTypeValue(JobTypeIndex(QJobType(5))));
    EXPECT_EQ(1, EventLogIndex(7));     // typical
    EXPECT_EQ(3, EventLogIndex(0));     // none
    EXPECT_EQ(3, DoubleClickIndex(0));  // explore
    for (int32_t v : {1, 2, 3, 4}) EXPECT_EQ(v, DoubleClickValue(DoubleClickIndex(v)));
    for (QJobType v : {jtManual, jtImmediately, jtScheduled})
        EXPECT_EQ(v, JobTypeValue(JobTypeIndex(v)));
    for (int32_t v : {0, 1, 2, 3}) EXPECT_EQ(v, EventLogValue(EventLogIndex(v)));
}

TEST(OptionRules, NumbersFromBoxTexts) {
    struct {
        const char* text;
        int32_t port;
    } cases[] = {{"abc", 6881},         {"", 6881}, {" 7000 ", 7000}, {"12x", 6881},
                 {"99999999999", 6881}, {"-3", -3}};
    // "-3" parses unchanged: the parser only rejects text that is not a whole number, and range
    // checks are left to NormalizeOptions, as the loop below shows for 0 and 65535.
    for (const auto& c : cases) EXPECT_EQ(c.port, DefaultPortFromText(c.text)) << c.text;
    // Whatever the box held, the stored port ends in range.
    for (const char* text : {"abc", "0", "65535"}) {
        QAppOption option;
        option.DefaultPort = DefaultPortFromText(text);
        NormalizeOptions(&option);
        EXPECT_EQ(6881, option.DefaultPort) << text;
    }
}

TEST(OptionRules, ForcedAddressIsTrimmedAndCutTo120) {
    // Surrounding blanks are trimmed, and longer input is cut to its first 120 characters.
    EXPECT_EQ(std::string(120, '7'), PortMapAddressFromText(std::string(130, '7')));
    EXPECT_EQ("10.0.0.1", PortMapAddressFromText("  10.0.0.1 "));
}

TEST(ProxyFields, ReadFromTheBoxes) {
    struct {
        const char* port;
        uint16_t expected;
    } ports[] = {{"abc", 8080}, {"70000", 4464}, {" 3128 ", 3128}, {"", 8080}};
    for (const auto& c : ports) {
        QProxy record = ReadProxyFields({"127.0.0.1", c.port, "", "", true});
        EXPECT_EQ(c.expected, record.port) << c.port;
    }
    // Server and user are trimmed, but the password is kept exactly. The address is stored in
    // network byte order, the timeout is -1, and an empty server gives all ones.
    QProxy record = ReadProxyFields({" 127.0.0.2 ", "3128", "  ann  ", "  se cret ", false});
    EXPECT_EQ(htonl(0x7F000002), record.address);
    EXPECT_EQ("ann", record.user);
    EXPECT_EQ("  se cret ", record.password);
    EXPECT_FALSE(record.enabled);
    EXPECT_EQ(-1, record.timeout);
    EXPECT_EQ(0xFFFFFFFFu, ReadProxyFields({"", "3128", "", "", true}).address);
}

TEST(ProxyFields, AnUnresolvableServerShowsAsNoneAndUnticked) {
    // A name that does not resolve is stored as all ones. ShowProxyFields shows that address
    // unticked, even though enabled was given. A default record shows 0.0.0.0.
    QProxy record = ReadProxyFields({"no-such-host.invalid", "3128", "u", "p", true});
    QProxyFields shown = ShowProxyFields(record);
    EXPECT_EQ("255.255.255.255", shown.server);
    EXPECT_FALSE(shown.enabled);
    EXPECT_EQ("3128", shown.port);

    EXPECT_EQ("0.0.0.0", ShowProxyFields(QProxy()).server);
    QProxyFields usable = ShowProxyFields(ReadProxyFields({"127.0.0.1", "3128", "", "", true}));
    EXPECT_EQ("127.0.0.1", usable.server);
    EXPECT_TRUE(usable.enabled);
}

}  // namespace
