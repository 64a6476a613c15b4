// The ioctl layer of the Linux DVB backend: one frontend with its demux and dvr devices.
#include <fcntl.h>
#include <linux/dvb/dmx.h>
#include <linux/dvb/frontend.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "LinuxDvbBackend.h"

namespace platform::tuners {

namespace {

// IDvbDeviceCalls backed by the real system calls; each returns the call's own result, with errno
// left as the call set it.
class TSystemCalls : public IDvbDeviceCalls {
 public:
  int Open(const std::string& path, int flags) override { return ::open(path.c_str(), flags); }
  int Ioctl(int fd, unsigned long request, uintptr_t argument) override {
    int result;
    // Retried only while a signal interrupted the ioctl (EINTR); any other failure is returned.
    do result = ::ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
  }
  int Poll(int fd, int timeoutMs) override {
    // Waits for data on the single descriptor; poll's count of ready descriptors is returned
    // unchanged.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs);
  }
  long Read(int fd, std::span<uint8_t> buffer) override { return ::read(fd, buffer.data(), buffer.size()); }
  void Close(int fd) override { ::close(fd); }
};

// One open device; closed through the calls that opened it.
class TFd {
 public:
  TFd() = default;
  // calls must outlive this TFd, because only the pointer is kept and it is used again to close.
  TFd(IDvbDeviceCalls& calls, int fd) : calls_(&calls), fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  // The source's fd_ becomes -1, so only one TFd ever closes a given descriptor.
  TFd(TFd&& other) noexcept : calls_(other.calls_), fd_(other.fd_) { other.fd_ = -1; }
  TFd& operator=(TFd&& other) noexcept {
    // The current descriptor is closed before the other's is taken over.
    Reset();
    calls_ = other.calls_;
    fd_ = other.fd_;
    other.fd_ = -1;
    return *this;
  }
  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Safe to call again: after the first close fd_ is -1, and a negative fd is never closed.
  void Reset() {
    if (fd_ >= 0) calls_->Close(fd_);
    fd_ = -1;
  }

 private:
  IDvbDeviceCalls* calls_ = nullptr;
  int fd_ = -1;
};

// Turns a pointer argument into the integer form that IDvbDeviceCalls::Ioctl takes.
uintptr_t Pointer(void* p) { return reinterpret_cast<uintptr_t>(p); }

// A statistic the driver does not give.
bool Missing(const TDvbStatValue& value) { return value.Scale == FE_SCALE_NOT_AVAILABLE; }

// Holds the frontend open from construction; demux and dvr are opened only by OpenStream and
// closed by CloseStream or on destruction. calls_ is declared before the TFd members, so it is
// destroyed after them and stays valid while they close through it.
class TLinuxDvbIo : public IDvbFrontendIo {
 public:
  TLinuxDvbIo(std::shared_ptr<IDvbDeviceCalls> calls, TFd frontend, std::string demuxPath, std::string dvrPath)
      : calls_(std::move(calls)),
        frontend_(std::move(frontend)),
        demuxPath_(std::move(demuxPath)),
        dvrPath_(std::move(dvrPath)) {}

