#pragma once
// An output pin of the MPEG-2 demultiplexer with its PID map (IMPEG2PIDMap). In
// transport-stream mode it reassembles what its mapped PIDs carry (elementary stream,
// sections, packets or payload) and hands it on: into the pipeline's appsrc when a filter
// that GStreamer executes is connected, else through the byte path to the connected pin.

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "media/BasePin.h"
#include "media/PtsTimeline.h"

namespace platform::media {

class TMpeg2Demultiplexer;

class TDemuxOutputPin : public TBasePin {
 public:
  TDemuxOutputPin(TMpeg2Demultiplexer& demux, std::string name, const AM_MEDIA_TYPE& mt);

  // IMPEG2PIDMap, offered through QueryInterface.
  HRESULT MapPID(std::span<const uint32_t> pids, MEDIA_SAMPLE_CONTENT content);
  HRESULT UnmapPID(std::span<const uint32_t> pids);
  HRESULT EnumPIDMap(std::vector<PID_MAP>& map);

  // Called by the demultiplexer's streaming thread for a packet of a mapped PID.
  void OnPacket(uint16_t pid, const uint8_t* packet);
  // Adds an appsrc of the pipeline, one for each branch the pin feeds, each branch on the
  // streaming thread of its own appsrc (nullptr detaches them all).
  void AttachAppSrc(GstElement* appsrc);
  // The caps an appsrc of this pin announces (nullptr for none).
  GstCaps* MakeCaps() const;
  // Drops partial packets (stream restart); video goes on from a picture that stands alone.
  void ResetAssembly();
  // True when the pin pushes from a streaming thread of its own (its appsrc in
  // transport-stream mode), so that what it feeds needs no queue in front of it.
  bool PushesOnOwnThread() const;

  AM_MEDIA_TYPE PinType() const;
  void SetPinType(const AM_MEDIA_TYPE& mt);

 protected:
  std::vector<AM_MEDIA_TYPE> MediaTypes() const override;
  std::shared_ptr<IUnknown> QueryPinInterface(const TGUID& iid) override;

 private:
  struct TAssembly {
    MEDIA_SAMPLE_CONTENT Content = MEDIA_ELEMENTARY_STREAM;
    std::vector<uint8_t> Buffer;
    bool Active = false;
    size_t Expected = 0;  // 0: unknown (PES of unstated length)
    int8_t LastCc = -1;
    bool AwaitEntry = false;  // MPEG-2 video: drops pictures until one decodes on its own
    TPtsTimeline::TStream Clock;
  };
  struct TBufferUnref {
    void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
  };
  struct TObjectUnref {
    void operator()(GstElement* element) const { gst_object_unref(element); }
  };
  // What one packet completed: a buffer made once with its times, for the appsrcs attached
  // when it was made, or the bytes for the byte path.
  struct TOutput {
    std::unique_ptr<GstBuffer, TBufferUnref> Buffer;
    std::vector<std::unique_ptr<GstElement, TObjectUnref>> AppSrcs;
    std::vector<uint8_t> Bytes;
  };
  // Called with mutex_ held.
  bool IsVideo() const;  // MPEG-2 video
  TOutput MakeOutput(std::span<const uint8_t> bytes, uint64_t pts = TPtsTimeline::kNone,
                     uint64_t dts = TPtsTimeline::kNone) const;
  void Assemble(uint16_t pid, const uint8_t* packet, std::vector<TOutput>& out);
  void FinishPes(TAssembly& a, std::vector<TOutput>& out);
  void FeedSection(TAssembly& a, std::span<const uint8_t> payload, bool unitStart, std::vector<TOutput>& out);
  void Emit(TOutput& output);

  TMpeg2Demultiplexer& demux_;
  mutable std::mutex mutex_;
  AM_MEDIA_TYPE type_;
  std::map<uint16_t, TAssembly> pids_;
  // The PIDs the last unmap took away, each with the demultiplexer's count of its packets
  // then.
  struct TReleased {
    uint16_t Pid = 0;
    uint32_t PacketsPassed = 0;
  };
  std::vector<TReleased> released_;
  std::vector<GstElement*> appsrcs_;
};

// True when the input pin's peer is a demultiplexer output that pushes from a streaming
// thread of its own.
bool FedFromOwnThread(const TBasePin& input);

}  // namespace platform::media
