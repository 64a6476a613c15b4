// The DVB-S engine's recording branches: the program-stream recording hung on the tees
// ("SmartTeeVideo" and "SmartTeeAudio" -> "Mux" -> "FileWriter"), the transport-stream dump
// through the parser filter, and the time-shift buffer, which is a program-stream recording
// with the live sound off.
#include "CaptureFileName.h"
#include "CommandDispatcher.h"
#include "DVBSInfo.h"
#include "DataFolder.h"
#include "DirectShowUtils.h"
#include "Mpeg2Decoder.h"
#include "WarningInfo.h"
#include "MessageBoxes.h"
#include "OEMInfo.h"

using namespace platform::media;

namespace {

constexpr int32_t kWarningDiskTooSmall = 1100;
constexpr const char* kTimeShiftFilterName = "CyberLink Time Shift for Tavelo";

bool IsConnected(const std::shared_ptr<IPin>& pin) {
  std::shared_ptr<IPin> peer;
  return pin && SUCCEEDED(pin->ConnectedTo(peer)) && peer;
}

// Of the tee's output pins, in order, each connected one becomes the live pin and each free
// one the record pin.
void TakeTeePins(const std::shared_ptr<IBaseFilter>& tee, std::shared_ptr<IPin>& live, std::shared_ptr<IPin>& record) {
  std::vector<std::shared_ptr<IPin>> pins;
  if (!tee || FAILED(tee->EnumPins(pins))) return;
  for (const auto& pin : pins) {
    PIN_DIRECTION direction;
    if (FAILED(pin->QueryDirection(direction)) || direction != PINDIR_OUTPUT) continue;
    (IsConnected(pin) ? live : record) = pin;
  }
}

bool RecordingAudioOnly() { return CaptureInfoRecord.CaptureFormat == 1 || IsCurrentChannelRadio(); }

}  // namespace

bool TDVBSInfo::TsRecordingActive() const {
  return CaptureInfoRecord.TransportStream && TheMainInfo && TheMainInfo->TransportStreamAllowed;
}

// --- Program-stream branch. -------------------------------------------------------------

bool TDVBSInfo::BuildMpegRecordBranch() {
  const auto fail = [this](std::string_view text) {
    if (!text.empty() && !ScheduledRecording) ShowWarningText(text);
    return false;
  };
  if (!Graph || !DemuxVideoPin || !DemuxAudioPin) return fail("Failed to find valid video or audio pin");
  RebuildAudioPath(AC3Enabled, true);
  if (!VideoTee || !AudioTee) return fail("Failed to find valid  tee video or audio pin");
  if (!VideoTeeLivePin || !VideoTeeRecordPin) TakeTeePins(VideoTee, VideoTeeLivePin, VideoTeeRecordPin);
  if (!VideoTeeRecordPin) return fail("Failed to find valid tee video or audio capture pin");
  if (!AudioTeeLivePin || !AudioTeeRecordPin) TakeTeePins(AudioTee, AudioTeeLivePin, AudioTeeRecordPin);
  if (!AudioTeeRecordPin) return fail("Failed to find valid  video or audio capture pin");
  DisconnectRecordBranch();
  if (!AddMux()) return false;
  MpgMuxer = QueryInterface<IVendorInterface>(Mux, IID_IMpgMuxer);
  if (!MpgMuxer) return fail("Cannot get MPEG Muxer interface");
  std::shared_ptr<IPin> videoIn, audioIn, output;
  if (!CaptureBuilder) return fail("Failed to find video pin on demux filter");
  if (FAILED(CaptureBuilder->FindPin(Mux, PINDIR_INPUT, nullptr, nullptr, false, 0, videoIn)) && !videoIn)
    return fail("Failed to find video pin on demux filter");
  if (FAILED(CaptureBuilder->FindPin(Mux, PINDIR_INPUT, nullptr, nullptr, false, 1, audioIn)) && !audioIn)
    return fail("Failed to find audio pin on demux filter");
  if (FAILED(CaptureBuilder->FindPin(Mux, PINDIR_OUTPUT, nullptr, nullptr, false, 0, output)) && !output)
    return fail("Failed to find output pin on demux filter");
  const uint8_t format = CaptureInfoRecord.CaptureFormat;
  if (!IsCurrentChannelRadio() && (TimeShift || format != 1)) {
    if (!videoIn || FAILED(Graph->Connect(VideoTeeRecordPin, videoIn)))
      return fail("Failed to connect video-in pin on demux filter");
  }
  if (TimeShift || format != 2) {
    if (!audioIn || FAILED(Graph->Connect(AudioTeeRecordPin, audioIn)))
      return fail("Failed to connect audio-in pin on demux filter");
  }
  if (!AddFileWriter()) return fail("Cannot add file writer");
  if (!output || FAILED(Graph->Render(output))) return fail("CANNOT_WRITE_FILE");
  if (TimeShift) {
    // The sound comes from the player while the buffer records.
    PendingAudioState = AudioOn ? 0 : 1;
    SetAudioOn(false);
  } else {
    PendingAudioState = 2;
  }
  return true;
}

