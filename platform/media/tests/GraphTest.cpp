/*
 * Tests for the filter graph manager and the pieces around it: naming and removing filters, direct
 * and intelligent connection, rendering, state changes, vendor interface calls, device
 * enumeration, CoCreateInstance and the capture graph builder's pin search. Each test gets a new
 * graph from the fixture. Registrations go into the process-wide TFilterRegistry::Instance(). Test
 * filters come from MakeSource, MakeSink and MakeTransform, built for the media types their pins
 * carry.
 */
#include <gtest/gtest.h>

#include "media/CaptureGraphBuilder.h"
#include "media/FilterGraphManager.h"
#include "media/FilterRegistry.h"
#include "media/SystemDeviceEnum.h"
#include "media/tests/TestFilters.h"

namespace platform::media {
namespace {

using namespace testing;

class GraphTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the guard exists before the graph and outlives it.
  TRegistryGuard registryGuard;
  std::shared_ptr<TFilterGraphManager> graph = TFilterGraphManager::Create();
};

TEST_F(GraphTest, KeepsFiltersInInsertionOrderWithUniqueNames) {
  auto a = MakeSource(kTypeA), b = MakeSink(kTypeA), c = MakeSink(kTypeA);
  ASSERT_EQ(graph->AddFilter(a, "Demux"), S_OK);
  ASSERT_EQ(graph->AddFilter(b, "Audio Render"), S_OK);
  // A name already in the graph gets a numbered suffix, so the second "Demux" is listed as "Demux
  // 0001" and insertion order is kept.
  ASSERT_EQ(graph->AddFilter(c, "Demux"), S_OK);
  EXPECT_EQ(FilterNames(*graph), (std::vector<std::string>{"Demux", "Audio Render", "Demux 0001"}));
  std::shared_ptr<IBaseFilter> found;
  EXPECT_EQ(graph->FindFilterByName("Audio Render", found), S_OK);
  EXPECT_EQ(found, b);
  // A failed lookup also clears the out pointer, as the next check shows.
  EXPECT_EQ(graph->FindFilterByName("Nothing", found), VFW_E_NOT_FOUND);
  EXPECT_EQ(found, nullptr);
  FILTER_INFO info;
  a->QueryFilterInfo(info);
  // Adding a filter sets the graph it reports in its FILTER_INFO.
  EXPECT_EQ(info.pGraph.get(), static_cast<IFilterGraph*>(graph.get()));
  EXPECT_EQ(graph->AddFilter(nullptr, "x"), E_POINTER);
}

TEST_F(GraphTest, RemovingAFilterDisconnectsBothSides) {
  auto src = MakeSource(kTypeA), sink = MakeSink(kTypeA);
  graph->AddFilter(src, "src");
  graph->AddFilter(sink, "sink");
  ASSERT_EQ(graph->ConnectDirect(src->Pin(0), sink->Pin(0), nullptr), S_OK);
  std::shared_ptr<IPin> peer;
  EXPECT_EQ(src->Pin(0)->ConnectedTo(peer), S_OK);
  EXPECT_EQ(peer, sink->Pin(0));
  AM_MEDIA_TYPE mt;
  EXPECT_EQ(sink->Pin(0)->ConnectionMediaType(mt), S_OK);
  EXPECT_EQ(mt.majortype, kTypeA);
  // Removing the sink breaks the link on both pins, so the source pin also reports
  // VFW_E_NOT_CONNECTED.
  ASSERT_EQ(graph->RemoveFilter(sink), S_OK);
  EXPECT_EQ(src->Pin(0)->ConnectedTo(peer), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(sink->Pin(0)->ConnectedTo(peer), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(FilterNames(*graph), std::vector<std::string>{"src"});
  EXPECT_EQ(graph->RemoveFilter(sink), VFW_E_NOT_FOUND);
}

TEST_F(GraphTest, DirectConnectionChecksTypesDirectionAndState) {
  auto src = MakeSource(kTypeA), sinkA = MakeSink(kTypeA), sinkB = MakeSink(kTypeB), outside = MakeSink(kTypeA);
  for (auto& [f, n] : std::vector<std::pair<std::shared_ptr<TTestFilter>, const char*>>{
           {src, "src"}, {sinkA, "a"}, {sinkB, "b"}})
    graph->AddFilter(f, n);
  // Each failure has its own code: no shared type, output and input given the wrong way round, and
  // a pin whose filter was never added.
  EXPECT_EQ(graph->ConnectDirect(src->Pin(0), sinkB->Pin(0), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
  EXPECT_EQ(graph->ConnectDirect(sinkA->Pin(0), src->Pin(0), nullptr), VFW_E_INVALID_DIRECTION);
  EXPECT_EQ(graph->ConnectDirect(src->Pin(0), outside->Pin(0), nullptr), VFW_E_NOT_IN_GRAPH);
  const AM_MEDIA_TYPE wrong = TypeOf(kTypeB);
  // The sink takes kTypeA, so forcing kTypeB must fail even though both pins would agree on
  // kTypeA.
  EXPECT_TRUE(FAILED(graph->ConnectDirect(src->Pin(0), sinkA->Pin(0), &wrong)));
  ASSERT_EQ(graph->ConnectDirect(src->Pin(0), sinkA->Pin(0), nullptr), S_OK);
  EXPECT_EQ(graph->ConnectDirect(src->Pin(0), sinkA->Pin(0), nullptr), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(sinkA->Pin(0)->QueryAccept(TypeOf(kTypeA)), S_OK);
  EXPECT_EQ(sinkA->Pin(0)->QueryAccept(TypeOf(kTypeB)), S_FALSE);
  // Each side disconnects on its own.
  EXPECT_EQ(graph->Disconnect(src->Pin(0)), S_OK);
  std::shared_ptr<IPin> peer;
  EXPECT_EQ(sinkA->Pin(0)->ConnectedTo(peer), S_OK);
  EXPECT_EQ(graph->Disconnect(sinkA->Pin(0)), S_OK);
  EXPECT_EQ(graph->Disconnect(sinkA->Pin(0)), S_FALSE);
}

// Intelligent connect from an output of type A to an input of type C through A->B and B->C.
TEST_F(GraphTest, ConnectPrefersFiltersInTheGraphThenRegisteredOnesByMerit) {
  auto& registry = TFilterRegistry::Instance();
  const TGUID abClsid = Guid("{7E570000-0000-0000-0000-0000000000AB}");
  const TGUID bcClsid = Guid("{7E570000-0000-0000-0000-0000000000BC}");
  const TGUID unusedClsid = Guid("{7E570000-0000-0000-0000-0000000000AC}");
  // The A-to-C transform would bridge in one step, but MERIT_DO_NOT_USE keeps it out of
  // intelligent connect.
  registry.RegisterFilter({CLSID_LegacyAmFilterCategory, "Unused AC", "", unusedClsid, MERIT_DO_NOT_USE,
                           [] { return std::static_pointer_cast<IBaseFilter>(MakeTransform(kTypeA, kTypeC)); }});
  registry.RegisterFilter({CLSID_LegacyAmFilterCategory, "AB Transform", "", abClsid, MERIT_NORMAL,
                           [] { return std::static_pointer_cast<IBaseFilter>(MakeTransform(kTypeA, kTypeB)); }});
  registry.RegisterFilter({CLSID_LegacyAmFilterCategory, "BC Transform", "", bcClsid, MERIT_NORMAL,
                           [] { return std::static_pointer_cast<IBaseFilter>(MakeTransform(kTypeB, kTypeC)); }});
  auto src = MakeSource(kTypeA), sink = MakeSink(kTypeC), inGraphBC = MakeTransform(kTypeB, kTypeC);
  graph->AddFilter(src, "src");
  graph->AddFilter(inGraphBC, "My BC");
  graph->AddFilter(sink, "sink");
  ASSERT_EQ(graph->Connect(src->Pin(0), sink->Pin(0)), S_OK);
  // The BC filter already in the graph is used in place of the registered BC one, and only the AB
  // transform is added from the registry, at the end of the list.
  EXPECT_EQ(FilterNames(*graph), (std::vector<std::string>{"src", "My BC", "sink", "AB Transform"}));
  std::shared_ptr<IPin> peer;
  inGraphBC->Pin(1)->ConnectedTo(peer);
  EXPECT_EQ(peer, sink->Pin(0));

  // Nothing can make type C out of type B: the attempt leaves no filter behind.
  auto src2 = MakeSource(kTypeB), sinkA = MakeSink(kTypeA);
  graph->AddFilter(src2, "src2");
  graph->AddFilter(sinkA, "sinkA");
  EXPECT_EQ(graph->Connect(src2->Pin(0), sinkA->Pin(0)), VFW_E_CANNOT_CONNECT);
  // Six filters means src, My BC, sink, AB Transform, src2 and sinkA, so the failed attempt left
  // nothing it tried behind.
  EXPECT_EQ(graph->Filters().size(), 6u);
  EXPECT_EQ(src2->Pin(0)->ConnectedTo(peer), VFW_E_NOT_CONNECTED);
}

TEST_F(GraphTest, RenderEndsInARendererAndUndoesDeadEnds) {
  auto& registry = TFilterRegistry::Instance();
  // Dead End has the highest merit but outputs type C, for which no renderer is registered, so
  // rendering must not leave it in the graph.
  registry.RegisterFilter({CLSID_LegacyAmFilterCategory, "Dead End", "", Guid("{7E570000-0000-0000-0000-0000000000DE}"),
                           MERIT_PREFERRED,
                           [] { return std::static_pointer_cast<IBaseFilter>(MakeTransform(kTypeA, kTypeC)); }});
  registry.RegisterFilter({CLSID_LegacyAmFilterCategory, "A Renderer", "", Guid("{7E570000-0000-0000-0000-0000000000A0}"),
                           MERIT_NORMAL, [] { return std::static_pointer_cast<IBaseFilter>(MakeSink(kTypeB)); }});
  registry.RegisterFilter({CLSID_LegacyAmFilterCategory, "AB", "", Guid("{7E570000-0000-0000-0000-0000000000AB}"),
                           MERIT_NORMAL,
                           [] { return std::static_pointer_cast<IBaseFilter>(MakeTransform(kTypeA, kTypeB)); }});
  auto src = MakeSource(kTypeA);
  graph->AddFilter(src, "src");
  ASSERT_EQ(graph->Render(src->Pin(0)), S_OK);
  EXPECT_EQ(FilterNames(*graph), (std::vector<std::string>{"src", "AB", "A Renderer"}));
  EXPECT_EQ(graph->Render(src->Pin(0)), VFW_E_ALREADY_CONNECTED);

  auto lonely = MakeSource(kTypeC);
  graph->AddFilter(lonely, "lonely");
  EXPECT_EQ(graph->Render(lonely->Pin(0)), VFW_E_CANNOT_RENDER);
  // Four filters means src, AB, A Renderer and lonely, so the failed render removed what it had
  // tried.
  EXPECT_EQ(graph->Filters().size(), 4u);
}

TEST_F(GraphTest, RunPauseStopReachEveryFilterAndGateTheBytePath) {
  auto src = MakeSource(kTypeA), sink = MakeSink(kTypeA);
  graph->AddFilter(src, "src");
  graph->AddFilter(sink, "sink");
  graph->ConnectDirect(src->Pin(0), sink->Pin(0), nullptr);
  const uint8_t bytes[188] = {0x47};
  // Before Run the byte path is closed and delivery reports VFW_E_WRONG_STATE.
  EXPECT_EQ(src->PinAt(0).Deliver(bytes), VFW_E_WRONG_STATE);
  ASSERT_EQ(graph->Run(), S_OK);
  OAFilterState state;
  graph->GetState(0, state);
  EXPECT_EQ(state, State_Running);
  EXPECT_EQ(sink->State(), State_Running);
  EXPECT_EQ(src->PinAt(0).Deliver(bytes), S_OK);
  // The sink counts the bytes it received, so 188 shows the whole buffer passed while running.
  EXPECT_EQ(sink->InputAt(0).Bytes.load(), 188u);
  ASSERT_EQ(graph->Pause(), S_OK);
  EXPECT_EQ(src->State(), State_Paused);
  ASSERT_EQ(graph->Stop(), S_OK);
  EXPECT_EQ(src->State(), State_Stopped);
  int32_t code = -1;
  EXPECT_EQ(graph->WaitForCompletion(INFINITE_WAIT, code), S_OK);  // stopped: at once
  EXPECT_EQ(code, 0);
}

TEST_F(GraphTest, VendorCallsAreRecordedPerFilter) {
  auto filter = MakeSink(kTypeA);
  EXPECT_EQ(QueryInterface<IVendorInterface>(filter, Guid("{7E570000-0000-0000-0000-0000000000EE}")), nullptr);
  auto vendor = QueryInterface<IVendorInterface>(filter, kTestVendorIid);
  ASSERT_NE(vendor, nullptr);
  int32_t value = 5;
  // Method 1 writes 42 through the pointer argument. The call record keeps the argument as it was
  // passed, 5, as the later check shows.
  EXPECT_EQ(vendor->Invoke(1, {&value, 2.5, std::string("x")}), S_OK);
  EXPECT_EQ(value, 42);
  // A method the filter does not handle returns E_NOTIMPL, and it is still recorded.
  EXPECT_EQ(vendor->Invoke(9, {int32_t{3}}), E_NOTIMPL);
  const auto calls = filter->VendorCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Iid, kTestVendorIid);
  EXPECT_EQ(calls[0].Method, 1);
  EXPECT_EQ(calls[0].Args, (std::vector<TVendorValue>{int32_t{5}, 2.5, std::string("x")}));
  EXPECT_EQ(calls[1].Result, E_NOTIMPL);
  // The interface object keeps its filter, and queries back to it.
  EXPECT_EQ(QueryInterface<IBaseFilter>(vendor), filter);
}

TEST_F(GraphTest, DeviceEnumeratorWalksACategoryInOrder) {
  auto& registry = TFilterRegistry::Instance();
  const TGUID category = KSCATEGORY_BDA_NETWORK_TUNER;
  // Static registrations of the category are listed in registration order, followed by the entries
  // its provider returns when enumerated.
  registry.RegisterFilter({category, "Tuner One", "\\\\?\\usb#vid_1234&pid_abcd#1", kTestFilterClsid, MERIT_DO_NOT_USE,
                           [] { return std::static_pointer_cast<IBaseFilter>(MakeSource(kTypeA)); }});
  registry.RegisterFilter({category, "Soft Tuner", "", kTestFilterClsid, MERIT_DO_NOT_USE,
                           [] { return std::static_pointer_cast<IBaseFilter>(MakeSource(kTypeA)); }});
  registry.SetCategoryProvider(category, [] {
    return std::vector<TFilterRegistration>{{GUID_NULL, "Hot Tuner", "/dev/dvb/adapter0", kTestFilterClsid,
                                             MERIT_DO_NOT_USE,
                                             [] { return std::static_pointer_cast<IBaseFilter>(MakeSink(kTypeA)); }}};
  });
  std::shared_ptr<ICreateDevEnum> devEnum;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, devEnum), S_OK);
  std::vector<std::shared_ptr<IMoniker>> monikers;
  ASSERT_EQ(devEnum->CreateClassEnumerator(category, monikers, 0), S_OK);
  std::vector<std::string> names, paths;
  for (const auto& m : monikers) {
    std::shared_ptr<IPropertyBag> bag;
    ASSERT_EQ(m->BindToStorage(bag), S_OK);
    std::string name, path;
    EXPECT_EQ(bag->Read("FriendlyName", name), S_OK);
    names.push_back(name);
    // The soft tuner was registered with an empty device path, so reading DevicePath fails and "-"
    // stands in its place.
    paths.push_back(SUCCEEDED(bag->Read("DevicePath", path)) ? path : "-");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Tuner One", "Soft Tuner", "Hot Tuner"}));
  EXPECT_EQ(paths, (std::vector<std::string>{"\\\\?\\usb#vid_1234&pid_abcd#1", "-", "/dev/dvb/adapter0"}));
  std::shared_ptr<IUnknown> first, second;
  ASSERT_EQ(monikers[0]->BindToObject(IID_IBaseFilter, first), S_OK);
  ASSERT_EQ(monikers[0]->BindToObject(IID_IBaseFilter, second), S_OK);
  // Binding the same moniker twice gives two separate filter objects.
  EXPECT_NE(first, second);
  ASSERT_EQ(devEnum->CreateClassEnumerator(category, monikers, CDEF_DEVMON_PNP_DEVICE), S_OK);
  // With CDEF_DEVMON_PNP_DEVICE the same category gives two monikers instead of three.
  EXPECT_EQ(monikers.size(), 2u);
  // A category with nothing registered gives S_FALSE and an emptied vector, not an error.
  EXPECT_EQ(devEnum->CreateClassEnumerator(AM_KSCATEGORY_TVAUDIO, monikers, 0), S_FALSE);
  EXPECT_TRUE(monikers.empty());
}

TEST_F(GraphTest, CoCreateInstanceReportsUnknownClassesAndInterfaces) {
  std::shared_ptr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(Guid("{7E570000-0000-0000-0000-00000000DEAD}"), IID_IBaseFilter, object),
            REGDB_E_CLASSNOTREG);
  std::shared_ptr<IGraphBuilder> builder;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, builder), S_OK);
  EXPECT_NE(QueryInterface<IMediaControl>(builder), nullptr);
  EXPECT_NE(QueryInterface<IMediaSeeking>(builder), nullptr);
  std::shared_ptr<IPin> notAPin;
  // The graph builder exposes media control and seeking but not IPin, so E_NOINTERFACE is
  // returned.
  EXPECT_EQ(QueryInterfaceHr(builder, notAPin), E_NOINTERFACE);
}

TEST_F(GraphTest, CaptureGraphBuilderFindsPinsByDirectionTypeAndIndex) {
  auto filter = std::make_shared<TTestFilter>(std::vector<TPinSpec>{{PINDIR_INPUT, "In", kTypeA},
                                                                     {PINDIR_OUTPUT, "Out1", kTypeA},
                                                                     {PINDIR_OUTPUT, "Out2", kTypeB}});
  auto sink = MakeSink(kTypeA);
  graph->AddFilter(filter, "f");
  graph->AddFilter(sink, "s");
  graph->ConnectDirect(filter->Pin(1), sink->Pin(0), nullptr);
  TCaptureGraphBuilder builder;
  std::shared_ptr<IPin> pin;
  auto unknown = std::static_pointer_cast<IUnknown>(std::static_pointer_cast<IBaseFilter>(filter));
  // With no type and index 0, the first output, Out1, is found even though it is connected.
  EXPECT_EQ(builder.FindPin(unknown, PINDIR_OUTPUT, nullptr, nullptr, false, 0, pin), S_OK);
  EXPECT_EQ(pin, filter->Pin(1));
  // With the fifth argument true, the connected Out1 is passed over and Out2 is returned.
  EXPECT_EQ(builder.FindPin(unknown, PINDIR_OUTPUT, nullptr, nullptr, true, 0, pin), S_OK);
  EXPECT_EQ(pin, filter->Pin(2));
  EXPECT_EQ(builder.FindPin(unknown, PINDIR_OUTPUT, nullptr, &kTypeB, false, 0, pin), S_OK);
  EXPECT_EQ(pin, filter->Pin(2));
  // The filter has only one input, so index 1 gives E_FAIL and clears the pin.
  EXPECT_EQ(builder.FindPin(unknown, PINDIR_INPUT, nullptr, nullptr, false, 1, pin), E_FAIL);
  EXPECT_EQ(pin, nullptr);
}

}  // namespace
}  // namespace platform::media