  // The voltage and tone constants are passed as plain values, not pointers.
  bool SetVoltage(uint32_t voltage) override { return Ioctl(frontend_, FE_SET_VOLTAGE, voltage) == 0; }
  bool SetTone(uint32_t tone) override { return Ioctl(frontend_, FE_SET_TONE, tone) == 0; }
  bool SendMasterCommand(std::span<const uint8_t> message) override {
    dvb_diseqc_master_cmd command{};
    // A message longer than the struct's msg array is refused before any ioctl.
    if (message.size() > sizeof command.msg) return false;
    std::memcpy(command.msg, message.data(), message.size());
    command.msg_len = static_cast<uint8_t>(message.size());
    return Ioctl(frontend_, FE_DISEQC_SEND_MASTER_CMD, Pointer(&command)) == 0;
  }
  bool SetProperties(std::span<const TDvbProperty> properties) override {
    // Copied into the kernel's dtv_property layout and sent in one FE_SET_PROPERTY call, so the
    // whole list, DTV_TUNE included, is applied together.
    std::vector<dtv_property> list(properties.size());
    for (size_t i = 0; i < properties.size(); ++i) {
      list[i].cmd = properties[i].Command;
      list[i].u.data = properties[i].Data;
    }
    dtv_properties all{static_cast<uint32_t>(list.size()), list.data()};
    return Ioctl(frontend_, FE_SET_PROPERTY, Pointer(&all)) == 0;
  }
  bool ReadStatus(uint32_t& status) override {
    fe_status_t value{};
    if (Ioctl(frontend_, FE_READ_STATUS, Pointer(&value)) != 0) return false;
    status = static_cast<uint32_t>(value);
    return true;
  }
  bool ReadStatistics(TDvbStatValue& strength, TDvbStatValue& cnr) override {
    // Both readings start as not available, so a failed or partial DVBv5 query leaves them missing
    // for the fallback below.
    strength = cnr = TDvbStatValue{FE_SCALE_NOT_AVAILABLE, 0};
    dtv_property list[2]{};
    list[0].cmd = DTV_STAT_SIGNAL_STRENGTH;
    list[1].cmd = DTV_STAT_CNR;
    dtv_properties all{2, list};
    if (Ioctl(frontend_, FE_GET_PROPERTY, Pointer(&all)) == 0) {
      const auto take = [](const dtv_property& p, TDvbStatValue& out) {
        // Only the first statistic of each property is used. Decibel values are read from the
        // signed member, all other scales from the unsigned one.
        if (p.u.st.len == 0) return;
        out.Scale = p.u.st.stat[0].scale;
        out.Value = out.Scale == FE_SCALE_DECIBEL ? p.u.st.stat[0].svalue : static_cast<int64_t>(p.u.st.stat[0].uvalue);
      };
      take(list[0], strength);
      take(list[1], cnr);
    }
    // Drivers without DVBv5 statistics still answer the older calls, on a 16-bit scale.
    const auto legacy = [this](unsigned long request, TDvbStatValue& out) {
      uint16_t value = 0;
      // Asked only for a reading still missing, and stored on the relative 0..65535 scale.
      if (Missing(out) && Ioctl(frontend_, request, Pointer(&value)) == 0) out = {FE_SCALE_RELATIVE, value};
    };
    legacy(FE_READ_SIGNAL_STRENGTH, strength);
    legacy(FE_READ_SNR, cnr);
    // True when at least one of the two readings is known.
    return !Missing(strength) || !Missing(cnr);
  }
  bool OpenStream() override {
    demux_ = TFd(*calls_, calls_->Open(demuxPath_, O_RDWR | O_CLOEXEC));
    if (!demux_) return false;
    dmx_pes_filter_params filter{};
    // PID 0x2000 selects every PID, and the TS tap output sends the packets to the dvr device.
    filter.pid = 0x2000;  // every PID
    filter.input = DMX_IN_FRONTEND;
    filter.output = DMX_OUT_TS_TAP;
    filter.pes_type = DMX_PES_OTHER;
    filter.flags = DMX_IMMEDIATE_START;
    if (Ioctl(demux_, DMX_SET_PES_FILTER, Pointer(&filter)) != 0) {
      // On each failure the demux opened above is closed again, so a failed OpenStream leaves
      // nothing open.
      demux_.Reset();
      return false;
    }
    // Non-blocking, so a read after poll returns EAGAIN instead of hanging when the data is
    // already gone.
    dvr_ = TFd(*calls_, calls_->Open(dvrPath_, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!dvr_) {
      demux_.Reset();
      return false;
    }
    // The tapped packets queue in the dvr device's buffer, not the demux filter's.
    Ioctl(dvr_, DMX_SET_BUFFER_SIZE, kDvrBufferBytes);
    // The result of setting the buffer size does not change the return value.
    return true;
  }
  int32_t ReadStream(std::span<uint8_t> buffer, int32_t timeoutMs) override {
    // Without an open stream every read is an error.
    if (!dvr_) return -1;
    const int ready = calls_->Poll(dvr_.Get(), timeoutMs);
    // A time-out or a poll interrupted by a signal gives 0; any other poll failure gives -1.
    if (ready <= 0) return ready < 0 && errno != EINTR ? -1 : 0;
    const long n = calls_->Read(dvr_.Get(), buffer);
    if (n >= 0) return static_cast<int32_t>(n);
    // EOVERFLOW is reported as kStreamOverflow, so the backend can count the lost packets and keep
    // reading.
    if (errno == EOVERFLOW) return kStreamOverflow;
    return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
  }
  void CloseStream() override {
    // The dvr reader is closed before the demux filter that feeds it.
    dvr_.Reset();
    demux_.Reset();
  }

 private:
  // Passes the TFd's descriptor number to the shared calls.
  int Ioctl(const TFd& fd, unsigned long request, uintptr_t argument) { return calls_->Ioctl(fd.Get(), request, argument); }

  std::shared_ptr<IDvbDeviceCalls> calls_;
  TFd frontend_;
  std::string demuxPath_;
  std::string dvrPath_;
  TFd demux_;
  TFd dvr_;
};

}  // namespace

std::shared_ptr<IDvbDeviceCalls> SystemDvbDeviceCalls() {
  // A function-local static, so every caller in the process shares one instance.
  static const auto calls = std::make_shared<TSystemCalls>();
  return calls;
}

std::unique_ptr<IDvbFrontendIo> OpenDvbFrontendIo(int32_t adapter, int32_t frontend, std::string devRoot,
                                                  std::shared_ptr<IDvbDeviceCalls> calls) {
  // Example: adapter 0 and frontend 1 under /dev/dvb give /dev/dvb/adapter0/frontend1, with demux1
  // and dvr1 in the same folder.
  const std::string folder = devRoot + "/adapter" + std::to_string(adapter) + "/";
  // The TFd takes a pointer to the calls object before calls is moved below; the moved shared_ptr
  // keeps that object alive.
  TFd fd(*calls, calls->Open(folder + "frontend" + std::to_string(frontend), O_RDWR | O_CLOEXEC));
  // Only the frontend is opened here; a failure returns nullptr, and the demux and dvr paths are
  // tried first in OpenStream.
  if (!fd) return nullptr;
  return std::make_unique<TLinuxDvbIo>(std::move(calls), std::move(fd), folder + "demux" + std::to_string(frontend),
                                       folder + "dvr" + std::to_string(frontend));
}

}  // namespace platform::tuners