void TDVBSInfo::DisconnectRecordBranch() {
  if (!Graph) return;
  DisconnectPinAndDownstream(VideoTeeRecordPin, Graph);
  DisconnectPinAndDownstream(AudioTeeRecordPin, Graph);
}

bool TDVBSInfo::AddMux() {
  Mux = AddFamilyFilter(std::move(Mux), MuxName, MuxClsid, "Mux");
  if (!Mux) {
    // Shown even during a scheduled recording: the installation lacks a part.
    platform::ShowMessageBox("Failed to add Mux filter");
    return false;
  }
  if (DecoderVendor == "cyberlink") {
    if (auto muxer = QueryInterface<IVendorInterface>(Mux, IID_IMpgMuxer)) muxer->Invoke(13, {int32_t{1}});
  }
  return true;
}

bool TDVBSInfo::AddFileWriter() {
  const auto warn = [this](std::string_view text) {
    if (!ScheduledRecording) ShowWarningText(text);
  };
  std::shared_ptr<IBaseFilter> writer;
  if (FAILED(CreateFilter(writer, DumpClsid))) return false;
  if (!writer) {
    warn("Cannot get file writer...");
    return false;
  }
  if (!Graph || FAILED(Graph->AddFilter(writer, "FileWriter"))) return false;
  FileWriter = writer;
  FileSink = QueryInterface<IFileSinkFilter>(writer);
  if (!FileSink) {
    warn("Cannot get file writer interface");
    return false;
  }
  const std::string folder = TheMainInfo ? TheMainInfo->RecordFolder : std::string();
  if (ScheduledRecording) {
    OutputPath = BuildCaptureFileName(true, CaptureInfoRecord.FileBaseName, RecordingAudioOnly());
  } else if (TimeShift && CaptureInfoRecord.TimeShiftNamedFile) {
    OutputPath = BuildCaptureFileName(!CaptureInfoRecord.AutoFileName, folder + CaptureInfoRecord.FileBaseName, false);
  } else if (TimeShift) {
    OutputPath = folder + "ts0.mpg";  // an older buffer is overwritten
  } else {
    OutputPath = BuildCaptureFileName(!CaptureInfoRecord.AutoFileName, folder + CaptureInfoRecord.FileBaseName,
                                      RecordingAudioOnly());
  }
  // A writer without a file would record nothing: that is a failed start, not a success.
  if (FAILED(FileSink->SetFileName(OutputPath, nullptr))) {
    warn("CANNOT_SET_OUTPUT_FILENAME");
    return false;
  }
  return true;
}

// --- Transport-stream dump. -------------------------------------------------------------

bool TDVBSInfo::StartTsDump() {
  const std::string folder = TheMainInfo ? TheMainInfo->RecordFolder : std::string();
  OutputPath = ScheduledRecording
                   ? BuildCaptureFileName(true, CaptureInfoRecord.FileBaseName, false)
                   : BuildCaptureFileName(!CaptureInfoRecord.AutoFileName, folder + CaptureInfoRecord.FileBaseName, false);
  if (!ITAParserFilter) return false;
  int32_t unused = 0;
  // A dump that cannot open its file is a failed start.
  return ITAParserFilter->StartDump(OutputPath, unused);
}

// --- Start, pause, resume, stop. --------------------------------------------------------

