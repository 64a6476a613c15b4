/*
 * Tests the graph helper functions against a filter graph manager that holds configurable test
 * filters. The helpers covered connect one filter's output pins to another filter, find the filter
 * behind an output pin, tear down downstream chains, and build an audio chain through a decoder
 * and a stream on/off switch to a renderer. Each fixture test gets a fresh graph plus an
 * IGraphBuilder view of the same object, and every filter is added to the graph before any connect
 * call. Free-standing tests at the end cover rectangle outlines, character search and free disk
 * space.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "DirectShowUtils.h"
#include "media/FilterGraphManager.h"
#include "media/tests/TestFilters.h"

using namespace platform::media;
using namespace platform::media::testing;

namespace {

// The shared_ptr converts to the builder interface, so the helpers under test work on the very
// graph the test inspects.
std::shared_ptr<IGraphBuilder> AsBuilder(const std::shared_ptr<TFilterGraphManager>& graph) { return graph; }

// Pins are created in the order of the spec list, so Pin(i) is the i-th entry given here.
std::shared_ptr<TTestFilter> Filter(std::vector<TPinSpec> pins) { return std::make_shared<TTestFilter>(std::move(pins)); }

// Returns the filter that owns the peer of the pin, or nullptr when the pin has no connection; the
// tests use it as their view of a single link.
std::shared_ptr<IBaseFilter> Behind(const std::shared_ptr<IPin>& pin) {
  std::shared_ptr<IPin> peer;
  if (FAILED(pin->ConnectedTo(peer))) return nullptr;
  PIN_INFO info;
  peer->QueryPinInfo(info);
  return info.pFilter;
}

class DirectShowUtilsTest : public ::testing::Test {
 protected:
  // Declared before builder, so it is already constructed when builder is initialised from it.
  std::shared_ptr<TFilterGraphManager> graph = TFilterGraphManager::Create();
  std::shared_ptr<IGraphBuilder> builder = AsBuilder(graph);
};

// up offers B, A1, A2 and down accepts A on In1 and In2. Pin 0 (B) fails, pin 1 (A1) connects to
// In1, and the helper then stops, so A2 stays free even though In2 could take it.
TEST_F(DirectShowUtilsTest, ConnectFiltersMakesOneConnectionFromTheFirstPinThatConnects) {
  auto up = Filter({{PINDIR_OUTPUT, "B", kTypeB}, {PINDIR_OUTPUT, "A1", kTypeA}, {PINDIR_OUTPUT, "A2", kTypeA}});
  auto down = Filter({{PINDIR_INPUT, "In1", kTypeA}, {PINDIR_INPUT, "In2", kTypeA}});
  graph->AddFilter(up, "up");
  graph->AddFilter(down, "down");
  EXPECT_EQ(ConnectFilters(builder, up, down), S_OK);
  EXPECT_EQ(Behind(up->Pin(1)), down);
  EXPECT_EQ(Behind(up->Pin(2)), nullptr);
  EXPECT_EQ(Behind(up->Pin(0)), nullptr);
  // A null upstream filter is reported as E_POINTER.
  EXPECT_EQ(ConnectFilters(builder, nullptr, down), E_POINTER);
  // No free input takes type B: the last failed connect's result.
  auto onlyB = Filter({{PINDIR_OUTPUT, "B", kTypeB}});
  graph->AddFilter(onlyB, "onlyB");
  // down still has In2 free, but it accepts only type A, so the single B output cannot connect
  // anywhere.
  EXPECT_TRUE(FAILED(ConnectFilters(builder, onlyB, down)));
  auto noInputs = Filter({{PINDIR_OUTPUT, "Out", kTypeA}});
  graph->AddFilter(noInputs, "noInputs");
  // A target with no input pins at all gives E_FAIL rather than a failed connect result.
  EXPECT_EQ(ConnectPinToFilter(builder, onlyB->Pin(0), noInputs), E_FAIL);
  // Any connected pin makes a filter count as connected; a null filter counts as unconnected.
  EXPECT_FALSE(IsFilterUnconnected(up));
  EXPECT_TRUE(IsFilterUnconnected(onlyB));
  EXPECT_TRUE(IsFilterUnconnected(nullptr));
}

// up's pin 0 is an input, so the output index N counts Out0 as 0 and Out1 (pin index 2) as 1. Only
// Out1 is connected, so N=1 finds down, N=0 finds a free pin (S_OK, nullptr), N=2 runs past the
// outputs (S_OK, nullptr) and N=-1 is E_INVALIDARG.
TEST_F(DirectShowUtilsTest, GetDownstreamFilterCountsOutputPinsOnly) {
  auto up = Filter({{PINDIR_INPUT, "In", kTypeA}, {PINDIR_OUTPUT, "Out0", kTypeA}, {PINDIR_OUTPUT, "Out1", kTypeA}});
  auto down = MakeSink(kTypeA);
  graph->AddFilter(up, "up");
  graph->AddFilter(down, "down");
  ASSERT_EQ(graph->ConnectDirect(up->Pin(2), down->Pin(0), nullptr), S_OK);
  struct {
    int32_t N;
    HRESULT Result;
    std::shared_ptr<IBaseFilter> Expected;
  } const cases[] = {{1, S_OK, down}, {0, S_OK, nullptr}, {2, S_OK, nullptr}, {-1, E_INVALIDARG, nullptr}};
  for (const auto& c : cases) {
    // found starts non-null, so each case proves the helper writes the output on every path.
    std::shared_ptr<IBaseFilter> found = up;  // must be cleared
    EXPECT_EQ(GetDownstreamFilter(up, c.N, found), c.Result) << c.N;
    EXPECT_EQ(found, c.Expected) << c.N;
  }
  std::shared_ptr<IBaseFilter> found = up;
  // Even for a null filter the output is cleared.
  EXPECT_EQ(GetDownstreamFilter(nullptr, 0, found), E_POINTER);
  EXPECT_EQ(found, nullptr);
}

// up -> mid -> (end1, end2 via a second output), and up -> side on another output.
TEST_F(DirectShowUtilsTest, RemovingDownstreamTakesTheWholeTreeAndKeepsTheStart) {
  auto up = Filter({{PINDIR_OUTPUT, "O1", kTypeA}, {PINDIR_OUTPUT, "O2", kTypeA}});
  auto mid = Filter({{PINDIR_INPUT, "In", kTypeA}, {PINDIR_OUTPUT, "O1", kTypeA}, {PINDIR_OUTPUT, "O2", kTypeA}});
  auto end1 = MakeSink(kTypeA), end2 = MakeSink(kTypeA), side = MakeSink(kTypeA);
  for (auto& [f, n] : std::vector<std::pair<std::shared_ptr<TTestFilter>, const char*>>{
           {up, "up"}, {mid, "mid"}, {end1, "end1"}, {end2, "end2"}, {side, "side"}})
    graph->AddFilter(f, n);
  // Links: up.O1 -> mid, mid.O1 -> end1, mid.O2 -> end2, up.O2 -> side.
  graph->ConnectDirect(up->Pin(0), mid->Pin(0), nullptr);
  graph->ConnectDirect(mid->Pin(1), end1->Pin(0), nullptr);
  graph->ConnectDirect(mid->Pin(2), end2->Pin(0), nullptr);
  graph->ConnectDirect(up->Pin(1), side->Pin(0), nullptr);

  // Only the chain behind one pin leaves.
  DisconnectPinAndDownstream(up->Pin(0), builder);
  // mid, end1 and end2 have left the graph, while up and side remain in their original order.
  EXPECT_EQ(FilterNames(*graph), (std::vector<std::string>{"up", "side"}));
  EXPECT_EQ(Behind(up->Pin(0)), nullptr);
  EXPECT_EQ(Behind(up->Pin(1)), side);
  // The removed mid has also had its own links broken.
  EXPECT_TRUE(IsFilterUnconnected(mid));
  // On a free pin or a null pin the call must return without changing the graph.
  DisconnectPinAndDownstream(up->Pin(0), builder);  // a free pin: nothing happens
  DisconnectPinAndDownstream(nullptr, builder);

  // mid is re-added without its sinks, so up now feeds mid on O1 and side on O2.
  graph->AddFilter(mid, "mid");
  graph->ConnectDirect(up->Pin(0), mid->Pin(0), nullptr);
  // Every output of up is cleared, including side's branch, but up itself stays in the graph.
  RemoveDownstreamFilters(up, builder);
  EXPECT_EQ(FilterNames(*graph), std::vector<std::string>{"up"});
  EXPECT_TRUE(IsFilterUnconnected(up));
}

// up feeds other on O1 and down on O2; only the up-to-down link may be broken.
TEST_F(DirectShowUtilsTest, DisconnectFiltersBreaksOnlyTheLinksBetweenTheTwo) {
  auto up = Filter({{PINDIR_OUTPUT, "O1", kTypeA}, {PINDIR_OUTPUT, "O2", kTypeA}});
  auto down = Filter({{PINDIR_INPUT, "In", kTypeA}}), other = MakeSink(kTypeA);
  graph->AddFilter(up, "up");
  graph->AddFilter(down, "down");
  graph->AddFilter(other, "other");
  graph->ConnectDirect(up->Pin(0), other->Pin(0), nullptr);
  graph->ConnectDirect(up->Pin(1), down->Pin(0), nullptr);
  EXPECT_EQ(DisconnectFilters(builder, up, down), S_OK);
  EXPECT_EQ(Behind(up->Pin(1)), nullptr);
  EXPECT_TRUE(IsFilterUnconnected(down));
  EXPECT_EQ(Behind(up->Pin(0)), other);
  EXPECT_EQ(DisconnectFilters(builder, up, nullptr), E_POINTER);
}

// pin (MPEG audio) -> audio decoder -> stream on/off -> "Audio Render".
class AudioChainTest : public DirectShowUtilsTest {
 protected:
  // Pin 0 of the source is given an MPEG-2 audio type before the chain is built. An ASSERT failure
  // in SetUp aborts the test before its body runs.
  void SetUp() override {
    source->PinAt(0).SetMediaTypes({MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO)});
    graph->AddFilter(source, "Demux");
    ASSERT_EQ(CreateFilter(decoder, CLSID_CLAudioDecoder), S_OK);
    ASSERT_EQ(CreateFilter(onOff, CLSID_StreamOnOffControl), S_OK);
    graph->AddFilter(decoder, "MPEGAudio");
    graph->AddFilter(onOff, "Stream OnOff Control");
  }
  std::shared_ptr<TTestFilter> source = MakeSource(MEDIATYPE_Audio);
  std::shared_ptr<IBaseFilter> decoder, onOff;
};

// Expected chain: source pin -> decoder -> ... -> onOff -> the filter named "Audio Render". After
// the call the graph also has a sync source set.
TEST_F(AudioChainTest, BuildsTheChainAndHandsTheRendererClockToTheGraph) {
  EXPECT_TRUE(RenderAudioWithClock(source->Pin(0), decoder, onOff, builder, true));
  EXPECT_EQ(Behind(source->Pin(0)), decoder);
  std::shared_ptr<IBaseFilter> renderer;
  ASSERT_EQ(graph->FindFilterByName("Audio Render", renderer), S_OK);
  std::shared_ptr<IBaseFilter> behindOnOff;
  GetDownstreamFilter(onOff, 0, behindOnOff);
  EXPECT_EQ(behindOnOff, renderer);
  std::shared_ptr<IReferenceClock> clock;
  graph->GetSyncSource(clock);
  EXPECT_NE(clock, nullptr);
  // A null pin or a null builder makes the call return false.
  EXPECT_FALSE(RenderAudioWithClock(nullptr, decoder, onOff, builder, true));
  EXPECT_FALSE(RenderAudioWithClock(source->Pin(0), decoder, onOff, nullptr, true));
}

// The decoder is taken out of the graph and passed as null, and the switch accepts only type C.
// The call still succeeds by letting the graph builder render the pin, and the switch stays out of
// the chain.
TEST_F(AudioChainTest, WithoutADecoderThePinIsRenderedAndTheSwitchLeftOut) {
  // A switch that intelligent connect would not pick up on its own.
  auto pcmOnly = Filter({{PINDIR_INPUT, "In", kTypeC}, {PINDIR_OUTPUT, "Out", kTypeC}});
  graph->AddFilter(pcmOnly, "Switch");
  graph->RemoveFilter(decoder);
  EXPECT_TRUE(RenderAudioWithClock(source->Pin(0), nullptr, pcmOnly, builder, false));
  // The graph builder found a decoder of its own and ended in the renderer.
  auto behind = Behind(source->Pin(0));
  ASSERT_NE(behind, nullptr);
  EXPECT_NE(behind, decoder);
  EXPECT_TRUE(IsFilterUnconnected(pcmOnly));
}

// The switch takes only type C, so it refuses the decoder's output. The call fails, but the
// source-to-decoder link stays, and the renderer that was added stays unconnected.
TEST_F(AudioChainTest, ASwitchThatRefusesTheDecoderLeavesPinAndDecoderConnected) {
  auto stubborn = Filter({{PINDIR_INPUT, "In", kTypeC}, {PINDIR_OUTPUT, "Out", kTypeC}});
  graph->AddFilter(stubborn, "Stubborn");
  EXPECT_FALSE(RenderAudioWithClock(source->Pin(0), decoder, stubborn, builder, false));
  EXPECT_EQ(Behind(source->Pin(0)), decoder);
  std::shared_ptr<IBaseFilter> renderer;
  EXPECT_EQ(graph->FindFilterByName("Audio Render", renderer), S_OK);
  EXPECT_TRUE(IsFilterUnconnected(renderer));
}

// Each SetStreamOnOff call records one vendor call of method 2 on IID_IStreamOnOff, with argument
// 0 for off and 1 for on, in call order.
TEST_F(AudioChainTest, StreamSwitchCallsMethodTwo) {
  EXPECT_TRUE(SetStreamOnOff(onOff, false));
  EXPECT_TRUE(SetStreamOnOff(onOff, true));
  const auto calls = std::dynamic_pointer_cast<TBaseFilter>(onOff)->VendorCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Iid, IID_IStreamOnOff);
  EXPECT_EQ(calls[0].Method, 2);
  EXPECT_EQ(calls[0].Args, std::vector<TVendorValue>{int32_t{0}});
  EXPECT_EQ(calls[1].Args, std::vector<TVendorValue>{int32_t{1}});
  EXPECT_FALSE(SetStreamOnOff(nullptr, true));
  EXPECT_FALSE(SetStreamOnOff(decoder, true));  // no such interface
}

// Only the first rectangle, from (2,2) to (8,6), is drawn. The others have a left or top of 0, or
// left equal to right, and draw nothing. In every case the bottom-right corner pixel tells the two
// apart.
TEST(DirectShowHelpersTest, RectOutlineNeedsAPositiveOrderedRectangle) {
  struct {
    QRect Rect;
    bool Drawn;
  } const cases[] = {{QRect(QPoint(2, 2), QPoint(8, 6)), true},
                     {QRect(QPoint(0, 2), QPoint(8, 6)), false},
                     {QRect(QPoint(2, 0), QPoint(8, 6)), false},
                     {QRect(QPoint(8, 2), QPoint(8, 6)), false}};
  for (const auto& c : cases) {
    QImage image(12, 12, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The painter lives in its own scope, so painting has ended before the pixels are read.
      QPainter painter(&image);
      painter.setPen(Qt::black);
      DrawRectOutline(c.Rect, painter);
    }
    EXPECT_EQ(image.pixel(c.Rect.right(), c.Rect.bottom()) == qRgb(0, 0, 0), c.Drawn);
    if (c.Drawn) {
      // (2,4) lies on the left edge and (5,4) inside, so only the outline is painted, not the
      // area.
      EXPECT_EQ(image.pixel(2, 4), qRgb(0, 0, 0));
      EXPECT_EQ(image.pixel(5, 4), qRgb(255, 255, 255));
    }
  }
}

TEST(DirectShowHelpersTest, ContainsAnyCharAndFreeSpace) {
  // The result is true if any character of the second string occurs in the first; an empty set
  // never matches.
  EXPECT_TRUE(ContainsAnyChar("a/b", "\\/:"));
  EXPECT_FALSE(ContainsAnyChar("abc", "xyz"));
  EXPECT_FALSE(ContainsAnyChar("abc", ""));
  // An existing folder reports a positive free byte count.
  EXPECT_GT(DiskFreeBytes("/tmp"), 0);
}

}  // namespace
