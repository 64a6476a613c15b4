#pragma once
// The TV program's engine for the BDA DVB-S tuner. It implements the virtual operations of
// TCaptureInfo and adds, group by group: the parser-filter services (now/next, subtitles,
// teletext output, service scan), BDA tuning (tuning space, network provider, tuner and
// receiver devices, property sets, tune, channel change, PID maps, DiSEqC and LNB power,
// signal statistics), the live graph and decoders, and the recording branches.
//
// Everything runs on the user-interface thread, except the parser filter's now/next and
// subtitle callbacks, which touch only their buffers.
//
// Waits of the tuning steps (300 ms after a commit, 200 ms before each PID map and each
// statistics read) go through Sleep, which tests replace.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "CaptureInfo.h"
#include "ChannelRecord.h"
#include "DiseqcMessage.h"
#include "DishInfo.h"
#include "ITAParserFilter.h"
#include "MainInfo.h"
#include "media/bda/Bda.h"

namespace platform {
class TNamedEvent;
}

inline constexpr size_t kDiseqcBlockSize = 188;
inline constexpr uint32_t kCommitWaitMs = 300;
inline constexpr uint32_t kDriverWaitMs = 200;
inline constexpr char kTuningSpaceName[] = "TAVELO_DVBS";

class TDVBSInfo : public TCaptureInfo, public IDiseqcSwitch, public IDiseqcTransport {
 public:
  using IBaseFilter = platform::media::IBaseFilter;
  using IPin = platform::media::IPin;
  using TGUID = platform::media::TGUID;

  explicit TDVBSInfo(QObject* owner);
  ~TDVBSInfo() override;

  // --- Virtual operations. ------------------------------------------------------------
  void Init() override;
  void Done() override;
  bool BuildGraph() override;
  bool RemoveRecordBranch() override;
  bool BuildMpegRecordBranch() override;
  bool AddTimeShiftBranch() override;
  bool StartTsDump() override;
  void SetAudioOn(bool on) override;
  void SetAC3Audio(bool on) override;
  void LoadDefaults() override;
  bool IsDeviceReady() override { return true; }
  bool StartLive() override;
  bool RestartLive() override;
  bool ResumeLive() override;
  bool StopLive() override;
  bool StartRecording() override;
  bool PauseRecording() override;
  bool ResumeRecording() override;
  bool StopRecording() override;
  bool StartTimeShift() override;
  bool StopTimeShift() override;
  bool GetSignalStrength(int32_t& value) override;
  bool GetSignalQuality(int32_t& value) override;
  void AddVideoDecoder() override;
  void SaveCaptureSettings() override { TCaptureInfo::SaveCaptureSettings(); }
  void RestoreCaptureSettings() override { TCaptureInfo::RestoreCaptureSettings(); }
  bool Restart() override;
  bool StartTeletext() override;
  bool StopTeletext() override;
  bool CloseTeletext() override;
  bool SubtitleOn() override;
  bool SubtitleOff() override;

  // --- BDA tuning: tuning space and provider. -----------------------------------------
  bool OpenNetworkProvider(std::string_view uniqueName);
  bool FindTuningSpace(std::string_view uniqueName);
  bool CreateTuningSpace(std::string_view uniqueName);
  bool CreateTuneRequest(std::shared_ptr<platform::media::ITuneRequest>& request);

  // --- BDA tuning: devices. -----------------------------------------------------------
  bool AddDevice(const TGUID& category, std::shared_ptr<IBaseFilter>& filter, std::string_view name, bool downstream,
                 const std::shared_ptr<IBaseFilter>& neighbour);
  bool AddDeviceByName(const TGUID& category, std::shared_ptr<IBaseFilter>& filter, std::string_view devicePath,
                       std::string_view name, bool downstream, const std::shared_ptr<IBaseFilter>& neighbour);
  bool AddFirstDevice(const TGUID& category, std::shared_ptr<IBaseFilter>& filter, bool downstream,
                      const std::shared_ptr<IBaseFilter>& neighbour);
  bool GetDeviceControl();
  bool GetTunerPropertySets();
  // The last input (output) pin of the filter.
  static bool FindInputPin(const std::shared_ptr<IBaseFilter>& filter, std::shared_ptr<IPin>& pin);
  static bool FindOutputPin(const std::shared_ptr<IBaseFilter>& filter, std::shared_ptr<IPin>& pin);
  // The last output pin of the filter that offers the subtype among its media types.
  static bool FindDemuxPin(const std::shared_ptr<IBaseFilter>& filter, const TGUID& subtype, std::shared_ptr<IPin>& pin);
  void ClearGraph();
  void RemoveAllFilters();

