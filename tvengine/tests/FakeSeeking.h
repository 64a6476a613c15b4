/*
 * Implements IMediaSeeking through public fields. Duration and stop both report Stop, the rate is
 * always 1, and no interface is ever returned. Setting Readable to false makes reading the current
 * position fail.
 */
#pragma once
// Seeking of a player graph whose position a test sets and whose seeks it reads back.
#include <vector>

#include "media/DShow.h"

namespace seekingtest {
using namespace platform::media;

class TFakeSeeking : public IMediaSeeking {
 public:
  std::shared_ptr<IUnknown> QueryInterface(const TGUID&) override { return nullptr; }
  HRESULT GetDuration(REFERENCE_TIME& d) override { return d = Stop, S_OK; }
  HRESULT GetStopPosition(REFERENCE_TIME& s) override { return s = Stop, S_OK; }
  HRESULT GetCurrentPosition(REFERENCE_TIME& c) override { return Readable ? (c = Current, S_OK) : E_FAIL; }
  // Unless Refuse is set, each seek is appended to Targets and becomes Current. The stop argument
  // and all flags are ignored.
  HRESULT SetPositions(REFERENCE_TIME* current, uint32_t, REFERENCE_TIME*, uint32_t) override {
    if (Refuse) return E_FAIL;
    Targets.push_back(*current);
    Current = *current;
    return S_OK;
  }
  HRESULT GetPositions(REFERENCE_TIME& c, REFERENCE_TIME& s) override { return c = Current, s = Stop, S_OK; }
  HRESULT SetRate(double) override { return S_OK; }
  HRESULT GetRate(double& r) override { return r = 1, S_OK; }
  REFERENCE_TIME Current = 0, Stop = 0;
  bool Readable = true, Refuse = false;
  std::vector<REFERENCE_TIME> Targets;
};

}  // namespace seekingtest

using seekingtest::TFakeSeeking;
