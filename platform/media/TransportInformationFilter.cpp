/*
 * An input pin that accepts MPEG-2 sections forwards each received buffer to OnSection. OnSection
 * counts the buffer under its first byte, the table id. The counters are atomic, so they can be
 * read while sections arrive.
 */
#include "media/TransportInformationFilter.h"

#include "media/BasePin.h"

namespace platform::media {

namespace {

class TSectionInputPin : public TBasePin {
 public:
  explicit TSectionInputPin(TTransportInformationFilter& filter)
      : TBasePin(filter, PINDIR_INPUT, "Input", {MakeMediaType(MEDIATYPE_MPEG2_SECTIONS)}), filter_(filter) {}

 protected:
  HRESULT OnReceive(std::span<const uint8_t> data) override {
    filter_.OnSection(data);
    return S_OK;
  }

 private:
  TTransportInformationFilter& filter_;
};

}  // namespace

TTransportInformationFilter::TTransportInformationFilter() : TBaseFilter(CLSID_MPEG2TransportInformationFilter) {
  AddPin(std::make_unique<TSectionInputPin>(*this));
}

void TTransportInformationFilter::OnSection(std::span<const uint8_t> section) {
  // Empty buffers are skipped; any byte value indexes one of the 256 counters.
  if (!section.empty()) ++counts_[section[0]];
}

uint64_t TTransportInformationFilter::SectionCount(uint8_t tableId) const { return counts_[tableId].load(); }

uint64_t TTransportInformationFilter::SectionCount() const {
  uint64_t total = 0;
  // Each counter is read on its own, so the total can mix counts from before and after sections
  // that arrive during the sum.
  for (const auto& c : counts_) total += c.load();
  return total;
}

}  // namespace platform::media
