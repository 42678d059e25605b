// The fixed rules of the preferences dialog: nothing the user types is refused; every number is
// forced into its range and every text brought into its stored form. No window is needed here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/qappoption.h"
#include "toolkit/qproxy.h"

// Forces the record into its ranges in place. Runs before the dialog shows the record and after
// it has read the controls back, so a cancelled dialog still leaves a normalised record.
void NormalizeOptions(QAppOption* option);

// `text` without the leading and trailing characters up to and including the blank.
std::string TrimBlanks(std::string_view text);
// The decimal integer `text` holds (an optional sign, then digits, nothing else), or `fallback`
// when it holds none or the value does not fit 32 bits.
int32_t TextToIntDef(std::string_view text, int32_t fallback);

// The radio groups: the index of the selected button (in the order the dialog shows them) for a
// stored value, and the value stored for a selected index.
//   DoubleClick: start/stop, edit, launch, explore = 1, 2, 3, 4
//   FOption Type: jtManual, jtImmediately, jtScheduled
//   EventLog: detailed, typical, minimum, none = 3, 2, 1, 0
int DoubleClickIndex(int32_t value);
int32_t DoubleClickValue(int index);
int JobTypeIndex(QJobType value);
QJobType JobTypeValue(int index);
int EventLogIndex(int32_t value);
int32_t EventLogValue(int index);

// The stored local port for the text of its box: its number, 6881 when it holds none.
int32_t DefaultPortFromText(std::string_view text);
// The forced IP for the text of its box: trimmed, at most 120 characters.
std::string PortMapAddressFromText(std::string_view text);

// The proxy boxes as texts, and the tick of "Use HTTP Proxy".
struct QProxyFields {
    std::string server;
    std::string port;
    std::string user;
    std::string password;
    bool enabled = false;
};
// The proxy record the boxes describe. The server name is looked up at once on the calling
// thread; an empty or unresolvable name gives the address "none" (all ones). The port is the
// number in its box (8080 when there is none), cut to 16 bits; the user name is trimmed, the
// password kept exactly as typed.
QProxy ReadProxyFields(const QProxyFields& fields);
// What the boxes show for a record: the address always in dotted form (so "0.0.0.0" when unset
// and "255.255.255.255" when unresolved), the tick only for a usable record.
QProxyFields ShowProxyFields(const QProxy& record);
