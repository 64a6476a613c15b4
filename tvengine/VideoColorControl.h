#pragma once
// The picture's colour values (brightness, contrast, saturation, hue and the second hue),
// adjusted in the video decoder through its own colour interface. The two decoder families
// offer different interfaces with different ranges; one subclass per family hides that.
#include <array>
#include <cstdint>
#include <memory>

#include "media/DShow.h"

class TMainInfo;

struct TVideoColorProperty {
  int32_t Value = 0;  // last read or set
  int32_t Default = 0;
  int32_t Min = 0;
  int32_t Max = 0;
  int32_t Reserved = 0;
  bool Supported = false;
};

class TVideoColorControl {
 public:
  TVideoColorControl() = default;
  TVideoColorControl(const TVideoColorControl&) = delete;
  TVideoColorControl& operator=(const TVideoColorControl&) = delete;
  virtual ~TVideoColorControl() = default;

  TVideoColorProperty Brightness, Contrast, Saturation, Hue, Hue2;
  std::array<int32_t, 5> SavedValues{};

  // Getters answer the property's default when the decoder cannot be read.
  virtual int32_t GetBrightness() = 0;
  virtual int32_t GetContrast() = 0;
  virtual int32_t GetSaturation() = 0;
  virtual int32_t GetHue() = 0;
  virtual int32_t GetHue2() = 0;
  // Setters pass the value on unchecked; Value changes only when the decoder accepts it.
  virtual void SetBrightness(int32_t value) = 0;
  virtual void SetContrast(int32_t value) = 0;
  virtual void SetSaturation(int32_t value) = 0;
  virtual void SetHue(int32_t value) = 0;
  virtual void SetHue2(int32_t value) = 0;
  // Binds the control to the video decoder; false when it has no colour interface.
  virtual bool SetFilter(std::shared_ptr<platform::media::IBaseFilter> filter) = 0;
  virtual bool ReadRanges() = 0;

  // The stored values of the main settings (TheMainInfo when none is given).
  virtual void LoadSettings(const TMainInfo* info = nullptr);
  virtual void SaveSettings(TMainInfo* info = nullptr) const;
  virtual void Backup();
  virtual void Restore();

  std::shared_ptr<platform::media::IBaseFilter> DecoderFilter;
  std::shared_ptr<platform::media::IVendorInterface> ColorInterface;

 protected:
  // Keeps the decoder and its colour interface of the family; false when the decoder has
  // no such interface, else the result of ReadRanges.
  bool BindFilter(std::shared_ptr<platform::media::IBaseFilter> filter, const platform::media::TGUID& colorIid);
};

// Decoder family 0: IVideoSet, int32 values -255..255, support by capability bits.
class TCLVideoColorControl : public TVideoColorControl {
 public:
  int32_t GetBrightness() override;
  int32_t GetContrast() override;
  int32_t GetSaturation() override;
  int32_t GetHue() override;
  int32_t GetHue2() override;
  void SetBrightness(int32_t value) override;
  void SetContrast(int32_t value) override;
  void SetSaturation(int32_t value) override;
  void SetHue(int32_t value) override;
  void SetHue2(int32_t value) override;
  bool SetFilter(std::shared_ptr<platform::media::IBaseFilter> filter) override;
  bool ReadRanges() override;

 private:
  // Reads brightness, hue, second hue, contrast, saturation (the interface's order).
  bool ReadAll(std::array<int32_t, 5>& values) const;
  int32_t Get(TVideoColorProperty& property, size_t slot);
  void Set(TVideoColorProperty& property, size_t slot, int32_t value);
};

// Decoder family 2: IqdVideoDecodeColorControl, values as doubles with the family's ranges.
class TQDVideoColorControl : public TVideoColorControl {
 public:
  int32_t GetBrightness() override;
  int32_t GetContrast() override;
  int32_t GetSaturation() override;
  int32_t GetHue() override;
  int32_t GetHue2() override;
  void SetBrightness(int32_t value) override;
  void SetContrast(int32_t value) override;
  void SetSaturation(int32_t value) override;
  void SetHue(int32_t value) override;
  void SetHue2(int32_t value) override;
  bool SetFilter(std::shared_ptr<platform::media::IBaseFilter> filter) override;
  bool ReadRanges() override;

 private:
  // setMethod: the interface's setter; its reader is setMethod + 5.
  int32_t Get(TVideoColorProperty& property, int32_t setMethod);
  void Set(TVideoColorProperty& property, int32_t setMethod, int32_t value);
};

// The control of a decoder family: family 0 TCLVideoColorControl, any other TQDVideoColorControl.
std::shared_ptr<TVideoColorControl> CreateVideoColorControl(uint8_t decoderFamily);
