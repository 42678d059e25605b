// The receiving half of a peer connection: reads within the download allowance, judges the
// remote's handshake, then frames and dispatches messages 0 to 8.
#include <cstring>
#include <string>

#include "engine/qengineoptions.h"
#include "engine/qpeer.h"
#include "engine/qpeerwire.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"

using peerwire::EventText;
using peerwire::Figures;
using peerwire::GetI32;

namespace {

enum class Frame { Wait, Close, Good, Bad };

}  // namespace

bool QPeer::ReceiveMessages() {
    if (!Valid()) return false;
    bool requestsSent = false;
    uint64_t taken = 0;
    // Several reads a call while the socket keeps delivering full reads: one read a tick would
    // hold a fast remote to the pace of the tick. The allowance is honoured across them.
    for (int pass = 0; pass < 32; ++pass) {
        int64_t allowance = job->DownloadBudget();
        if (allowance > 0) {
            allowance -= int64_t(taken);
            if (allowance < 0) allowance = 0;
        }
        if (allowance == 0) return Valid();
        int32_t ask = allowance < 0 ? -1 : int32_t(allowance > kReadPass ? kReadPass : allowance);
        int32_t before = socket->receiveLength;
        uint64_t receivedBefore = socket->bytesReceived;
        if (socket->Receive(ask) < 0) return false;
        uint64_t got = socket->bytesReceived - receivedBefore;
        taken += got;
        if (socket->receiveLength <= before) return Valid();
        if (!DispatchBuffered(requestsSent)) return false;
        if (!Valid() || !socket->HasHandle()) return false;
        int32_t full = ask < 0 ? QSocket::kReadSlice : ask;
        if (got < uint64_t(full)) break;
    }
    return Valid();
}

