// The real ioctl layer over a fake set of system calls: which device each call reaches,
// how a lost-packet read is told apart from an empty one, and the older statistics calls.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <linux/dvb/dmx.h>
#include <linux/dvb/frontend.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "LinuxDvbBackend.h"

using namespace platform::tuners;

namespace {

// Stands in for the device system calls. It logs each ioctl as the device name plus a readable
// request name, answers frontend statistics from the fields below, and fails dvr reads with
// readErrno.
struct TFakeCalls : IDvbDeviceCalls {
  // Close erases the entry, so the map's size is the number of descriptors still open.
  std::map<int, std::string> open;  // fd -> device name
  std::vector<std::string> ioctls;  // "<device> <request>"
  // Only ever grows, so every Open returns a new descriptor.
  int nextFd = 3;
  // Frontend answers.
  bool v5Statistics = true;
  uint16_t legacyStrength = 0;
  uint16_t legacySnr = 0;
  // dvr answers: the errno of the next read, or 0 for data.
  int readErrno = 0;

  // Keeps the text after the last '/', so "/a/b/demux0" gives "demux0". A path without '/' makes
  // rfind return npos, and npos + 1 wraps to 0, giving the whole path.
  static std::string Device(const std::string& path) { return path.substr(path.rfind('/') + 1); }
  int Open(const std::string& path, int) override {
    open[nextFd] = Device(path);
    return nextFd++;
  }
  // Requests not named here are logged by their number. The buffer size carries its argument, so a
  // test can check the size that was passed.
  int Ioctl(int fd, unsigned long request, uintptr_t argument) override {
    std::string name = std::to_string(request);
    if (request == DMX_SET_BUFFER_SIZE) name = "buffer " + std::to_string(argument);
    if (request == DMX_SET_PES_FILTER) name = "filter";
    if (request == FE_READ_SIGNAL_STRENGTH) name = "read strength";
    if (request == FE_READ_SNR) name = "read snr";
    if (request == FE_GET_PROPERTY) name = "get property";
    ioctls.push_back(open[fd] + " " + name);
    // Each requested property gets one value of 32768 on the relative scale, or, with v5Statistics
    // off, no value and scale not available.
    if (request == FE_GET_PROPERTY) {
      auto* all = reinterpret_cast<dtv_properties*>(argument);
      for (uint32_t i = 0; i < all->num; ++i) {
        dtv_property& p = all->props[i];
        p.u.st.len = v5Statistics ? 1 : 0;
        p.u.st.stat[0].scale = v5Statistics ? FE_SCALE_RELATIVE : FE_SCALE_NOT_AVAILABLE;
        p.u.st.stat[0].uvalue = 32768;
      }
    }
    if (request == FE_READ_SIGNAL_STRENGTH) *reinterpret_cast<uint16_t*>(argument) = legacyStrength;
    if (request == FE_READ_SNR) *reinterpret_cast<uint16_t*>(argument) = legacySnr;
    return 0;
  }
  // Always ready, so ReadStream reaches Read on every call.
  int Poll(int, int) override { return 1; }
  // readErrno stays set, so every later read fails the same way until a test changes it.
  long Read(int, std::span<uint8_t> buffer) override {
    if (readErrno != 0) {
      errno = readErrno;
      return -1;
    }
    buffer[0] = 0x47;
    return 188;
  }
  void Close(int fd) override { open.erase(fd); }
};

// The fake is shared, so the test keeps reading its log and open descriptors after handing it to
// the frontend io.
struct TIoFixture {
  std::shared_ptr<TFakeCalls> calls = std::make_shared<TFakeCalls>();
  std::unique_ptr<IDvbFrontendIo> io = OpenDvbFrontendIo(0, 0, "/dev/dvb", calls);
};

}  // namespace

TEST(LinuxDvbIo, TheStreamBufferIsSizedWhereThePacketsFlow) {
  TIoFixture f;
  ASSERT_TRUE(f.io);
  // Drops the ioctls made while opening the frontend, so only OpenStream's calls are compared.
  f.calls->ioctls.clear();
  ASSERT_TRUE(f.io->OpenStream());
  EXPECT_EQ(f.calls->ioctls, (std::vector<std::string>{"demux0 filter", "dvr0 buffer " + std::to_string(kDvrBufferBytes)}));
  f.io->CloseStream();
  EXPECT_EQ(f.calls->open.size(), 1u) << "only the frontend stays open";
}

TEST(LinuxDvbIo, AnOverflowIsNotAnEmptyRead) {
  TIoFixture f;
  ASSERT_TRUE(f.io->OpenStream());
  std::vector<uint8_t> buffer(188 * 4);
  // Pairs of errno and expected result: data gives its 188 bytes, EOVERFLOW gives kStreamOverflow,
  // EAGAIN and EINTR count as empty, and EIO as a failure.
  const std::pair<int, int32_t> cases[] = {{0, 188}, {EOVERFLOW, kStreamOverflow}, {EAGAIN, 0}, {EINTR, 0}, {EIO, -1}};
  for (const auto& [error, expected] : cases) {
    f.calls->readErrno = error;
    EXPECT_EQ(f.io->ReadStream(buffer, 10), expected) << "errno " << error;
  }
}

TEST(LinuxDvbIo, DriversWithoutDvbv5StatisticsAnswerTheOlderCalls) {
  TIoFixture f;
  TDvbStatValue strength, cnr;
  ASSERT_TRUE(f.io->ReadStatistics(strength, cnr));
  EXPECT_EQ(strength.Scale, FE_SCALE_RELATIVE);
  EXPECT_EQ(strength.Value, 32768);
  EXPECT_EQ(f.calls->ioctls, std::vector<std::string>{"frontend0 get property"}) << "the older calls only when needed";

  // From here on the driver reports no DVBv5 values, so the legacy strength and SNR ioctls must
  // follow the property request.
  f.calls->v5Statistics = false;
  f.calls->legacyStrength = 52000;
  f.calls->legacySnr = 39000;
  f.calls->ioctls.clear();
  ASSERT_TRUE(f.io->ReadStatistics(strength, cnr));
  EXPECT_EQ(f.calls->ioctls, (std::vector<std::string>{"frontend0 get property", "frontend0 read strength",
                                                       "frontend0 read snr"}));
  EXPECT_EQ(strength.Scale, FE_SCALE_RELATIVE);
  EXPECT_EQ(strength.Value, 52000);
  EXPECT_EQ(cnr.Scale, FE_SCALE_RELATIVE);
  EXPECT_EQ(cnr.Value, 39000);

  // The backend reads a locked tuner of such a driver as a signal, not as 0.
  TLinuxDvbBackend backend(OpenDvbFrontendIo(0, 0, "/dev/dvb", f.calls), [](uint32_t) {});
  // This backend opens another io over the same fake, which still answers with the legacy values.
  const auto statistics = backend.Statistics();
  EXPECT_GT(statistics.Strength, 0);
  EXPECT_GT(statistics.Quality, 0);
}