  // --- BDA tuning: properties, tune, channel change, PIDs. -----------------------------
  bool SetFrequency(int32_t kHz);
  bool SetPolarisation(int32_t polarisation);
  bool SetLowOscillator(int32_t kHz);
  bool SetHighOscillator(int32_t kHz);
  bool SetLNBSwitch(int32_t kHz);
  bool SetSymbolRate(int32_t symbolRate);
  bool SetInnerFECRate(int32_t rate);
  bool SetModulation(int32_t modulation);
  bool SetSpectralInversion(int32_t inversion);
  int32_t GetFrequency() const { return TuneFrequency; }
  int32_t GetPolarisation() const { return TunePolarisation; }
  int32_t GetLowOscillator() const { return TuneLowOscillator; }
  int32_t GetHighOscillator() const { return TuneHighOscillator; }
  int32_t GetLNBSwitch() const { return TuneLnbSwitch; }
  int32_t GetSymbolRate() const { return TuneSymbolRate; }
  int32_t GetVideoPID() const { return CurrentVideoPid; }
  int32_t GetAudioPID() const { return CurrentAudioPid; }
  int32_t GetAC3PID() const { return CurrentAc3Pid; }
  void StoreVideoPID(int32_t pid) { CurrentVideoPid = pid; }
  void StoreAudioPID(int32_t pid) { CurrentAudioPid = pid; }
  void StoreAC3PID(int32_t pid) { CurrentAc3Pid = pid; }
  // mode 1 reads lock, quality and strength and returns the quality; mode 0 returns 0.
  int32_t Tune(int32_t mode, const TChannelRecord& record);
  void TuneCurrentChannel();
  bool ChangeChannel(const TChannelRecord& record);
  bool MapPIDs(int32_t videoPid, int32_t audioPid, int32_t ac3Pid);
  bool UnmapPIDs(int32_t videoPid, int32_t audioPid, int32_t ac3Pid);

  // --- DiSEqC and LNB power. ----------------------------------------------------------
  bool SwitchDiSEqC(int32_t portCount, int32_t port) override;
  // The transport's result: false when the tuner refused the message (true when the dish
  // needs no message).
  bool SendDiSEqC(int32_t portCount, int32_t port, bool power);
  // Puts the message into the family's command block, then SendDiSEqCBlock.
  bool SendDiseqcMessage(const TDiseqcMessage& message, int32_t port) override;
  bool SetLnbPower(bool on) override { return SetVendorSwitch(on); }
  bool SendDiSEqCBlock(int32_t port);
  bool SetVendorSwitch(bool on);
  // Both blocks back to their initial values (no message prepared).
  void ResetDiseqcBlocks();

  // --- Signal statistics. -------------------------------------------------------------
  bool IsSignalLocked(int32_t& value);

  // --- Live graph (DVBSInfoLive.cpp). -------------------------------------------------
  bool ConnectFilters(const std::shared_ptr<IBaseFilter>& upstream, const std::shared_ptr<IBaseFilter>& downstream);
  // Everything behind the receiver: parser filter, demultiplexer pins, decoders, renderers.
  bool RenderDemux(bool ac3);
  // The decoder family's audio decoder as "MPEGAudio" (AddVideoDecoder: "MPEGVideo").
  void AddAudioDecoder();
  // "SmartTeeVideo" and, unless videoOnly, "SmartTeeAudio"; AddAudioTee makes the second alone.
  void AddTees(bool videoOnly);
  void AddAudioTee();
  // The live audio chain made anew from the MPEG audio pin or the "AC3" pin, through the
  // audio tee with withTee (the recording branches).
  bool RebuildAudioPath(bool ac3, bool withTee);

  TTunerFamily Family() const;

  // --- Recording branches (DVBSInfoRecord.cpp). ---------------------------------------
  // Breaks both record pins of the tees with whatever hangs behind them.
  void DisconnectRecordBranch();
  // The family's multiplexer as "Mux"; false, with the message box, when none is registered.
  bool AddMux();
  // The family's dump filter as "FileWriter", told the recording's file name.
  bool AddFileWriter();
  bool SetSplitterForTimeShift(bool on);
  // The transport stream is recorded (setting on and allowed for the device).
  bool TsRecordingActive() const;
  // A recording or time shift that cannot start for its file or its disk: WriteFault tells
  // why, and the user is warned (1020 or 1100) unless the recording is a scheduled one.
  // False.
  bool RefuseStart(TWriteFault fault);

