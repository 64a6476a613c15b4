#pragma once
// The MPEG-2 video decoder of a decoder family: family 0 decodes with libav
// (avdec_mpeg2video), family 2 with mpeg2dec. The picture then passes videobalance, which
// carries the family's colour interface: IVideoSet (both families: colour methods 8-12 and
// the frame method 15) and IqdVideoDecodeColorControl (family 2); family 0 also answers its
// renderer and acceleration switches. The output pin's connection type follows the decoded
// picture size (VIDEOINFOHEADER2).

#include <gst/gst.h>

#include <atomic>
#include <functional>
#include <optional>
#include <span>

#include "media/BranchHold.h"
#include "media/GstFilter.h"
#include "media/LatePictureSkip.h"
#include "media/VideoStreamCheck.h"

namespace platform::media {

class TMpegVideoDecoder : public TGstFilter {
 public:
  TMpegVideoDecoder(const TGUID& clsid, int32_t family);
  ~TMpegVideoDecoder() override;

  bool BuildElements(TGstBuildContext& ctx) override;

  // The last decoded picture as a bottom-up 24-bit device-independent bitmap (40-byte
  // header, then rows padded to 4 bytes); empty when no picture was decoded yet.
  std::vector<uint8_t> LastPictureAsDib();
  int32_t Family() const { return family_; }

  // Called once, on the streaming thread, when the stream turns out to be one these
  // decoders cannot take (H.264, HEVC); set before the graph runs.
  std::function<void()> OnForeignStream;
  // Every piece of the elementary stream passes here until its kind is known.
  void CheckStream(std::span<const uint8_t> piece);
  // A new stream (another service) is looked at afresh.
  void ResetStreamCheck();
  // Another service's stream follows: its kind is looked at afresh, what the branch from
  // here to the window still holds of the previous one is dropped, and the first picture
  // that comes out is shown as soon as it is decoded (its successors keep their times).
  void StartNewStream();
  // Held, the branch drops what it still holds and takes no more of the stream: nothing is
  // parsed, decoded, converted or shown, while what else hangs on the stream before the
  // decoder (a recording) goes on. Released, it takes the stream again from the next
  // picture that decodes on its own and shows that picture at once.
  void HoldInput(bool hold);

 protected:
  void OnRelease() override;

 private:
  HRESULT VideoSet(int32_t method, std::span<const TVendorArg> args);
  HRESULT QdColor(int32_t method, std::span<const TVendorArg> args);
  void ApplyBalance();
  static GstPadProbeReturn OnPicture(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  static GstPadProbeReturn OnStreamPiece(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  static GstPadProbeReturn OnCodedSize(GstPad* pad, GstPadProbeInfo* info, gpointer);
  static GstPadProbeReturn OnCodedPicture(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  void FlushBranch();

  const int32_t family_;
  std::mutex stateMutex_;
  // Colour values as the families' interfaces hold them.
  int32_t clBrightness_ = 0, clHue_ = 0, clHue2_ = 0, clContrast_ = 0, clSaturation_ = 0;
  double qdBrightness_ = 0, qdContrast_ = 1, qdHue_ = 0, qdSaturation_ = 1, qdHue2_ = 0;
  double balanceBrightness_ = 0, balanceContrast_ = 1, balanceSaturation_ = 1, balanceHue_ = 0;
  GstSample* lastPicture_ = nullptr;
  GstElement* balance_ = nullptr;
  GstElement* head_ = nullptr;  // the branch's first element
  TBranchHold entryHold_;
  bool showNextAtOnce_ = false;
  enum class TInput : uint8_t { Take, Drop, AwaitEntry };
  std::atomic<TInput> input_ = TInput::Take;
  std::mutex checkMutex_;
  TVideoStreamCheck streamCheck_;
  // Live streams only: a file played back waits for a decoder that is slow.
  std::mutex lateMutex_;
  TLatePictureSkip lateSkip_;
  std::optional<bool> liveSource_;  // asked again after each new segment
};

}  // namespace platform::media
