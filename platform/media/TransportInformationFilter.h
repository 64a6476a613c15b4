#pragma once
// The BDA transport-information filter: a sink for the demultiplexer's table pin. It takes
// the sections and keeps a count per table id (the guide and service data come from the
// parser filter instead).

#include <array>
#include <atomic>

#include "media/BaseFilter.h"

namespace platform::media {

class TTransportInformationFilter : public TBaseFilter {
 public:
  TTransportInformationFilter();
  uint64_t SectionCount(uint8_t tableId) const;
  uint64_t SectionCount() const;
  void OnSection(std::span<const uint8_t> section);

 private:
  std::array<std::atomic<uint64_t>, 256> counts_{};
};

}  // namespace platform::media
