// The receiving half of a peer connection: reads within the download allowance, judges the
// remote's handshake, then frames the messages and hands each to the handler of its id.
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
        if (allowance == 0) {
            // Not read for the budget's sake: the remote's silence is not counted meanwhile.
            lastHeard = sys::Now();
            if (inFlight > 0) lastAnswer = lastHeard;
            return Valid();
        }
        int32_t ask = allowance < 0 ? -1 : int32_t(allowance > kReadPass ? kReadPass : allowance);
        int32_t before = socket->receiveLength;
        uint64_t receivedBefore = socket->bytesReceived;
        if (socket->Receive(ask) < 0) return false;
        uint64_t got = socket->bytesReceived - receivedBefore;
        taken += got;
        if (got > 0) {
            lastHeard = sys::Now();
            // We mostly only read: an ACK held back for a reply that does not come stalls a
            // remote that keeps a piece's last small segment until the earlier ones are
            // acknowledged.
            socket->SetQuickAck();
        }
        if (socket->receiveLength <= before) return Valid();
        if (!DispatchBuffered(requestsSent)) return false;
        if (!Valid() || !socket->HasHandle()) return false;
        // The answered requests make room in flight for the next ones.
        if (!TopUpRequests()) return false;
        int32_t full = ask < 0 ? QSocket::kReadSlice : ask;
        if (got < uint64_t(full)) break;
    }
    return Valid();
}

// The handlers by message id; ids above the table are skipped whole.
const QPeer::Handler QPeer::kHandlers[kMessageIds] = {
    &QPeer::ReadChoke,         &QPeer::ReadUnchoke, &QPeer::ReadInterested,
    &QPeer::ReadNotInterested, &QPeer::ReadHave,    &QPeer::ReadBitField,
    &QPeer::ReadRequest,       &QPeer::ReadPiece,   &QPeer::ReadCancel,
};

bool QPeer::DispatchBuffered(bool& requestsSent) {
    ReadPass pass{requestsSent, Engine().LogLevel.load() >= 3};
    if (state == psHandshake) {
        const Verdict v = ReadHandshake(pass);
        if (v != Verdict::Done) return v == Verdict::Wait;
    }
    int32_t pos = 0;
    while (Valid() && socket->HasHandle() && socket->receiveLength - pos >= 4) {
        const uint8_t* frame = socket->receiveData + pos;
        const int32_t available = socket->receiveLength - pos;
        const int32_t length = GetI32(frame);
        if (length == 0) {  // keep-alive
            pos += 4;
            continue;
        }
        if (length < 0 || length > kMaxFrame) {
            ReasonLine("EVLDROP", "frame too long");
            socket->Close();
            return false;
        }
        if (available < 5) break;
        const Message m{frame[4], length - 1, frame + 5, available - 4 >= length};
        const Verdict v = m.id < kMessageIds ? (this->*kHandlers[m.id])(m, pass) : ReadOther(m);
        if (v == Verdict::Wait) break;
        if (v == Verdict::Drop || !socket->HasHandle()) return false;
        // A malformed frame costs only its own bytes: the frames after it are read normally.
        pos += length + 4;
    }
    if (socket && socket->HasHandle() && pos > 0) socket->ConsumeReceived(pos);
    return Valid();
}

void QPeer::ReasonLine(const char* key, const char* why, int32_t level) {
    PeerLine(EngineText(key).c_str(), QString(std::string_view(std::string(" (") + why + ")")),
             level);
}

QPeer::Verdict QPeer::ReadHandshake(ReadPass& pass) {
    if (socket->receiveLength < 68) return Verdict::Wait;
    if (!CheckHandshake(socket->receiveData, 68)) {
        PeerLine(EngineText("EVLREJECT").c_str(), QString());
        state = psClosed;
        socket->Close();
        return Verdict::Drop;
    }
    state = psAccepted;
    socket->ConsumeReceived(68);
    remotePieces.Allocate(job->status.PieceCount);
    const QBitField& own = job->have;
    if (pass.logging)
        PeerLine(EventText(false, msgBitField).c_str(),
                 QString(std::string_view(" (" + std::to_string(int64_t(own.size) * 8) + " p)")));
    SendMessage(msgBitField, own.IsEmpty() ? nullptr : own.bytes, own.IsEmpty() ? 0 : own.size);
    if (!Valid()) return Verdict::Drop;
    PeerLine(EventText(false, msgUnchoke).c_str(), QString());
    state = (weChoke || remoteChokes) ? psChoked : psOpen;
    SendMessage(msgUnchoke, nullptr, 0);
    return Valid() ? Verdict::Done : Verdict::Drop;
}

QPeer::Verdict QPeer::ReadChoke(const Message& m, ReadPass& pass) {
    return ReadChokeOrInterest(m, pass, 1, psChoked);
}

QPeer::Verdict QPeer::ReadUnchoke(const Message& m, ReadPass& pass) {
    return ReadChokeOrInterest(m, pass, 0, psOpen);
}

QPeer::Verdict QPeer::ReadInterested(const Message& m, ReadPass& pass) {
    return ReadChokeOrInterest(m, pass, remoteChokes, psInterested);
}

QPeer::Verdict QPeer::ReadNotInterested(const Message& m, ReadPass& pass) {
    return ReadChokeOrInterest(m, pass, remoteChokes, psOpen);
}

