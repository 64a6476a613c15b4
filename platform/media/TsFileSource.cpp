/*
 * Plays a transport-stream file in real time on its own thread. Load only checks that the file can
 * be opened. Entering Running starts the thread, Paused makes it wait at its next pacing point,
 * and Stopped or the destructor stops it and joins it. The thread reads the file in chunks of
 * whole packets, paces each chunk by the clock references inside it, delivers the chunk on the
 * single output pin, and reopens the file from the start while loop_ is set.
 */
#include "media/TsFileSource.h"

#include <fstream>
#include <vector>

#include "media/BasePin.h"

namespace platform::media {

namespace {
constexpr size_t kPacketSize = 188;
constexpr size_t kChunkPackets = 64;

// The 27 MHz PCR of a packet, or -1.
int64_t PacketPcr(const uint8_t* p) {
  // A PCR is read only when the packet has the sync byte, an adaptation field at least 7 bytes
  // long and the PCR flag. The 33-bit base and the 9-bit extension are then combined as base times
  // 300 plus extension.
  if (p[0] != 0x47 || !(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10)) return -1;
  const int64_t base = int64_t{p[6]} << 25 | int64_t{p[7]} << 17 | int64_t{p[8]} << 9 | int64_t{p[9]} << 1 | p[10] >> 7;
  const int64_t ext = (int64_t{p[10]} & 1) << 8 | p[11];
  return base * 300 + ext;
}
}  // namespace

TTsFileSource::TTsFileSource() : TBaseFilter(CLSID_TsFileSource) {
  AddPin(std::make_unique<TBasePin>(*this, PINDIR_OUTPUT, "Output",
                                    std::vector<AM_MEDIA_TYPE>{MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT)}));
}

TTsFileSource::~TTsFileSource() { StopThread(); }

std::shared_ptr<IUnknown> TTsFileSource::QueryFilterInterface(const TGUID& iid) {
  if (iid == IID_IFileSourceFilter)
    return std::static_pointer_cast<IFileSourceFilter>(std::static_pointer_cast<TTsFileSource>(shared_from_this()));
  return nullptr;
}

HRESULT TTsFileSource::Load(std::string_view fileName, const AM_MEDIA_TYPE*) {
  if (State() != State_Stopped) return VFW_E_NOT_STOPPED;
  std::ifstream probe{std::string(fileName), std::ios::binary};
  if (!probe) return E_FAIL;
  fileName_ = fileName;
  return S_OK;
}

HRESULT TTsFileSource::GetCurFile(std::string& fileName, AM_MEDIA_TYPE* mt) {
  fileName = fileName_;
  if (mt) *mt = MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT);
  return fileName_.empty() ? E_FAIL : S_OK;
}

HRESULT TTsFileSource::OnStateChange(FILTER_STATE, FILTER_STATE to) {
  if (to == State_Stopped) {
    StopThread();
    return S_OK;
  }
  paused_ = to == State_Paused;
  wake_.notify_all();
  // A thread that is already running is only woken, so going from paused to running resumes it
  // rather than starting another.
  if (to == State_Running && !thread_.joinable()) {
    if (fileName_.empty()) return E_FAIL;
    stop_ = false;
    finished_ = false;
    thread_ = std::thread([this] { Stream(); });
  }
  return S_OK;
}

void TTsFileSource::StopThread() {
  stop_ = true;
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// False when told to stop.
bool TTsFileSource::WaitUntil(std::chrono::steady_clock::time_point when) {
  std::unique_lock lock(waitMutex_);
  // The timed wait ends early only on stop; a pause is waited out after it, so pausing takes
  // effect at the next pacing point.
  wake_.wait_until(lock, when, [this] { return stop_.load(); });
  while (paused_ && !stop_) wake_.wait(lock);
  return !stop_;
}

void TTsFileSource::Stream() {
  auto* out = dynamic_cast<TBasePin*>(Pins().front().get());
  std::vector<uint8_t> chunk(kPacketSize * kChunkPackets);
  do {
    std::ifstream in(fileName_, std::ios::binary);
    int64_t firstPcr = -1;
    auto start = std::chrono::steady_clock::now();
    while (!stop_ && in) {
      in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
      // A short read is cut down to whole packets: 500 bytes gives 376. Less than one packet ends
      // this pass over the file.
      const size_t got = static_cast<size_t>(in.gcount()) / kPacketSize * kPacketSize;
      if (got == 0) break;
      // Pace by the last PCR of the chunk.
      for (size_t i = 0; i < got; i += kPacketSize) {
        const int64_t pcr = PacketPcr(&chunk[i]);
        if (pcr < 0) continue;
        // The pacing base restarts at the first PCR, when the clock goes backwards, or when it
        // runs more than 60 s of 27 MHz ticks ahead of the base. Otherwise the chunk waits until
        // (pcr minus base) / 27 microseconds after the base: 27,000,000 ticks later is 1 s.
        if (firstPcr < 0 || pcr < firstPcr || pcr - firstPcr > int64_t{27'000'000} * 60) {
          firstPcr = pcr;
          start = std::chrono::steady_clock::now();
        } else if (!WaitUntil(start + std::chrono::microseconds((pcr - firstPcr) / 27))) {
          return;
        }
      }
      out->Deliver({chunk.data(), got});
      delivered_ += got / kPacketSize;
    }
  } while (loop_ && !stop_);
  finished_ = true;
}

}  // namespace platform::media
