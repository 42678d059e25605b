// Small helpers of the peer wire code: big-endian fields and the texts of peer-event lines.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "toolkit/qstring.h"

// The ids of the peer wire messages.
enum QPeerMessageId : int32_t {
    msgChoke = 0,
    msgUnchoke = 1,
    msgInterested = 2,
    msgNotInterested = 3,
    msgHave = 4,
    msgBitField = 5,
    msgRequest = 6,
    msgPiece = 7,
    msgCancel = 8,
};

namespace peerwire {

// The peer-event text of a message id, received or sent (the copies made at program start, else
// the message table's).
QString EventText(bool received, int32_t messageId);
// " (a.b.c)" from the given figures.
QString Figures(std::initializer_list<int64_t> values);
void PutU32(uint8_t* p, uint32_t v);
// A wire u32 taken as signed: a value with the top bit set reads as negative.
int32_t GetI32(const uint8_t* p);

}  // namespace peerwire