QPeer::Verdict QPeer::ReadChokeOrInterest(const Message& m, ReadPass& pass, uint8_t chokes,
                                          QPeerState unchoked) {
    if (!m.whole) return Verdict::Wait;
    if (m.payload != 0) return Verdict::Bad;
    const uint8_t wasChoking = remoteChokes;
    remoteChokes = chokes;
    state = (remoteChokes || weChoke) ? psChoked : unchoked;
    if (remoteChokes) {
        if (chokedSince == 0) chokedSince = int32_t(sys::Now());
    } else {
        chokedSince = 0;
    }
    if (m.id == msgChoke) {
        HandBackRequests();
        UpdateInterest();
    } else if (wasChoking && !remoteChokes && !pass.requestsSent) {
        stallCount = 0;
        blockPending = 0;
        pass.requestsSent = SendRequests(true);
    }
    PeerLine(EventText(true, m.id).c_str(), QString());
    return Verdict::Done;
}

QPeer::Verdict QPeer::ReadHave(const Message& m, ReadPass& pass) {
    if (!m.whole) return Verdict::Wait;
    if (m.payload != 4) return Verdict::Bad;
    const int32_t index = GetI32(m.data);
    // A have beyond the field sets no bit, but still counts as the remote's latest.
    remotePieces.Set(index, true);
    nothingToFetch = 0;
    lastHave = index;
    if (pass.logging) {
        PeerLine(EventText(true, msgHave).c_str(), Figures({index}));
        if (!remotePieces.Get(index)) ReasonLine("EVLIGNORE", "have beyond the bit field");
    }
    return Verdict::Done;
}

QPeer::Verdict QPeer::ReadBitField(const Message& m, ReadPass& pass) {
    if (!m.whole) return Verdict::Wait;
    if (m.payload > 0) {
        // The pump closes the connection; a longer field than needed is taken as it is.
        if ((int64_t(job->status.PieceCount) + 7) / 8 > m.payload) {
            ReasonLine("EVLDROP", "bit field too short");
            return Verdict::Drop;
        }
        remotePieces.Assign(m.data, m.payload);
        if (!incoming) job->SetCandidateState(id, remotePieces.Count());
        if (job->IsComplete() && RemoteComplete()) {
            ReasonLine("EVLDROP", "both sides complete");
            socket->Close();
            state = psClosed;
            if (!incoming) job->MarkCandidateClosed(id, this);
            return Verdict::Drop;
        }
        if (remoteChokes || !interestedSent) {
            PeerLine(EventText(false, msgInterested).c_str(), QString());
            interestedSent = 1;
            SendMessage(msgInterested, nullptr, 0);
        }
        UpdateInterest();
    }
    if (pass.logging)
        PeerLine(EventText(true, msgBitField).c_str(),
                 QString(std::string_view(" (" + std::to_string(m.payload) + " p)")));
    return Verdict::Done;
}

QPeer::Verdict QPeer::ReadRequest(const Message& m, ReadPass& pass) {
    return ReadRequestOrCancel(m, pass);
}

QPeer::Verdict QPeer::ReadCancel(const Message& m, ReadPass& pass) {
    return ReadRequestOrCancel(m, pass);
}

QPeer::Verdict QPeer::ReadRequestOrCancel(const Message& m, ReadPass& pass) {
    if (!m.whole) return Verdict::Wait;
    if (m.payload != 12) return Verdict::Bad;
    const int32_t index = GetI32(m.data), begin = GetI32(m.data + 4), length = GetI32(m.data + 8);
    const char* ignored = nullptr;
    const bool ok = m.id == msgRequest ? OnRequest(index, begin, length, &ignored)
                                       : OnCancel(index, begin, length);
    if (pass.logging) {
        QString detail = Figures({index, begin, length});
        detail = QString::Concat(detail, EngineText(ok ? "STRINGOK" : "STRINGFAILED"));
        PeerLine(EventText(true, m.id).c_str(), detail);
        if (ignored) ReasonLine("EVLIGNORE", ignored);
    }
    return ok ? Verdict::Done : Verdict::Bad;
}

QPeer::Verdict QPeer::ReadPiece(const Message& m, ReadPass& pass) {
    if (m.payload <= 8) return m.whole ? Verdict::Bad : Verdict::Wait;
    blockPending = 1;
    receiving = 1;
    if (!m.whole) return Verdict::Wait;
    blockPending = 0;
    const int32_t index = GetI32(m.data), begin = GetI32(m.data + 4);
    const int32_t n = m.payload - 8;
    if (n > kMaxBlock) return Verdict::Bad;
    blockMatched = 0;
    const bool ok = OnPiece(index, begin, n, m.data + 8);
    if (blockMatched && ok) exchanged = 1;
    // The piece's mark and its partial data stay while a connection still asks for it (a block
    // dropped and asked again, or the end game). Settled before the connection may go below:
    // this block may have been the piece's last request.
    if (blockMatched) job->ReleaseIfUnasked(index);
    // The block completed the piece: what connections still ask of it (the end game, a block
    // asked again) is withdrawn, on this one too, which in the end game may still be asked a
    // block that another remote sent.
    if (blockMatched && job->storage.HasPiece(index))
        for (int32_t i = 0; i < job->peers.count; ++i)
            if (auto* peer = job->peers.At<QPeer>(i)) peer->WithdrawRequests(index);
    if (SentBadData()) return Verdict::Drop;
    if (!blockMatched && !ok && index >= 0 && begin >= 0) return Verdict::Drop;  // see OnPiece
    if (pass.logging) {
        QString detail = Figures({index, begin, n});
        detail = QString::ConcatCStr(detail, !blockMatched ? " IGNORED!" : ok ? " OK!" : " ERROR!");
        PeerLine(EventText(true, msgPiece).c_str(), detail);
    }
    return ok ? Verdict::Done : Verdict::Bad;
}

QPeer::Verdict QPeer::ReadOther(const Message& m) {
    return m.whole ? Verdict::Done : Verdict::Wait;
}
