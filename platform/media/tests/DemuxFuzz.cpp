// Feeds arbitrary bytes to the demultiplexer with pins of every content kind mapped.
#include <cstddef>
#include <cstdint>

#include "media/FilterGraphManager.h"
#include "media/Mpeg2Demultiplexer.h"
#include "media/TransportInformationFilter.h"
#include "media/tests/TestFilters.h"

using namespace platform::media;
using namespace platform::media::testing;

// Each input gets a newly built graph, so nothing carries over from one input to the next, and the
// function returns 0 whatever the demultiplexer does with the bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto graph = TFilterGraphManager::Create();
  auto source = MakeSource(MEDIATYPE_Stream);
  source->PinAt(0).SetMediaTypes({MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT)});
  auto demux = std::make_shared<TMpeg2Demultiplexer>();
  auto tif = std::make_shared<TTransportInformationFilter>();
  graph->AddFilter(source, "Source");
  graph->AddFilter(demux, "Demux");
  graph->AddFilter(tif, "TIF");
  graph->ConnectDirect(source->Pin(0), demux->Pins()[0], nullptr);
  // Demux pin 1 is the table pin made when the input connects; linking it to the transport
  // information filter sends PSI sections on to be parsed.
  graph->ConnectDirect(demux->Pins()[1], tif->Pins()[0], nullptr);
  const MEDIA_SAMPLE_CONTENT kinds[] = {MEDIA_ELEMENTARY_STREAM, MEDIA_TRANSPORT_PACKET, MEDIA_MPEG2_PSI,
                                        MEDIA_TRANSPORT_PAYLOAD};
  uint32_t pid = 0x100;
  for (const auto kind : kinds) {
    std::shared_ptr<IPin> pin;
    // Names come out as "P256" to "P259" because the PID is printed in decimal; each must differ,
    // since a repeated pin name is refused.
    demux->CreateOutputPin(MakeMediaType(kTypeA), "P" + std::to_string(pid), pin);
    auto sink = MakeSink(GUID_NULL);
    graph->AddFilter(sink, "Sink");
    graph->ConnectDirect(pin, sink->Pin(0), nullptr);
    QueryInterface<IMPEG2PIDMap>(pin)->MapPID({&pid, 1}, kind);
    ++pid;
  }
  graph->Run();
  // Two chunks, so that packets also straddle a boundary.
  const size_t half = size / 2;
  source->PinAt(0).Deliver({data, half});
  source->PinAt(0).Deliver({data + half, size - half});
  graph->Stop();
  return 0;
}
