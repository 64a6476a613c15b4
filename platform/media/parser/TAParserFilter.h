#pragma once
// The transport-stream parser filter "TA Parser" (CLSID_TAParserFilter): sits between the
// receiver and the demultiplexer, feeds every buffer to the parser core and passes it on
// unchanged. Its interface ITAParserFilter (IID_ITAParserFilter) is the core's; the service
// table's completion also signals the named event "DVBS_PARSE_PAT_EVENT". Connecting its
// output to the demultiplexer gives the demultiplexer its MPEG-2 video and audio output
// pins ("Video", "Audio") when it has none of those types yet.

#include <memory>

#include "ITAParserFilter.h"
#include "TransportStreamParser.h"
#include "media/BaseFilter.h"

namespace platform::media {

inline constexpr const char* kParsePatEventName = "DVBS_PARSE_PAT_EVENT";

class TTAParserFilter : public TBaseFilter {
 public:
  TTAParserFilter();
  ~TTAParserFilter() override;

  // Where teletext pages are written ("<folder>Teletext/...").
  void SetDataFolder(std::string_view folder) { parser_.SetDataFolder(folder); }
  TTransportStreamParser& Parser() { return parser_; }
  HRESULT OnInput(std::span<const uint8_t> bytes);
  // Gives the demultiplexer behind the output its video and audio pins.
  static HRESULT ProvideDemuxPins(const std::shared_ptr<IPin>& demuxInput);

 protected:
  std::shared_ptr<IUnknown> QueryFilterInterface(const TGUID& iid) override;
  HRESULT OnStateChange(FILTER_STATE from, FILTER_STATE to) override;

 private:
  TTransportStreamParser parser_;
};

// Registers the parser filter's class (done by a static registrar of this library).
void RegisterParserFilter(class TFilterRegistry& registry);

}  // namespace platform::media