bool QPeer::DispatchBuffered(bool& requestsSent) {
    const bool logging = Engine().LogLevel.load() >= 3;
    if (state == psHandshake) {
        if (socket->receiveLength < 68) return true;
        if (!CheckHandshake(socket->receiveData, 68)) {
            PeerLine(EngineText("EVLREJECT").c_str(), QString());
            state = psClosed;
            socket->Close();
            return false;
        }
        state = psAccepted;
        socket->ConsumeReceived(68);
        remotePieces.Allocate(job->status.PieceCount);
        const QBitField& own = job->have;
        if (logging)
            PeerLine(
                EventText(false, msgBitField).c_str(),
                QString(std::string_view(" (" + std::to_string(int64_t(own.size) * 8) + " p)")));
        SendMessage(msgBitField, own.IsEmpty() ? nullptr : own.bytes, own.IsEmpty() ? 0 : own.size);
        if (!Valid()) return false;
        PeerLine(EventText(false, msgUnchoke).c_str(), QString());
        state = (weChoke || remoteChokes) ? psChoked : psOpen;
        SendMessage(msgUnchoke, nullptr, 0);
        if (!Valid()) return false;
    }

    int32_t pos = 0;
    Frame result = Frame::Good;
    while (Valid() && socket->HasHandle() && socket->receiveLength - pos >= 4) {
        const uint8_t* frame = socket->receiveData + pos;
        int32_t available = socket->receiveLength - pos;
        int32_t length = GetI32(frame);
        if (length == 0) {  // keep-alive
            pos += 4;
            continue;
        }
        if (length < 0 || length > kMaxFrame) {
            socket->Close();
            return false;
        }
        if (available < 5) break;
        const int32_t messageId = frame[4];
        const int32_t payload = length - 1;
        const uint8_t* data = frame + 5;
        const bool whole = available - 4 >= length;
        result = Frame::Good;
        switch (messageId) {
            case msgChoke:
            case msgUnchoke:
            case msgInterested:
            case msgNotInterested: {
                if (!whole) {
                    result = Frame::Wait;
                    break;
                }
                if (payload != 0) {
                    result = Frame::Bad;
                    break;
                }
                static const QPeerState kStates[4] = {psChoked, psOpen, psInterested, psOpen};
                uint8_t wasChoking = remoteChokes;
                if (messageId == msgChoke) remoteChokes = 1;
                if (messageId == msgUnchoke) remoteChokes = 0;
                state = (remoteChokes || weChoke) ? psChoked : kStates[messageId];
                if (remoteChokes) {
                    if (chokedSince == 0) chokedSince = int32_t(sys::Now());
                } else {
                    chokedSince = 0;
                }
                if (messageId == msgChoke) {
                    UpdateInterest();
                } else if (wasChoking && !remoteChokes && !requestsSent) {
                    stallCount = 0;
                    blockPending = 0;
                    requestsSent = SendRequests(true);
                }
                PeerLine(EventText(true, messageId).c_str(), QString());
                break;
            }
            case msgHave: {
                if (!whole) {
                    result = Frame::Wait;
                    break;
                }
                if (payload != 4) {
                    result = Frame::Bad;
                    break;
                }
                int32_t index = GetI32(data);
                remotePieces.Set(index, true);
                nothingToFetch = 0;
                lastHave = index;
                if (logging) PeerLine(EventText(true, msgHave).c_str(), Figures({index}));
                break;
            }
            case msgBitField: {
                if (!whole) {
                    result = Frame::Wait;
                    break;
                }
                if (payload > 0) {
                    int32_t pieces = job->status.PieceCount;
                    if ((int64_t(pieces) + 7) / 8 > payload) return false;
                    remotePieces.Assign(data, payload);
                    if (!incoming) job->SetCandidateState(id, remotePieces.Count());
                    if (job->IsComplete() && RemoteComplete()) {
                        socket->Close();
                        state = psClosed;
                        if (!incoming) job->MarkCandidateClosed(id, this);
                        return false;
                    }
                    if (remoteChokes || !interestedSent) {
                        PeerLine(EventText(false, msgInterested).c_str(), QString());
                        interestedSent = 1;
                        SendMessage(msgInterested, nullptr, 0);
                    }
                    UpdateInterest();
                }
                if (logging)
                    PeerLine(EventText(true, msgBitField).c_str(),
                             QString(std::string_view(" (" + std::to_string(payload) + " p)")));
                break;
            }
            case msgRequest:
            case msgCancel: {
                if (!whole) {
                    result = Frame::Wait;
                    break;
                }
                if (payload != 12) {
                    result = Frame::Bad;
                    break;
                }
                int32_t index = GetI32(data), begin = GetI32(data + 4),
                        blockLength = GetI32(data + 8);
                bool ok = messageId == msgRequest ? OnRequest(index, begin, blockLength)
                                                  : OnCancel(index, begin, blockLength);
                if (logging) {
                    QString detail = Figures({index, begin, blockLength});
                    detail = QString::Concat(detail, EngineText(ok ? "STRINGOK" : "STRINGFAILED"));
                    PeerLine(EventText(true, messageId).c_str(), detail);
                }
                if (!ok) result = Frame::Bad;
                break;
            }
            case msgPiece: {
                if (payload <= 8) {
                    result = whole ? Frame::Bad : Frame::Wait;
                    break;
                }
                blockPending = 1;
                receiving = 1;
                if (!whole) {
                    result = Frame::Wait;
                    break;
                }
                blockPending = 0;
                int32_t index = GetI32(data), begin = GetI32(data + 4);
                int32_t n = payload - 8;
                if (n > kMaxBlock) {
                    result = Frame::Bad;
                    break;
                }
                blockMatched = 0;
                bool ok = OnPiece(index, begin, n, data + 8);
                // A block nobody asked for on this connection leaves the piece's mark and its
                // partial data alone: another connection may be filling that piece.
                if (blockMatched && !HasRequestFor(index)) job->SetPieceFetching(index, false);
                if (logging) {
                    QString detail = Figures({index, begin, n});
                    detail = QString::ConcatCStr(detail, ok ? " OK!" : " ERROR!");
                    PeerLine(EventText(true, msgPiece).c_str(), detail);
                }
                if (!ok) result = Frame::Bad;
                break;
            }
            default:
                if (!whole) result = Frame::Wait;
                break;
        }
        if (result == Frame::Wait) break;
        if (!socket->HasHandle()) return false;
        // A malformed frame costs only its own bytes: the frames after it are read normally.
        pos += length + 4;
    }
    if (socket && socket->HasHandle() && pos > 0) socket->ConsumeReceived(pos);
    return Valid();
}
