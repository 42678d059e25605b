// The clipboard monitor's extension test, over the extension lists a user may type.
#include <gtest/gtest.h>

#include "client/core/qclientcore.h"

namespace {

TEST(MonitoredExtensionTest, TheLastDotToTheEndMustBeAWholeItemOfTheList) {
    struct Case {
        const char* text;
        const char* list;
        bool monitored;
    };
    const Case cases[] = {
        {"/home/u/x.torrent", ".torrent;", true},                // a torrent file
        {"http://127.0.0.1/get/x.torrent", ".torrent;", true},   // a torrent URL
        {"/home/u/x.TORRENT", ".torrent;", false},               // letter case matters
        {"http://h.example/x.torrent?x=1", ".torrent;", false},  // the query is part of it
        {"http://host.example/path", ".torrent;", false},        // the last dot is in the host
        {"x", ".torrent;", false},                               // no dot at all
        {"x.", ".torrent;", false},                              // a dot that ends the text
        {"", ".torrent;", false},                                // an empty clipboard
        {"a.torrent", "", false},                                // nothing is monitored
        {"a.tor", ".torrent; .tor", false},                      // the item begins with a blank
        {"a.torrent", ".torrent; .tor", true},                   // the first item still counts
        {"a.torrent", ".torrent", true},                         // no trailing ";" needed
        {"a.torrent", ".torrentx", false},                       // a longer item is no hit
        {"a.torrentx", ".torrent;", false},                      // nor a longer extension
        {"a.tor", ".torrent;.tor;", true},                       // a later item, after a miss
        {"a.tor;rent", ".tor;rent;", true},                      // a run across a ";" counts
        {"a.t", ";;.t", true},                                   // empty items are skipped
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasMonitoredExtension(c.text, c.list), c.monitored)
            << '"' << c.text << "\" in \"" << c.list << '"';
}

}  // namespace
