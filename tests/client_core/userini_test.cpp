/*
 * Tests how the user settings file is read, checked and written, through the process-wide engine,
 * advanced and proxy values. Each test sets those values or a file, calls LoadUserIni or
 * SaveUserIni on a sandbox path, then checks either the values or the file text. Saving writes the
 * [Advanced] and [Proxy] sections. Keys it does not know are kept, and so is the spelling of keys
 * already there. ValidateAdvancedSettings is tested apart from loading, since loading takes values
 * as they stand.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "client/core/quserini.h"
#include "engine/qengineoptions.h"
#include "storage/qstorageoptions.h"
#include "tests/support/sandbox.h"
#include "toolkit/qsocket.h"

namespace {

// Every test starts from the program's initial values and leaves them so.
class UserIni : public ::testing::Test {
  protected:
    // Load and save act on shared state, so without a reset before and after each test, one test's
    // values would leak into the next.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        Engine().PortMapEx = false;
        Engine().FastUpdate = false;
        Engine().FastUpdateInterval = 600;
        Engine().AutoAdjust = 4;
        SetPortMapAddress(QString());
        OptimizeBufferValue = 256;
        DenyHibernate = DenyShutdown = true;
        NoClipboard = false;
        AutoPack = 70;
        TipLeft = TipTop = -1;
        QSocket::SetProxySettings(QProxy());
    }
    std::string Path() const { return box.Path("user.ini"); }
    qtest::Sandbox box;
};

// With no file, loading changes nothing, so the saved text is exactly the initial values, every
// key in a fixed order.
TEST_F(UserIni, NoFileReadsNothingAndTheFirstSaveWritesEveryKey) {
    LoadUserIni(Path());
    EXPECT_FALSE(QSocket::GetProxySettings().enabled);
    SaveUserIni(Path());
    EXPECT_EQ(box.ReadFile("user.ini"),
              "[Advanced]\n"
              "PortMapEx=0\n"
              "PortMapAddressEx=\n"
              "FastUpdate=0\n"
              "FastUpdateInterval=600\n"
              "OptimizeBuffer=256\n"
              "DenyHibernate=1\n"
              "AutoPack=70\n"
              "AutoAdjust=4\n"
              "TipLeft=-1\n"
              "TipTop=-1\n"
              "NoClipboard=0\n"
              "DenyShutdown=1\n"
              "\n"
              "[Proxy]\n"
              "Proxy=0\n"
              "Address=0\n"
              "Port=0\n"
              "User=\n"
              "Pass=\n");
    // Only the permission bits are compared; any other mode than owner read and write fails.
    struct stat st {};
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // the password is kept from other users
}

TEST_F(UserIni, AddressesAreWrittenAsSignedNumbersAndReadBack) {
    struct Case {
        const char* dotted;
        const char* written;
    };
    const Case cases[] = {
        {"192.168.1.1", "Address=16885952"},   // first octet in the lowest byte
        {"10.0.0.200", "Address=-939524086"},  // the high bit set: negative
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dotted);
        QProxy p;
        p.enabled = true;
        p.address = inet_addr(c.dotted);
        p.port = 3128;
        p.user = "me";
        p.password = "pw";
        QSocket::SetProxySettings(p);
        SaveUserIni(Path());
        EXPECT_NE(box.ReadFile("user.ini").find(std::string(c.written) + "\n"), std::string::npos);
        // The proxy is cleared before loading, so every value checked below must come from the
        // file.
        QSocket::SetProxySettings(QProxy());
        LoadUserIni(Path());
        QProxy back = QSocket::GetProxySettings();
        EXPECT_EQ(back.address, inet_addr(c.dotted));
        EXPECT_EQ(back.port, 3128);
        EXPECT_TRUE(back.enabled);
        // The file has no timeout key, so the loaded timeout is -1.
        EXPECT_EQ(back.timeout, -1);
        EXPECT_EQ(back.user, "me");
        EXPECT_EQ(back.password, "pw");
    }
}

// Section and key names match in any letter case: "[advanced]" and "tipleft" are read as the
// program's own keys.
TEST_F(UserIni, ReadDefaultsLimitsAndForeignKeys) {
    box.WriteFile("user.ini",
                  "[advanced]\n"
                  "tipleft=120\n"
                  "TipTop=-7\n"
                  "Mine=kept\n"
                  "FastUpdateInterval=30\n"
                  "DenyHibernate=0\n"
                  "PortMapAddressEx=" +
                      std::string(200, 'a') +
                      "\n"
                      "[Proxy]\n"
                      "User=" +
                      std::string(300, 'u') + "\n");
    LoadUserIni(Path());
    EXPECT_EQ(TipLeft, 120);
    EXPECT_EQ(TipTop, -7);
    EXPECT_FALSE(DenyHibernate);
    EXPECT_EQ(Engine().FastUpdateInterval, 30);  // not validated on load
    // Loading cuts long texts: the 200-character port-map address to 125 characters and the
    // 300-character proxy user to 253.
    EXPECT_EQ(PortMapAddress().length, 125);
    EXPECT_EQ(AutoPack, 70);  // missing key: the read default
    QProxy p = QSocket::GetProxySettings();
    EXPECT_EQ(p.user.length, 253);
    // Keys the section lacks take their read defaults: enabled, port 8080, no address.
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.port, 8080);
    EXPECT_EQ(p.address, 0u);
    EXPECT_FALSE(p.InUse());

    SaveUserIni(Path());
    std::string text = box.ReadFile("user.ini");
    EXPECT_NE(text.find("Mine=kept\n"), std::string::npos);
    // Saving rewrites a key under the spelling already in the file instead of adding a second
    // "TipLeft" line, and it keeps the foreign "Mine" key.
    EXPECT_NE(text.find("tipleft=120\n"), std::string::npos);  // updated in place
    EXPECT_EQ(text.find("TipLeft"), std::string::npos);
}

TEST_F(UserIni, NoProxySectionGivesTheReadDefaults) {
    box.WriteFile("user.ini", "[Advanced]\nAutoPack=5\n");
    LoadUserIni(Path());
    QProxy p = QSocket::GetProxySettings();
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.port, 8080);
    EXPECT_EQ(AutoPack, 5);
}

// Out-of-range values get a fixed value, which for the interval differs from its initial one:
// interval 60..3600, else 1800; 31 and 2049 buffers become 256; pack 0..99, else 70; adjust 0..7,
// else 4.
TEST_F(UserIni, ValidationBringsValuesIntoRange) {
    struct Case {
        int32_t interval, buffer, pack, adjust;  // stored
        int32_t wantInterval, wantBuffer, wantPack, wantAdjust;
    };
    const Case cases[] = {
        {30, 256, 100, -1, 1800, 256, 70, 4},   // below the range: 1800, not the default 600
        {3601, 31, 99, 0, 1800, 256, 99, 0},    // 99 and 0 stay
        {60, 2048, 0, 7, 60, 2048, 0, 7},       // the bounds themselves stay
        {3600, 2049, -1, 4, 3600, 256, 70, 4},  // above the buffer range, a negative percent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        Engine().FastUpdateInterval = c.interval;
        OptimizeBufferValue = c.buffer;
        AutoPack = c.pack;
        Engine().AutoAdjust = c.adjust;
        ValidateAdvancedSettings();
        EXPECT_EQ(Engine().FastUpdateInterval, c.wantInterval);
        EXPECT_EQ(OptimizeBufferValue, c.wantBuffer);
        EXPECT_EQ(AutoPack, c.wantPack);
        EXPECT_EQ(Engine().AutoAdjust, c.wantAdjust);
    }
    // Validation allows a longer port-map address than loading does: 200 characters are cut to
    // 127.
    SetPortMapAddress(QString(std::string(200, 'x')));
    ValidateAdvancedSettings();
    EXPECT_EQ(PortMapAddress().length, 127);
}

}  // namespace
