/*
 * Parses and formats the up-down position as text and keeps it within its range, with both bounds
 * held to the signed 16-bit span. Position reads the bound edit's text back into the mutable
 * FPosition. Every change goes through Store, which sets FPosition, rewrites the edit and notifies
 * the peer. SetMin, SetMax and SetPosition clamp first, because Store does not. Low and High let
 * Min be the larger bound.
 */
#include "platform/ui/uiupdown.h"

#include <algorithm>
#include <cctype>

namespace {
constexpr int kLowest = -32768;
constexpr int kHighest = 32767;
}  // namespace

// Accepts an optional single sign, then digits; a comma counts only with thousands set and between
// two digits. So "1,024" gives 1024, while ",5", "1," and "1,,0" fail. "-32768" passes because
// 32768 is still kHighest + 1 when it is negated; "+32768" fails the range check.
bool TUpDown::ParseWhole(const std::string& text, bool thousands, int16_t& value) {
    std::string s = Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int v = 0;
    bool digits = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == ',' && thousands && digits && i + 1 < s.size() &&
            std::isdigit(static_cast<unsigned char>(s[i + 1])))
            continue;
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        digits = true;
        v = v * 10 + (c - '0');
        // Stops a long run of digits before it overflows; nothing past 32768 can fit.
        if (v > kHighest + 1) return false;
    }
    if (!digits) return false;
    if (negative) v = -v;
    if (v < kLowest || v > kHighest) return false;
    value = int16_t(v);
    return true;
}

// Works on the magnitude and adds the sign last. For -1234, digits is "1234" of size 4, so a comma
// goes before index 1, since (4 - 1) % 3 == 0, giving "-1,234".
std::string TUpDown::Format(int v) const {
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (Thousands) {
        // Grouped from the right, built forwards (g++ 12 warns wrongly on inserting in place).
        std::string grouped;
        for (size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
            grouped += digits[i];
        }
        digits.swap(grouped);
    }
    return v < 0 ? "-" + digits : digits;
}

// Callers pass a value that is already in range; nothing here clamps it.
void TUpDown::Store(int v) {
    FPosition = v;
    if (FAssociate) FAssociate->SetText(Format(v));
    if (auto* p = PeerAs<TUpDownPeer>()) p->RangeChanged();
}

// A new edit is registered for free notification, so Notification clears the pointer if the edit
// is destroyed. It shows FPosition rather than Position(), which would read the new edit's old
// text.
void TUpDown::SetAssociate(TWinControl* edit) {
    if (edit == FAssociate || edit == this) return;
    if (FAssociate) RemoveFreeNotification(FAssociate);
    FAssociate = edit;
    if (edit) {
        FreeNotification(edit);
        edit->SetText(Format(FPosition));
    }
    if (auto* p = PeerAs<TUpDownPeer>()) p->RangeChanged();
}

void TUpDown::Notification(TComponent* AComponent, TOperation Operation) {
    TNativeControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FAssociate) FAssociate = nullptr;
}

void TUpDown::SetMin(int v) {
    v = std::clamp(v, kLowest, kHighest);
    if (v == FMin) return;
    FMin = v;
    // The position stays within the new range.
    Store(std::clamp(Position(), Low(), High()));
}

void TUpDown::SetMax(int v) {
    v = std::clamp(v, kLowest, kHighest);
    if (v == FMax) return;
    FMax = v;
    Store(std::clamp(Position(), Low(), High()));
}

// Const, but a valid in-range number typed in the edit overwrites the mutable FPosition. Invalid
// text leaves the last valid value in place.
int TUpDown::Position() const {
    int16_t typed;
    if (FAssociate && ParseWhole(FAssociate->Text(), Thousands, typed) && typed >= Low() &&
        typed <= High())
        FPosition = typed;
    return FPosition;
}

void TUpDown::SetPosition(int v) {
    Store(std::clamp(v, Low(), High()));
}

void TUpDown::UserStep(TUDBtnType button) {
    int from = Position();
    // The arrow towards Max counts up, also in a range whose Min is the larger bound.
    int step = button == btNext ? Increment : -Increment;
    // With Min 10 and Max 0 at position 5, btNext gives step -1, so the position moves to 4,
    // towards Max.
    if (FMin > FMax) step = -step;
    int to = from + step;
    // Overshooting goes to a bound rather than stepping modulo. With Low 0, High 100, position 98
    // and Increment 5, 103 becomes 0 with Wrap and 100 without.
    if (to > High())
        to = Wrap ? Low() : High();
    else if (to < Low())
        to = Wrap ? High() : Low();
    bool allow = true;
    // A refusal leaves the position and the edit untouched and skips OnClick.
    if (OnChanging) OnChanging(this, allow);
    if (!allow) return;
    Store(to);
    if (OnClick) OnClick(this, button);
}
