#pragma once
// Our MPEG-2 demultiplexer (CLSID_MPEG2Demultiplexer, "Demux" in the live graph).
// - Transport-stream mode (input fed with bytes, e.g. by the parser filter): output pins are
//   created with IMpeg2Demultiplexer::CreateOutputPin and carry the PIDs mapped on them.
//   The input's connection creates the table pin "PSI" (PID 0 as sections), which feeds the
//   transport-information filter. Its elementary streams reach the pipeline through appsrc.
// - Program-stream mode (input connected to a file source, the time-shift player's
//   splitter): the output pins "Video", "Audio" and "AC3" follow the streams found at the
//   start of the file, and GStreamer's mpegpsdemux splits the file.

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "media/GstFilter.h"
#include "media/PtsTimeline.h"
#include "media/SoughtTimeSegments.h"

namespace platform::media {

class TDemuxOutputPin;

class TMpeg2Demultiplexer : public TGstFilter, public IMpeg2Demultiplexer {
 public:
  explicit TMpeg2Demultiplexer(const TGUID& clsid = CLSID_MPEG2Demultiplexer);

  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override { return TGstFilter::QueryInterface(iid); }

  // IMpeg2Demultiplexer
  HRESULT CreateOutputPin(const AM_MEDIA_TYPE& mt, std::string_view pinName, std::shared_ptr<IPin>& pin) override;
  HRESULT SetOutputPinMediaType(std::string_view pinName, const AM_MEDIA_TYPE& mt) override;
  HRESULT DeleteOutputPin(std::string_view pinName) override;

  // IGstElementFilter
  bool IsGstSource() const override;
  bool BuildElements(TGstBuildContext& ctx) override;

  // Streaming: transport-stream bytes from the input pin.
  HRESULT OnInput(std::span<const uint8_t> bytes);
  // Running time of the pipeline this demultiplexer feeds (for time stamps).
  uint64_t RunningTime() const;
  TPtsTimeline& Timeline() { return timeline_; }
  bool ProgramStreamMode() const { return programStream_.load(); }
  // Called by the input pin when it connects (the upstream type decides the mode).
  HRESULT OnInputConnected(const std::shared_ptr<IPin>& upstream, const AM_MEDIA_TYPE& mt);
  void OnInputDisconnected();
  // Called by a pin whose PID map changed.
  void RebuildPidIndex();
  // How many packets of the PID the input has handed on so far (mapped or not), so that a
  // pin can tell whether a PID's stream went on while it was not mapped.
  uint32_t PacketsPassed(uint16_t pid) const { return packetsPassed_[pid & 0x1FFF].load(std::memory_order_relaxed); }

 protected:
  std::shared_ptr<IUnknown> QueryFilterInterface(const TGUID& iid) override;
  HRESULT OnStateChange(FILTER_STATE from, FILTER_STATE to) override;
  void OnRelease() override;

 private:
  size_t ScanPackets(std::span<const uint8_t> data, bool moreFollows);
  std::vector<TDemuxOutputPin*> OutputPins();
  TDemuxOutputPin* FindOutput(std::string_view name);
  void CreateProgramStreamPins(const std::string& fileName);
  static void OnPadAdded(GstElement* element, GstPad* pad, gpointer self);
  // An appsrc that the pin pushes into, feeding the branch (the pin itself, or an output of
  // a tee behind it).
  bool AddAppSrc(TGstBuildContext& ctx, TDemuxOutputPin& pin, const TBasePin& branch);

  std::atomic<bool> programStream_{false};
  TPtsTimeline timeline_;
  TSoughtTimeSegments soughtSegments_;  // program-stream mode
  // Streaming state (the input thread).
  std::mutex streamMutex_;
  std::vector<uint8_t> carry_;
  std::vector<std::vector<TDemuxOutputPin*>> pidIndex_;  // PID -> pins
  std::vector<TDemuxOutputPin*> indexPins_;
  std::array<std::atomic<uint32_t>, 0x2000> packetsPassed_{};  // written by the input thread only
  // Pipeline state.
  GstElement* pipeline_ = nullptr;
  TGstBuildContext buildContext_;
};

}  // namespace platform::media
