// The colour control of both decoder families against the decoder filter's vendor
// interfaces: the calls it makes, the ranges it reports and its behaviour on failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MainInfo.h"
#include "VideoColorControl.h"
#include "media/BaseFilter.h"
#include "media/Guids.h"
#include "media/MpegVideoDecoder.h"

using namespace platform::media;

namespace {

// Family 0 selects the CL decoder's class id and every other value the QD one; the family number
// is passed on to the decoder as well.
std::shared_ptr<TMpegVideoDecoder> MakeDecoder(int32_t family) {
  return std::make_shared<TMpegVideoDecoder>(family == 0 ? CLSID_CLVideoDecoder : CLSID_QDVideoDecoder, family);
}

// Keeps only the recorded vendor calls on one interface, in recording order, so calls on other
// interfaces do not count against the expected single call.
std::vector<TVendorCall> CallsTo(const std::shared_ptr<TBaseFilter>& filter, const TGUID& iid) {
  std::vector<TVendorCall> out;
  for (auto& c : filter->VendorCalls())
    if (c.Iid == iid) out.push_back(c);
  return out;
}

// A decoder whose colour interface is scripted by the test.
class TScriptedDecoder : public TBaseFilter {
 public:
  // Registers just the one vendor interface with a test-supplied handler; the CL class id is used
  // whichever interface id is scripted.
  TScriptedDecoder(const TGUID& iid, TVendorHandler handler) : TBaseFilter(CLSID_CLVideoDecoder) {
    AddVendorInterface(iid, std::move(handler));
  }
};

using Setter = void (TVideoColorControl::*)(int32_t);
using Getter = int32_t (TVideoColorControl::*)();

// One row per colour property: setter, getter and property are member pointers, so a single loop
// body drives all five properties through the same checks.
struct TSetCase {
  const char* name;
  Setter set;
  Getter get;
  TVideoColorProperty TVideoColorControl::*property;
  int32_t value;
  int32_t method;                     // vendor method expected
  std::vector<TVendorValue> args;     // its arguments as recorded
};

// Every family-zero setter goes through method 12 with six arguments: value slots for brightness,
// hue, second hue, contrast and saturation, then a mask with one bit per slot (1, 2, 4, 8, 16).
// For example, hue 17 gives {0, 17, 0, 0, 0, 2}. Contrast 500 lies outside the -255..255 range
// reported below and is still sent.
TEST(VideoColorControl, FamilyZeroSendsEachValueWithItsMask) {
  const std::vector<TSetCase> cases = {
      {"brightness", &TVideoColorControl::SetBrightness, &TVideoColorControl::GetBrightness,
       &TVideoColorControl::Brightness, -40, 12, {-40, 0, 0, 0, 0, 1}},
      {"hue", &TVideoColorControl::SetHue, &TVideoColorControl::GetHue, &TVideoColorControl::Hue, 17, 12,
       {0, 17, 0, 0, 0, 2}},
      {"second hue", &TVideoColorControl::SetHue2, &TVideoColorControl::GetHue2, &TVideoColorControl::Hue2, -3, 12,
       {0, 0, -3, 0, 0, 4}},
      {"contrast passed on unchecked", &TVideoColorControl::SetContrast, &TVideoColorControl::GetContrast,
       &TVideoColorControl::Contrast, 500, 12, {0, 0, 0, 500, 0, 8}},
      {"saturation", &TVideoColorControl::SetSaturation, &TVideoColorControl::GetSaturation,
       &TVideoColorControl::Saturation, 90, 12, {0, 0, 0, 0, 90, 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh decoder and control for each case keep one case's recorded calls and values out of
    // the next.
    auto decoder = MakeDecoder(0);
    TCLVideoColorControl control;
    ASSERT_TRUE(control.SetFilter(decoder));
    // Drops any calls SetFilter made, so the size check below counts only the setter's call.
    decoder->ClearVendorCalls();
    (control.*c.set)(c.value);
    const auto calls = CallsTo(decoder, IID_IVideoSet);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Method, c.method);
    EXPECT_EQ(calls[0].Args, c.args);
    EXPECT_EQ((control.*c.property).Value, c.value);
    EXPECT_EQ((control.*c.get)(), c.value) << "the decoder reads back what it accepted";
  }
}

// Family two gives each property its own method, 1 to 5 in the order brightness, contrast, hue,
// saturation, second hue, with the value as one double. Each getter uses its setter's number plus
// 5, so reading hue calls method 8.
TEST(VideoColorControl, FamilyTwoSendsEachValueAsADouble) {
  const std::vector<TSetCase> cases = {
      {"brightness", &TVideoColorControl::SetBrightness, &TVideoColorControl::GetBrightness,
       &TVideoColorControl::Brightness, -40, 1, {-40.0}},
      {"contrast", &TVideoColorControl::SetContrast, &TVideoColorControl::GetContrast,
       &TVideoColorControl::Contrast, 7, 2, {7.0}},
      {"hue", &TVideoColorControl::SetHue, &TVideoColorControl::GetHue, &TVideoColorControl::Hue, -170, 3,
       {-170.0}},
      {"saturation", &TVideoColorControl::SetSaturation, &TVideoColorControl::GetSaturation,
       &TVideoColorControl::Saturation, 3, 4, {3.0}},
      {"second hue, sent although not supported", &TVideoColorControl::SetHue2, &TVideoColorControl::GetHue2,
       &TVideoColorControl::Hue2, 12, 5, {12.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoder = MakeDecoder(2);
    TQDVideoColorControl control;
    ASSERT_TRUE(control.SetFilter(decoder));
    decoder->ClearVendorCalls();
    (control.*c.set)(c.value);
    auto calls = CallsTo(decoder, IID_IqdVideoDecodeColorControl);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Method, c.method);
    EXPECT_EQ(calls[0].Args, c.args);
    EXPECT_EQ((control.*c.property).Value, c.value);
    // Cleared again so that only the getter's call is counted.
    decoder->ClearVendorCalls();
    EXPECT_EQ((control.*c.get)(), c.value);
    calls = CallsTo(decoder, IID_IqdVideoDecodeColorControl);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Method, c.method + 5) << "readers follow the five setters";
  }
}

struct TRange {
  int32_t Min, Max, Default;
  bool Supported;
};
// Checks in the fixed order brightness, contrast, saturation, hue, second hue, which is the index
// shown by SCOPED_TRACE; this differs from the vendor slot order of family zero.
void ExpectRanges(const TVideoColorControl& c, const std::array<TRange, 5>& r) {
  const TVideoColorProperty* props[5] = {&c.Brightness, &c.Contrast, &c.Saturation, &c.Hue, &c.Hue2};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(props[i]->Min, r[i].Min);
    EXPECT_EQ(props[i]->Max, r[i].Max);
    EXPECT_EQ(props[i]->Default, r[i].Default);
    EXPECT_EQ(props[i]->Supported, r[i].Supported);
  }
}

// Family zero reports -255..255 with default 0 for all five. Family two narrows contrast and
// saturation to 0..10 with default 1 and hue to -180..180, and marks the second hue unsupported.
TEST(VideoColorControl, RangesOfTheFamilies) {
  TCLVideoColorControl cl;
  ASSERT_TRUE(cl.SetFilter(MakeDecoder(0)));
  ExpectRanges(cl, {{{-255, 255, 0, true}, {-255, 255, 0, true}, {-255, 255, 0, true}, {-255, 255, 0, true},
                     {-255, 255, 0, true}}});
  TQDVideoColorControl qd;
  ASSERT_TRUE(qd.SetFilter(MakeDecoder(2)));
  ExpectRanges(qd, {{{-255, 255, 0, true}, {0, 10, 1, true}, {0, 10, 1, true}, {-180, 180, 0, true},
                     {-255, 255, 0, false}}});
  // Contrast holds 1 right after SetFilter, not 0, so the value is read from the decoder rather
  // than left at zero.
  EXPECT_EQ(qd.Contrast.Value, 1) << "the decoder's own starting value is read";
}

// Method 9 writes the capability mask 9 into its first out-argument. Method 10 fills the five
// value slots. Every other method fails, including the setter's method 12. Mask 9 is the bits 1
// and 8, which are brightness and contrast in the masks of the first test.
TEST(VideoColorControl, CapabilityMaskNineSupportsBrightnessAndContrastOnly) {
  auto decoder = std::make_shared<TScriptedDecoder>(IID_IVideoSet, [](int32_t m, std::span<const TVendorArg> a) {
    if (m == 9) {
      *std::get<int32_t*>(a[0]) = 9;
      return S_OK;
    }
    if (m == 10) {
      // Each slot receives 10 times its position, so slot 3 gets 40 and the test can tell which
      // slot fed which property.
      for (int i = 0; i < 5; ++i) *std::get<int32_t*>(a[i]) = 10 * (i + 1);
      return S_OK;
    }
    return E_FAIL;
  });
  TCLVideoColorControl control;
  ASSERT_TRUE(control.SetFilter(decoder));
  ExpectRanges(control, {{{-255, 255, 0, true}, {-255, 255, 0, true}, {-255, 255, 0, false},
                          {-255, 255, 0, false}, {-255, 255, 0, false}}});
  // Read order on the interface: brightness, hue, second hue, contrast, saturation.
  EXPECT_EQ(control.Brightness.Value, 10);
  EXPECT_EQ(control.Hue.Value, 20);
  EXPECT_EQ(control.Hue2.Value, 30);
  EXPECT_EQ(control.Contrast.Value, 40);
  EXPECT_EQ(control.Saturation.Value, 50);
  // The handler fails method 12, so the decoder refuses this value.
  control.SetContrast(500);
  EXPECT_EQ(control.Contrast.Value, 40) << "a refused value leaves Value alone";
}

// When every vendor call fails, both the reads during SetFilter and the getters fall back to
// Default: saturation's default is 1 for family two and 0 for family zero.
TEST(VideoColorControl, FailedReadsAnswerTheDefault) {
  const auto refuseAll = [](int32_t, std::span<const TVendorArg>) { return E_FAIL; };
  TQDVideoColorControl qd;
  ASSERT_TRUE(qd.SetFilter(std::make_shared<TScriptedDecoder>(IID_IqdVideoDecodeColorControl, refuseAll)));
  EXPECT_EQ(qd.Saturation.Value, 1);
  // 7 differs from the default 1, which shows that the getter's answer does not come from Value.
  qd.Saturation.Value = 7;
  EXPECT_EQ(qd.GetSaturation(), 1);
  EXPECT_EQ(qd.Saturation.Value, 7) << "a failed getter does not touch Value";

  TCLVideoColorControl cl;
  ASSERT_TRUE(cl.SetFilter(std::make_shared<TScriptedDecoder>(IID_IVideoSet, refuseAll)));
  for (auto* p : {&cl.Brightness, &cl.Contrast, &cl.Saturation, &cl.Hue, &cl.Hue2}) EXPECT_EQ(p->Value, 0);
  EXPECT_EQ(cl.GetHue(), 0);
}

TEST(VideoColorControl, DecoderWithoutTheInterface) {
  for (uint8_t family : {0, 2}) {
    SCOPED_TRACE(family);
    auto control = CreateVideoColorControl(family);
    // The other family's decoder lacks this family's interface (family 0 has no QD colour).
    auto other = MakeDecoder(family == 0 ? 2 : 0);
    // Family zero is given a scripted decoder that offers only the QD interface. Family two gets
    // the CL decoder. Both lack the interface their control needs.
    if (family == 0) {
      EXPECT_FALSE(control->SetFilter(std::make_shared<TScriptedDecoder>(IID_IqdVideoDecodeColorControl,
                                                                        [](int32_t, auto) { return S_OK; })));
    } else {
      EXPECT_FALSE(control->SetFilter(other));
    }
    // With no usable filter, reading ranges fails, a setter leaves Value at 0 and a getter returns
    // Default.
    EXPECT_FALSE(control->ReadRanges());
    control->SetBrightness(99);
    EXPECT_EQ(control->Brightness.Value, 0);
    EXPECT_EQ(control->GetBrightness(), control->Brightness.Default);
  }
  // The factory maps family 0 to the CL control and family 2 to the QD control.
  EXPECT_NE(dynamic_cast<TCLVideoColorControl*>(CreateVideoColorControl(0).get()), nullptr);
  EXPECT_NE(dynamic_cast<TQDVideoColorControl*>(CreateVideoColorControl(2).get()), nullptr);
}

TEST(VideoColorControl, SettingsBackupAndRestore) {
  TMainInfo info;
  info.Brightness = 11, info.Contrast = 22, info.Saturation = 33, info.Hue = 44, info.SecondHue = 55;
  auto decoder = MakeDecoder(0);
  TCLVideoColorControl control;
  ASSERT_TRUE(control.SetFilter(decoder));
  // LoadSettings pushes the stored values to the decoder.
  control.LoadSettings(&info);
  std::array<int32_t, 5> v{};
  // Method 10 is invoked directly, bypassing the control, so the values are those the decoder
  // holds, in vendor slot order: brightness, hue, second hue, contrast, saturation.
  ASSERT_TRUE(SUCCEEDED(QueryInterface<IVendorInterface>(decoder, IID_IVideoSet)
                            ->Invoke(10, {&v[0], &v[1], &v[2], &v[3], &v[4]})));
  EXPECT_EQ(v, (std::array<int32_t, 5>{11, 44, 55, 22, 33}));
  // Backup comes before the change, so Restore below brings hue back from -9 to the loaded 44. The
  // getter reads that value back from the decoder.
  control.Backup();
  control.SetHue(-9);
  TMainInfo saved;
  control.SaveSettings(&saved);
  EXPECT_EQ(saved.Hue, -9);
  // Only hue changed, so the saved second hue is still the loaded 55.
  EXPECT_EQ(saved.SecondHue, 55);
  control.Restore();
  EXPECT_EQ(control.GetHue(), 44);
}

}  // namespace
