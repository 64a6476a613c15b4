/*
 * Multiplexes queued units into a constant-rate stream of 188-byte transport packets. Add files
 * each unit into its PID's queue in pids_, ordered by Earliest, and AddPcrPid marks the PIDs that
 * carry PCRs; both come before Run. Run walks packet slots whose times follow from the rate: a
 * slot goes to a PCR PID whose next PCR is due, otherwise to the eligible PID whose front unit has
 * the earliest deadline, otherwise to a null packet. WritePacket builds each packet from a PID's
 * front unit, tracking its byte offset and continuity counter, pops finished units and counts
 * those that ended past their deadline.
 */
#include "TsMuxer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace streamgen {

// muxRate is in bit/s: SlotTime turns bits into clock ticks by dividing by it.
TTsMuxer::TTsMuxer(int64_t muxRate, int64_t pcrBase) : muxRate_(muxRate), pcrBase_(pcrBase) {
  if (muxRate <= 0) throw std::invalid_argument("mux rate must be positive");
}

void TTsMuxer::AddPcrPid(uint16_t pid) {
  // Creates the PID's state if needed, so a PCR PID without units still gets adaptation-only PCR
  // packets.
  auto& state = pids_[pid];
  state.IsPcrPid = true;
}

void TTsMuxer::Add(TMuxUnit unit) {
  if (unit.Data.empty()) throw std::invalid_argument("empty mux unit");
  // PIDs from kNullPid up are rejected; Run writes null packets itself.
  if (unit.Pid >= kNullPid) throw std::invalid_argument("unit on the null PID");
  auto& queue = pids_[unit.Pid].Queue;
  // Keep each PID's queue ordered by its sending window; equal windows keep their order.
  const auto at = std::upper_bound(queue.begin(), queue.end(), unit.Earliest,
                                   [](int64_t earliest, const TMuxUnit& u) { return earliest < u.Earliest; });
  queue.insert(at, std::move(unit));
}

int64_t TTsMuxer::QueuedPackets() const {
  int64_t packets = 0;
  for (const auto& [pid, state] : pids_) {
    // floor(size / 184) + 1 per unit: 100 bytes count 1, 184 count 2, 368 count 3; adaptation
    // fields are not counted.
    for (const auto& unit : state.Queue) packets += static_cast<int64_t>(unit.Data.size() + 184) / 184;
  }
  return packets;
}

int64_t TTsMuxer::SlotTime(int64_t slot, int64_t byteOffset) const {
  // Time of byte byteOffset within slot `slot`; e.g. at 2,600,000 bit/s slot 1 starts 1504 bits
  // in, about 0.58 ms.
  return (slot * 188 + byteOffset) * 8 * kClock / muxRate_;
}

void TTsMuxer::WritePacket(TBytes& out, uint16_t pid, TPidState& state, int64_t slot, bool withPcr, TMuxResult& result) {
  TMuxUnit* unit = state.Queue.empty() ? nullptr : &state.Queue.front();
  // Payload unit start is set on the first packet of each unit.
  const bool payloadStart = unit != nullptr && state.Offset == 0;
  // The PID's first packet flags a discontinuity.
  const bool discontinuity = !state.Started;

  // Adaptation field (without its length byte) that this packet needs anyway.
  TBytes adaptation;
  if (withPcr || discontinuity || (payloadStart && unit->RandomAccess)) {
    uint8_t flags = 0;
    if (discontinuity) flags |= 0x80;
    if (payloadStart && unit->RandomAccess) flags |= 0x40;
    if (withPcr) flags |= 0x10;
    adaptation.push_back(flags);
    if (withPcr) {
      // Stamped with the time of byte 10 of the packet, the byte that holds the last bit of the
      // PCR base.
      const int64_t pcr = pcrBase_ + SlotTime(slot, 10);
      const int64_t base = (pcr / 300) & 0x1FFFFFFFFll;
      const int64_t extension = pcr % 300;
      adaptation.push_back(static_cast<uint8_t>(base >> 25));
      adaptation.push_back(static_cast<uint8_t>(base >> 17));
      adaptation.push_back(static_cast<uint8_t>(base >> 9));
      adaptation.push_back(static_cast<uint8_t>(base >> 1));
      // The last base bit, six reserved bits set to 1, then the top bit of the 9-bit extension.
      adaptation.push_back(static_cast<uint8_t>(((base & 1) << 7) | 0x7E | (extension >> 8)));
      adaptation.push_back(static_cast<uint8_t>(extension));
    }
  }

  TBytes payload;
  if (unit != nullptr) {
    // The adaptation field costs its length byte plus its contents, and a section start also costs
    // a pointer byte.
    const size_t room = 184 - (adaptation.empty() ? 0 : adaptation.size() + 1) - (payloadStart && unit->IsSection ? 1 : 0);
    const size_t take = std::min(room, unit->Data.size() - state.Offset);
    // A pointer_field of 0 means the section starts right after it.
    if (payloadStart && unit->IsSection) payload.push_back(0x00);  // pointer_field
    payload.insert(payload.end(), unit->Data.begin() + static_cast<std::ptrdiff_t>(state.Offset),
                   unit->Data.begin() + static_cast<std::ptrdiff_t>(state.Offset + take));
    state.Offset += take;
    if (unit->IsSection) {
      // Section packets are padded to 184 bytes with 0xFF after the data, so each section begins
      // in a new packet.
      payload.resize(184 - (adaptation.empty() ? 0 : adaptation.size() + 1), 0xFF);
    } else if (payload.size() + (adaptation.empty() ? 0 : adaptation.size() + 1) < 184) {
      // Short last packet of a PES packet: stuff the adaptation field.
      if (adaptation.empty()) {
        // Length byte plus `fill` bytes plus payload make 184: a 100-byte payload gives fill 83, a
        // 0x00 flags byte and 82 bytes of 0xFF; 183 bytes give fill 0 and an empty field whose
        // zero length byte is still written.
        const size_t fill = 184 - payload.size() - 1;
        if (fill > 0) adaptation.push_back(0x00);
        while (adaptation.size() < fill) adaptation.push_back(0xFF);
      } else {
        while (adaptation.size() + 1 + payload.size() < 184) adaptation.push_back(0xFF);
      }
    }
  } else {
    // A PCR with nothing to carry: the adaptation field fills the packet.
    while (adaptation.size() < 183) adaptation.push_back(0xFF);
  }

  const bool hasPayload = !payload.empty();
  // Also true for a 183-byte payload with an empty field, which then gets a zero length byte.
  const bool hasAdaptation = !adaptation.empty() || (hasPayload && payload.size() < 184);
  uint8_t control = 0;
  if (hasAdaptation) control |= 0x20;
  if (hasPayload) control |= 0x10;
  // Scrambling control 10 on the payload packets of a scrambled unit.
  if (hasPayload && unit->Scrambled) control |= 0x80;
  // Counter holds the next value, so a packet without payload repeats the value of the PID's last
  // payload packet.
  const uint8_t counter = hasPayload ? state.Counter : static_cast<uint8_t>((state.Counter + 15) & 0x0F);

  const size_t start = out.size();
  out.push_back(0x47);
  out.push_back(static_cast<uint8_t>((payloadStart ? 0x40 : 0x00) | (pid >> 8)));
  out.push_back(static_cast<uint8_t>(pid));
  out.push_back(static_cast<uint8_t>(control | counter));
  if (hasAdaptation) {
    out.push_back(static_cast<uint8_t>(adaptation.size()));
    out.insert(out.end(), adaptation.begin(), adaptation.end());
  }
  out.insert(out.end(), payload.begin(), payload.end());
  if (out.size() - start != 188) throw std::logic_error("transport packet of wrong size");

  if (hasPayload) state.Counter = static_cast<uint8_t>((state.Counter + 1) & 0x0F);
  state.Started = true;
  if (unit != nullptr && state.Offset >= unit->Data.size()) {
    // Missed if the packet that finishes the unit ends after its deadline; the unit is still sent
    // whole.
    if (SlotTime(slot + 1, 0) > unit->Deadline) ++result.MissedDeadlines;
    state.Queue.pop_front();
    state.Offset = 0;
  }
}

