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

class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  TFd(TFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TFd& operator=(TFd&& other) noexcept {
    Reset();
    fd_ = other.fd_;
    other.fd_ = -1;
    return *this;
  }
  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

int Ioctl(int fd, unsigned long request, auto argument) {
  int result;
  do result = ::ioctl(fd, request, argument);
  while (result < 0 && errno == EINTR);
  return result;
}

class TLinuxDvbIo : public IDvbFrontendIo {
 public:
  TLinuxDvbIo(TFd frontend, std::string demuxPath, std::string dvrPath)
      : frontend_(std::move(frontend)), demuxPath_(std::move(demuxPath)), dvrPath_(std::move(dvrPath)) {}

  bool SetVoltage(uint32_t voltage) override {
    return Ioctl(frontend_.Get(), FE_SET_VOLTAGE, static_cast<unsigned long>(voltage)) == 0;
  }
  bool SetTone(uint32_t tone) override {
    return Ioctl(frontend_.Get(), FE_SET_TONE, static_cast<unsigned long>(tone)) == 0;
  }
  bool SendMasterCommand(std::span<const uint8_t> message) override {
    dvb_diseqc_master_cmd command{};
    if (message.size() > sizeof command.msg) return false;
    std::memcpy(command.msg, message.data(), message.size());
    command.msg_len = static_cast<uint8_t>(message.size());
    return Ioctl(frontend_.Get(), FE_DISEQC_SEND_MASTER_CMD, &command) == 0;
  }
  bool SetProperties(std::span<const TDvbProperty> properties) override {
    std::vector<dtv_property> list(properties.size());
    for (size_t i = 0; i < properties.size(); ++i) {
      list[i].cmd = properties[i].Command;
      list[i].u.data = properties[i].Data;
    }
    dtv_properties all{static_cast<uint32_t>(list.size()), list.data()};
    return Ioctl(frontend_.Get(), FE_SET_PROPERTY, &all) == 0;
  }
  bool ReadStatus(uint32_t& status) override {
    fe_status_t value{};
    if (Ioctl(frontend_.Get(), FE_READ_STATUS, &value) != 0) return false;
    status = static_cast<uint32_t>(value);
    return true;
  }
  bool ReadStatistics(TDvbStatValue& strength, TDvbStatValue& cnr) override {
    dtv_property list[2]{};
    list[0].cmd = DTV_STAT_SIGNAL_STRENGTH;
    list[1].cmd = DTV_STAT_CNR;
    dtv_properties all{2, list};
    if (Ioctl(frontend_.Get(), FE_GET_PROPERTY, &all) != 0) return false;
    const auto take = [](const dtv_property& p, TDvbStatValue& out) {
      if (p.u.st.len == 0) return;
      out.Scale = p.u.st.stat[0].scale;
      out.Value = out.Scale == FE_SCALE_DECIBEL ? p.u.st.stat[0].svalue : static_cast<int64_t>(p.u.st.stat[0].uvalue);
    };
    take(list[0], strength);
    take(list[1], cnr);
    return true;
  }
  bool OpenStream() override {
    demux_ = TFd(::open(demuxPath_.c_str(), O_RDWR | O_CLOEXEC));
    if (!demux_) return false;
    Ioctl(demux_.Get(), DMX_SET_BUFFER_SIZE, static_cast<unsigned long>(4 * 1024 * 1024));
    dmx_pes_filter_params filter{};
    filter.pid = 0x2000;  // every PID
    filter.input = DMX_IN_FRONTEND;
    filter.output = DMX_OUT_TS_TAP;
    filter.pes_type = DMX_PES_OTHER;
    filter.flags = DMX_IMMEDIATE_START;
    if (Ioctl(demux_.Get(), DMX_SET_PES_FILTER, &filter) != 0) {
      demux_.Reset();
      return false;
    }
    dvr_ = TFd(::open(dvrPath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!dvr_) {
      demux_.Reset();
      return false;
    }
    return true;
  }
  int32_t ReadStream(std::span<uint8_t> buffer, int32_t timeoutMs) override {
    if (!dvr_) return -1;
    pollfd p{dvr_.Get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0) return ready < 0 && errno != EINTR ? -1 : 0;
    const ssize_t n = ::read(dvr_.Get(), buffer.data(), buffer.size());
    if (n < 0) return (errno == EAGAIN || errno == EINTR || errno == EOVERFLOW) ? 0 : -1;
    return static_cast<int32_t>(n);
  }
  void CloseStream() override {
    dvr_.Reset();
    demux_.Reset();
  }

 private:
  TFd frontend_;
  std::string demuxPath_;
  std::string dvrPath_;
  TFd demux_;
  TFd dvr_;
};

}  // namespace

std::unique_ptr<IDvbFrontendIo> OpenDvbFrontendIo(int32_t adapter, int32_t frontend, std::string devRoot) {
  const std::string folder = devRoot + "/adapter" + std::to_string(adapter) + "/";
  TFd fd(::open((folder + "frontend" + std::to_string(frontend)).c_str(), O_RDWR | O_CLOEXEC));
  if (!fd) return nullptr;
  return std::make_unique<TLinuxDvbIo>(std::move(fd), folder + "demux" + std::to_string(frontend),
                                       folder + "dvr" + std::to_string(frontend));
}

}  // namespace platform::tuners