  // --- Parser-filter services (DVBSInfoServices.cpp). ---------------------------------
  // Reads the services of the tuned transponder into the channel database's ScanResults
  // and sets ScanResultCount; the record is not used. False only without the parser or
  // the channel database.
  bool ScanServices(const TChannelRecord& record);
  // Starts the now/next display of the current channel (one event per request).
  void RequestNowNext();
  // Handlers of NowNextTimer and SubtitleTimer.
  void NowNextTimerTick();
  void SubtitleTimerTick();
  // The parser's callbacks, on its feeding thread.
  void ParserNowNextCallback(const TEPGEventRecord& event);
  void ParserSubtitleCallback(std::span<const uint8_t, kSubtitlePageSize> page);
  // Whether a subtitle page waits for the subtitle timer.
  bool SubtitlePageWaiting() const;

  std::function<void(uint32_t ms)> Sleep;
  // The wait for the table event of a scan; tests replace it. True when signalled.
  std::function<bool(platform::TNamedEvent& event, uint32_t ms)> WaitEvent;
  // The main window's description banner: date, start, duration, name and text of a guide
  // event. Set by the start-up.
  std::function<void(std::string_view date, std::string_view start, std::string_view duration,
                     std::string_view name, std::string_view text)>
      OnShowDescription;

  // --- Fields, in the engine's order. -------------------------------------------------
  // Parser-filter services.
  std::unique_ptr<platform::ITimer> NowNextTimer;
  std::unique_ptr<platform::ITimer> SubtitleTimer;
  int32_t SubtitleEmptyTicks = 0;
  // BDA tuning.
  std::shared_ptr<platform::media::IDVBSTuningSpace> TuningSpace;
  std::shared_ptr<platform::media::ITuningSpaceContainer> TuningSpaceContainer;
  // Live graph: the graph's builder interface.
  std::shared_ptr<platform::media::IGraphBuilder> GraphBuilder;
  // BDA tuning.
  std::shared_ptr<platform::media::ICreateDevEnum> DeviceEnumerator;
  std::shared_ptr<IBaseFilter> NetworkProvider;
  std::shared_ptr<IBaseFilter> TunerFilter;
  std::shared_ptr<IBaseFilter> ReceiverFilter;
  // Live graph.
  std::shared_ptr<IBaseFilter> ParserFilter;
  std::shared_ptr<IBaseFilter> Demultiplexer;
  std::shared_ptr<IBaseFilter> TransportInfoFilter;
  std::shared_ptr<IBaseFilter> StreamOnOffFilter;
  std::shared_ptr<platform::media::IMediaControl> MediaControl;
  std::shared_ptr<platform::media::ICaptureGraphBuilder2> CaptureBuilder;
  // BDA tuning.
  std::shared_ptr<IPin> DemuxVideoPin;
  std::shared_ptr<IPin> DemuxAudioPin;
  std::shared_ptr<IPin> DemuxAC3Pin;
  std::shared_ptr<platform::media::IMPEG2PIDMap> VideoPidMap;
  std::shared_ptr<platform::media::IMPEG2PIDMap> AudioPidMap;
  std::shared_ptr<platform::media::IMPEG2PIDMap> Ac3PidMap;
  std::shared_ptr<platform::media::IKsPropertySet> InputProperties;
  std::shared_ptr<platform::media::IKsPropertySet> OutputProperties;
  std::shared_ptr<IPin> TunerInputPin;
  std::shared_ptr<IPin> TunerOutputPin;
  int32_t CurrentVideoPid = 250;
  int32_t CurrentAudioPid = 251;
  int32_t CurrentAc3Pid = 0;
  int32_t ReleasedVideoPid = 0;  // the video PID the last unmap took away
  // Recording: the multiplexer's interfaces (filled in by the recording branch).
  // Tuning values (MHz, ksymbols/s and the driver's codes).
  int32_t TuneFrequency = 12510;
  int32_t TunePolarisation = 1;
  int32_t TuneLowOscillator = 11300;
  int32_t TuneHighOscillator = -1;
  int32_t TuneLnbSwitch = -1;
  int32_t SpectralInversion = 1;
  int32_t TuneSymbolRate = 11850;
  int32_t InnerFecRate = 0;
  int32_t Modulation = 20;
  int32_t Onid = 0;
  int32_t Tsid = 0;
  bool WestPosition = false;
  // The vendor DiSEqC command blocks of tuner families 4 and 3.
  std::array<uint8_t, kDiseqcBlockSize> DiseqcBlock4{};
  std::array<uint8_t, kDiseqcBlockSize> DiseqcBlock3{};
  // Live graph.
  bool AC3Enabled = false;
  // Recording: the tees, their pins and the multiplexer (filled in by the recording branch).
  std::shared_ptr<IBaseFilter> VideoTee;
  std::shared_ptr<IBaseFilter> AudioTee;
  std::shared_ptr<IPin> VideoTeeLivePin;
  std::shared_ptr<IPin> VideoTeeRecordPin;
  std::shared_ptr<IPin> AudioTeeLivePin;
  std::shared_ptr<IPin> AudioTeeRecordPin;
  std::shared_ptr<IBaseFilter> Mux;
  std::shared_ptr<platform::media::IVendorInterface> MpgMuxer;
  std::shared_ptr<IBaseFilter> FileWriter;
  std::shared_ptr<platform::media::IFileSinkFilter> FileSink;
  // Live graph: device names of the product entry and the decoder family.
  std::string ReceiverFilterName;
  std::string TunerFilterName;
  std::string TransportInfoName;
  std::string VideoDecoderName;
  TGUID VideoDecoderClsid;
  std::string AudioDecoderName;
  TGUID AudioDecoderClsid;
  std::string MuxName;
  TGUID MuxClsid;
  TGUID DumpClsid;
  uint8_t DecoderFamily = 0;
  // Parser-filter services: the now/next and subtitle hand-over. NowNextBuffer is written
  // by the parser's thread only while NowNextReady is clear and read by the timer only
  // while it is set; SubtitleBuffer (a page waiting, or empty) is exchanged under
  // SubtitleLock; SubtitleBusy is set while the timer draws a page.
  std::atomic<bool> NowNextReady{false};
  TEPGEventRecord NowNextBuffer{};
  std::atomic<bool> SubtitleBusy{false};
  using TSubtitlePage = std::array<uint8_t, kSubtitlePageSize>;
  std::unique_ptr<TSubtitlePage> SubtitleBuffer;
  mutable std::mutex SubtitleLock;
  // The parser filter's own interface.
  std::shared_ptr<::ITAParserFilter> ITAParserFilter;
  // BDA tuning.
  std::shared_ptr<platform::media::IBDA_DeviceControl> DeviceControl;
  std::shared_ptr<platform::media::ITuner> Tuner;