TMuxResult TTsMuxer::Run(int64_t duration) {
  for (auto& [pid, state] : pids_) {
    for (auto& unit : state.Queue) {
      // Units due past the file end are capped at it, so they go out within the file.
      unit.Deadline = std::min(unit.Deadline, duration);
      if (unit.Earliest >= unit.Deadline) throw std::logic_error("a unit on PID " + std::to_string(pid) + " can't be sent in time");
    }
  }
  TMuxResult result;
  for (int64_t slot = 0;; ++slot) {
    const int64_t now = SlotTime(slot, 0);
    const bool pending = std::any_of(pids_.begin(), pids_.end(), [](const auto& p) { return !p.second.Queue.empty(); });
    // Runs until every queue is empty and slot time has reached duration, so units still queued
    // then lengthen the file.
    if (!pending && now >= duration) break;

    auto eligible = [now](const TPidState& state) { return !state.Queue.empty() && state.Queue.front().Earliest <= now; };
    bool written = false;
    for (auto& [pid, state] : pids_) {
      // A due PCR takes the slot before any other PID, and at most one PCR is written per slot.
      if (state.IsPcrPid && state.NextPcr <= now) {
        // With nothing eligible the queue is swapped out, so the PCR packet carries no payload;
        // otherwise the PCR rides with the front unit's next bytes.
        if (!eligible(state) && state.Offset == 0) {
          // Adaptation-only packet: leave the queue alone.
          std::deque<TMuxUnit> held;
          held.swap(state.Queue);
          WritePacket(result.Stream, pid, state, slot, true, result);
          held.swap(state.Queue);
        } else {
          WritePacket(result.Stream, pid, state, slot, true, result);
        }
        state.NextPcr += kPcrInterval;
        written = true;
        break;
      }
    }
    if (!written) {
      TPidState* best = nullptr;
      uint16_t bestPid = 0;
      int64_t bestDeadline = std::numeric_limits<int64_t>::max();
      for (auto& [pid, state] : pids_) {
        // A unit once started is finished before anything else competes on its PID.
        if ((state.Offset > 0 || eligible(state)) && state.Queue.front().Deadline < bestDeadline) {
          best = &state;
          bestPid = pid;
          bestDeadline = state.Queue.front().Deadline;
        }
      }
      if (best != nullptr) {
        WritePacket(result.Stream, bestPid, *best, slot, false, result);
      } else {
        // Null packet: PID 0x1FFF, payload only, counter 0, filled with 0xFF.
        const size_t start = result.Stream.size();
        result.Stream.resize(start + 188, 0xFF);
        result.Stream[start] = 0x47;
        result.Stream[start + 1] = 0x1F;
        result.Stream[start + 2] = 0xFF;
        result.Stream[start + 3] = 0x10;
      }
    }
    // Every slot is counted, null and PCR-only packets included.
    ++result.Packets;
  }
  return result;
}

}  // namespace streamgen