bool TDVBSInfo::StartRecording() {
  // A failure that an earlier recording's writer left queued is not this recording's.
  TakeWriteFault();
  WriteFault = TWriteFault::None;
  const std::string folder = TheMainInfo ? TheMainInfo->RecordFolder : std::string();
  // A recording folder removed since the start is made again, one level as the start makes
  // the stored one; a scheduled job records into its own folder, checked when it was read.
  if (!ScheduledRecording && !EnsureFolder(folder)) return RefuseStart(TWriteFault::Failed);
  FreeAtStart = FreeBytesOf(folder);
  if (FreeAtStart < kFreeSpaceReserve) return RefuseStart(TWriteFault::DiskFull);
  const bool ts = TsRecordingActive();
  bool result = false;
  TWriteFault fault = TWriteFault::None;
  if (ts ? StartTsDump() : BuildMpegRecordBranch()) {
    result = MediaControl && SUCCEEDED(MediaControl->Run());
    UpdateVideoWindow();
    TuneCurrentChannel();
    if (!result && ts && ITAParserFilter) ITAParserFilter->StopDump();
    // What the running graph adds is the file: refused, it could not be opened or written.
    if (!result) fault = TakeWriteFault() == TWriteFault::DiskFull ? TWriteFault::DiskFull : TWriteFault::Failed;
  } else {
    // The dump of a parser filter that is there fails only for its file.
    if (ts && ITAParserFilter) fault = TWriteFault::Failed;
    if (Graph) {
      for (auto* filter : {&Mux, &FileWriter}) {
        if (*filter) Graph->RemoveFilter(*filter);
        *filter = nullptr;
      }
      MpgMuxer = nullptr;
      FileSink = nullptr;
    }
  }
  if (!result && fault != TWriteFault::None) RefuseStart(fault);
  Recording = result;
  Paused = false;
  if (Recording) OutputWatch.Watch(OutputPath);
  else OutputWatch.Clear();
  if (CaptureTimer) Recording ? CaptureTimer->Start(1000) : CaptureTimer->Stop();
  ElapsedSeconds = 0;
  BytesUsed = 0;
  return result;
}

bool TDVBSInfo::RefuseStart(TWriteFault fault) {
  WriteFault = fault;
  // The user hears of it; a scheduled recording's failure goes to the agent instead.
  if (!ScheduledRecording) ShowWarning(fault == TWriteFault::DiskFull ? kWarningDiskTooSmall : kCannotWriteFileWarning);
  return false;
}

bool TDVBSInfo::PauseRecording() {
  bool result = false;
  if (TsRecordingActive())
    result = ITAParserFilter && ITAParserFilter->PauseDump(1);
  else
    result = MediaControl && SUCCEEDED(MediaControl->Pause());
  Paused = result;
  return result;
}

bool TDVBSInfo::ResumeRecording() {
  bool result = false;
  if (TsRecordingActive())
    result = ITAParserFilter && ITAParserFilter->PauseDump(0);
  else
    result = MediaControl && SUCCEEDED(MediaControl->Run());
  Paused = !result;
  return result;
}

bool TDVBSInfo::StopRecording() {
  bool result = false;
  if (TsRecordingActive()) {
    if (Recording) {
      if (ITAParserFilter) ITAParserFilter->StopDump();
      Recording = Paused = false;
      result = true;
    }
  } else if (MediaControl && SUCCEEDED(MediaControl->Stop())) {
    Recording = Paused = false;
    result = true;
  }
  if (!Recording) OutputWatch.Clear();
  if (CaptureTimer) Recording ? CaptureTimer->Start(1000) : CaptureTimer->Stop();
  return result;
}

bool TDVBSInfo::RemoveRecordBranch() {
  if (!(LivePathUntouched && TsRecordingActive())) {
    DisconnectRecordBranch();
    RebuildAudioPath(AC3Enabled, false);
  }
  if (PendingAudioState == 0) SetAudioOn(true);
  else if (PendingAudioState == 1) SetAudioOn(false);
  PendingAudioState = 2;
  LivePathUntouched = true;
  return true;
}

// --- Time-shift buffer. -----------------------------------------------------------------

bool TDVBSInfo::AddTimeShiftBranch() {
  if (Graph) {
    if (TimeShiftFilter) Graph->RemoveFilter(TimeShiftFilter);
    TimeShiftFilter = AddRegisteredFilterByName(*Graph, kTimeShiftFilterName, "MPEGTimeShiftVideo");
  }
  return true;
}

bool TDVBSInfo::SetSplitterForTimeShift(bool on) { return SetSplitterTimeShift(on); }

bool TDVBSInfo::StartTimeShift() {
  SetSplitterForTimeShift(true);
  return StartRecording();
}

bool TDVBSInfo::StopTimeShift() {
  const bool stopped = StopRecording();
  SetSplitterForTimeShift(false);
  ElapsedSeconds = 0;
  BytesUsed = 0;
  TimeShiftPlayable = false;
  return stopped;
}