 private:
  bool SetStandardProperty(bool inputPin, const TGUID& set, uint32_t id, int32_t value);
  bool GetStatistic(uint32_t id, int32_t& value);
  bool TuneEntryOnPort(TChannelRecord entry, int32_t port);
  void ReleaseGraphMembers();
  // Live graph.
  std::shared_ptr<IBaseFilter> AddFamilyFilter(std::shared_ptr<IBaseFilter> previous, std::string_view name,
                                               const TGUID& clsid, std::string_view graphName);
  void InsertStreamOnOff();
  void RenderAudioPin(const std::shared_ptr<IPin>& pin);
  void RenderVideoPin(const std::shared_ptr<IPin>& pin, const std::shared_ptr<IPin>& teeInput,
                      const std::shared_ptr<IPin>& teeOutput);
  void ForgetLiveGraph();
  // Parser-filter services.
  void ResetParserServices();
  void ShowDescription(const TEPGEventRecord& event);
};

extern std::unique_ptr<TDVBSInfo> TheDVBSInfo;
// Makes the engine of the process (TheDVBSInfo and TheCaptureInfo), or frees it with nullptr.
void SetTheDVBSInfo(std::unique_ptr<TDVBSInfo> engine);

// LNB power through the engine's tuner, when the engine exists.
void LnbPowerOn();
void LnbPowerOff();
void SetLnbPower(bool on);

// Device identification by friendly name (the BDA, capture, crossbar and TV categories,
// plug-and-play devices only). Results are S_OK or E_FAIL.
platform::media::HRESULT GetDevicePath(std::string_view friendlyName, std::string& path);
// The bus identifier: USB gives the product id then the vendor id ("ABCD1234"), PCI the
// eight characters after "SUBSYS_".
platform::media::HRESULT GetDeviceID(std::string_view friendlyName, std::string& id);
// The bus identifier of a device path (GetDeviceID without the look-up).
platform::media::HRESULT DeviceIDOfPath(std::string_view devicePath, std::string& id);
// Whether a VMR9 renderer can be made and added to a graph.
bool ProbeVMR9OnModel();
// GetDeviceID and ProbeVMR9 for the activity state.
TMediaHooks EngineMediaHooks();
