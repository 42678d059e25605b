/*
 * Tests the global message table: its fixed slots and keys, the check that a translated format
 * takes the same arguments as the English one, loading texts from a language source, and the hook
 * through which engine and storage lookups read the table. FakeLanguage serves texts from a map
 * and records the English defaults the loader offers it. The fixture resets the shared table
 * before and after each test. The hook test also resets it midway, to show that lookups return to
 * English.
 */
#include "client/core/msgtable.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <map>
#include <string>
#include <vector>

#include "engine/qengineoptions.h"
#include "storage/qenglishtexts.h"
#include "storage/qstorageoptions.h"

namespace {

// A language file as the table sees it: texts by key (any case), and the defaults recorded.
struct FakeLanguage : QMessageLanguage {
    // When false, loading returns NoLanguage and records nothing.
    bool hasFile = true;
    std::map<std::string, std::string> texts;
    std::vector<std::pair<std::string, std::string>> recorded;
    bool HasLanguageFile() const override { return hasFile; }
    // Keys match without regard to case, which the "statusbar" and "STOPPED" entries rely on. An
    // empty text counts as not found, so its slot keeps the English text.
    bool GetText(const std::string& key, std::string& text) const override {
        for (const auto& [k, t] : texts)
            if (strcasecmp(k.c_str(), key.c_str()) == 0) {
                text = t;
                return !t.empty();
            }
        return false;
    }
    // Collects each key and English text the loader offers, so tests can check the count, the
    // order and the exact pairs.
    void AddDefault(const std::string& key, const std::string& text) override {
        recorded.emplace_back(key, text);
    }
};

struct MessageTableTest : ::testing::Test {
    // Resetting at both ends keeps a language loaded in one test from reaching another through the
    // shared table.
    void SetUp() override { ResetMessageTable(); }
    void TearDown() override { ResetMessageTable(); }
};

TEST_F(MessageTableTest, NinetyFiveKeysAndTwoFixedFolderNames) {
    int keyed = 0;
    // Keyless slots are skipped. Each keyed slot must map back to itself through FindMessageKey,
    // which proves the keys are unique, and must carry a non-empty English text.
    for (int i = 0; i < kMessageSlotCount; ++i) {
        const char* key = MessageKey(TMessageId(i));
        if (!key) continue;
        ++keyed;
        EXPECT_EQ(FindMessageKey(key), i) << key;  // unique
        EXPECT_STRNE(MessageText(TMessageId(i)), "") << key;
    }
    // The 95 keyed slots and the two keyless folder names make up the 97 slots. The folder names
    // sit right after miNOJOBSELECTED and right before miSELECTFOLDER. Having no key, they cannot
    // be renamed by a file, and looking up "Downloads" finds nothing.
    EXPECT_EQ(keyed, 95);
    EXPECT_EQ(kMessageSlotCount, 97);
    EXPECT_EQ(miDownloads, miNOJOBSELECTED + 1);
    EXPECT_EQ(miSELECTFOLDER, miTrashBox + 1);
    EXPECT_EQ(MessageKey(miDownloads), nullptr);
    EXPECT_EQ(MessageKey(miTrashBox), nullptr);
    EXPECT_STREQ(MessageText(miDownloads), "Downloads");
    EXPECT_STREQ(MessageText(miTrashBox), "TrashBox");
    // The lookup ignores case: the lower-case key finds the STATUSBAR slot.
    EXPECT_EQ(FindMessageKey("statusbar"), miSTATUSBAR);
    EXPECT_EQ(FindMessageKey("Downloads"), -1);
    EXPECT_STREQ(MessageText(miSTATUSBAR),
                 "%d Running (%d Downloading, %d Seeding), %d Waiting, %d Scheduled");
    // The stored job's page titles as the table gives them.
    EXPECT_STREQ(MessageText(miTorrentJobSize), "Total Size");
    EXPECT_STREQ(MessageText(miTorrentJobTime), "Job Time");
}

TEST(MessageFormat, ConversionsMustMatchTheEnglishText) {
    struct Case {
        const char* english;
        const char* candidate;
        bool same;
    };
    const char* status = "%d Running (%d Downloading, %d Seeding), %d Waiting, %d Scheduled";
    // Conversions must match one for one, in order. Words, widths and flags may differ, and "%%"
    // takes no argument. A length modifier, a "*" width, "%n" or a trailing lone "%" makes the
    // texts differ.
    const Case cases[] = {
        {status, "%d laufen (%d laden, %d verteilen), %d warten, %d geplant", true},
        {status, "%d/%d/%d/%d/%d", true},               // words are free
        {status, "%5d %-3d %03d %d %d 100%%", true},    // width and flags; "%%" is no argument
        {status, "%s laufen (%d, %d), %d, %d", false},  // a text read from an integer
        {status, "%d %d %d %d", false},                 // one missing
        {status, "%d %d %d %d %d %d", false},           // one too many
        {status, "%d %d %d %d %ld", false},             // a length modifier
        {status, "%d %d %d %d %*d", false},             // a width read from the arguments
        {status, "%d %d %d %d %n", false},              // a write through an argument
        {status, "%d %d %d %d %", false},               // a lone "%" at the end
        {"The computer will be shutdown in %d seconds.", "Noch %d Sekunden.", true},
        {"The computer will be shutdown in %d seconds.", "Noch Sekunden.", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameFormatConversions(c.english, c.candidate), c.same) << c.candidate;
}

TEST_F(MessageTableTest, LoadRecordsEveryEnglishTextAndTakesTheFilesTexts) {
    FakeLanguage lang;
    lang.texts = {{"statusbar", "%d a (%d b, %d c), %d d, %d e"},
                  {"STOPPED", "Angehalten!"},
                  {"ShutdownPrompt", "In %s Sekunden."},  // refused: keeps the English text
                  {"Downloads", "Heruntergeladen"},       // a keyless slot: never asked
                  {"JOBEXIST", ""}};                      // empty: keeps the English text
    // The loader offers every keyed slot's English text first. It then takes the file's text only
    // where that text is non-empty and has the same conversions as the English.
    EXPECT_EQ(LoadMessageTable(lang, false), TMessageLoad::Loaded);

    // One record per keyed slot, starting with CONNECTING, so recording follows slot order and
    // skips the keyless slots.
    ASSERT_EQ(lang.recorded.size(), 95u);
    EXPECT_EQ(lang.recorded.front(),
              std::make_pair(std::string("CONNECTING"), std::string("Connecting to server: ")));
    // Both keyless slots lie before STATUSBAR, so its record sits at its slot minus two. The key
    // is recorded in the table's upper-case spelling, even though the file gave it in lower case.
    EXPECT_EQ(lang.recorded[miSTATUSBAR - 2].first, "STATUSBAR");
    EXPECT_EQ(lang.recorded[miSTATUSBAR - 2].second,
              "%d Running (%d Downloading, %d Seeding), %d Waiting, %d Scheduled");

    EXPECT_STREQ(MessageText(miSTATUSBAR), "%d a (%d b, %d c), %d d, %d e");
    EXPECT_STREQ(MessageText(miSTOPPED), "Angehalten!");
    // The file's "%s" does not match the English "%d", so that translation is dropped.
    EXPECT_STREQ(MessageText(miShutdownPrompt), "The computer will be shutdown in %d seconds.");
    EXPECT_STREQ(MessageText(miDownloads), "Downloads");
    EXPECT_STREQ(MessageText(miJOBEXIST), "Job already exist!");
}

TEST_F(MessageTableTest, PeerEventNamesFollowTheMessageIds) {
    FakeLanguage lang;
    lang.texts = {{"EVRINTEREST", "R-interested"},
                  {"EVRUNCHOKE", "R-unchoke"},
                  {"EVLBITFIELD", "L-bitfield"},
                  {"EVLHAVE", "L-have"}};
    ASSERT_EQ(LoadMessageTable(lang, false), TMessageLoad::Loaded);
    // Both arrays are indexed by event id. Ids whose key the file replaced show its text, and the
    // rest keep their English.
    const std::vector<std::string> received = {"Choked by:",
                                               "R-unchoke",
                                               "R-interested",
                                               "Not Interested by:",
                                               "Receive Have From:",
                                               "Receive BitField From:",
                                               "Receive Request From:",
                                               "Receive Piece From:",
                                               "Receive Cancel From:"};
    const std::vector<std::string> sent = {
        "Choked:",    "UnChoked:",        "Interested:",    "Not Interested:", "L-have",
        "L-bitfield", "Send Request To:", "Send Piece To:", "Send Cancel To:"};
    for (int id = 0; id < 9; ++id) {
        ASSERT_NE(ReceivedEventNames[id], nullptr);
        EXPECT_EQ(ReceivedEventNames[id], received[size_t(id)]) << id;
        EXPECT_EQ(SentEventNames[id], sent[size_t(id)]) << id;
    }
}

TEST_F(MessageTableTest, EnglishOrAfterStartUpChangesNothing) {
    FakeLanguage english;
    english.hasFile = false;
    english.texts = {{"STOPPED", "x"}};
    // Set by hand, so the test can see that neither a load without a language file nor a late load
    // rewrites the event names.
    ReceivedEventNames[0] = "engine's own";
    EXPECT_EQ(LoadMessageTable(english, false), TMessageLoad::NoLanguage);
    EXPECT_TRUE(english.recorded.empty());
    EXPECT_STREQ(ReceivedEventNames[0], "engine's own");

    FakeLanguage late;
    late.texts = {{"STOPPED", "x"}};
    // With the second argument true, the load is refused outright: nothing is recorded, and the
    // English text stays.
    EXPECT_EQ(LoadMessageTable(late, true), TMessageLoad::AfterStartup);
    EXPECT_TRUE(late.recorded.empty());
    EXPECT_STREQ(MessageText(miSTOPPED), "Job Thread Stopped!");
    EXPECT_STREQ(ReceivedEventNames[0], "engine's own");
}

TEST_F(MessageTableTest, EngineAndStorageTextsComeFromTheTable) {
    FakeLanguage lang;
    lang.texts = {{"EVRINTEREST", "Interessiert von:"},
                  {"RUNNING", "Lade..."},
                  {"WHENFASTRESUME", "ist schnell gestartet!"}};
    // Installed before loading, so that EngineText and StorageText read the table's slots.
    InstallMessageTableHook();
    ASSERT_EQ(LoadMessageTable(lang, false), TMessageLoad::Loaded);
    EXPECT_EQ(EngineText("RUNNING").Str(), "Lade...");
    // The engine asks for EVRINTERESTED while the table key is EVRINTEREST. The hook maps one
    // spelling to the other.
    EXPECT_EQ(EngineText("EVRINTERESTED").Str(), "Interessiert von:");  // the engine's spelling
    EXPECT_EQ(EngineText("EVLCLOSE").Str(), "Close:");
    EXPECT_EQ(EngineText("EVLDROP").Str(), "Drop:");  // not a table key: the engine's own
    EXPECT_EQ(StorageText("WHENFASTRESUME").Str(), "ist schnell gestartet!");
    // The reset drops the loaded texts, so the same storage lookup gives the English again.
    ResetMessageTable();
    EXPECT_EQ(StorageText("WHENFASTRESUME").Str(), "has started quickly!");
}

// The English texts the engine and the storage share with the table are its slots: a language
// file that replaces a key reaches the text wherever it shows, under the engine's spelling too.
TEST_F(MessageTableTest, SharedTextsAreTheTablesSlotsForEveryReader) {
    // kEnglishTexts lists the texts shared with the table first, up to kTableTextCount, then texts
    // only the engine has. Each shared entry must have a slot whose key and English text equal its
    // own.
    for (int id = 0; id < kEnglishTextCount; ++id) {
        const QEnglishText& t = kEnglishTexts[id];
        const int slot = FindMessageKey(t.key);
        if (id >= kTableTextCount) {
            EXPECT_EQ(slot, -1) << t.key;  // the engine's own texts
            continue;
        }
        ASSERT_GE(slot, 0) << t.key;
        EXPECT_STREQ(MessageKey(TMessageId(slot)), t.key);
        EXPECT_STREQ(MessageText(TMessageId(slot)), t.english) << t.key;
    }

    FakeLanguage lang;
    // Every keyed slot gets its key plus "*", so each reader's result shows whether it came from
    // the table.
    for (int i = 0; i < kMessageSlotCount; ++i)
        if (const char* key = MessageKey(TMessageId(i))) lang.texts[key] = std::string(key) + "*";
    InstallMessageTableHook();
    ASSERT_EQ(LoadMessageTable(lang, false), TMessageLoad::Loaded);
    for (int id = 0; id < kEnglishTextCount; ++id) {
        const QEnglishText& t = kEnglishTexts[id];
        const std::string want = id < kTableTextCount ? std::string(t.key) + "*" : t.english;
        EXPECT_EQ(EngineText(t.key).Str(), want);
        EXPECT_EQ(StorageText(t.key).Str(), want);
    }

    struct Spelling {
        const char* engine;
        const char* replaced;
        const char* english;
    };
    // These four engine keys differ from their table keys. The replaced text reaches them while
    // loaded, and the English returns after a reset.
    const Spelling spellings[] = {
        {"EVRINTERESTED", "EVRINTEREST*", "Interested by:"},
        {"EVRNOTINTERESTED", "EVRNOTINTEREST*", "Not Interested by:"},
        {"EVLINTERESTED", "EVLINTEREST*", "Interested:"},
        {"EVLNOTINTERESTED", "EVLNOTINTEREST*", "Not Interested:"},
    };
    for (const Spelling& s : spellings) EXPECT_EQ(EngineText(s.engine).Str(), s.replaced);
    ResetMessageTable();
    for (const Spelling& s : spellings) EXPECT_EQ(EngineText(s.engine).Str(), s.english);
}

}  // namespace
