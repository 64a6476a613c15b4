/*
 * Forwards link calls to the process-wide engine objects. When TheDVBSInfo or TheEPGDataGatherer
 * is absent, the bool calls return false, and the void calls do nothing when their object is
 * absent.
 */
#include "EngineLinks.h"

#include "CaptureInfo.h"
#include "DVBSInfo.h"
#include "EPGDataGatherer.h"
#include "SnapshotInfo.h"

bool TEngineLinks::StartLiveView(bool full) { return ::StartLiveView(full); }
bool TEngineLinks::StopLiveView() { return ::StopLiveView(); }

bool TEngineLinks::ChangeChannel(const TChannelRecord& record) {
  return TheDVBSInfo && TheDVBSInfo->ChangeChannel(record);
}

bool TEngineLinks::IsGuideGathering() { return TheEPGDataGatherer && TheEPGDataGatherer->IsGathering(); }

bool TEngineLinks::StopGuideGathering() { return TheEPGDataGatherer && TheEPGDataGatherer->StopGathering(); }

void TEngineLinks::StartGuideGathering() {
  if (TheEPGDataGatherer) TheEPGDataGatherer->StartGathering();
}

// One instance per process, built on the first call; C++ makes that first construction
// thread-safe.
TEngineLinks& EngineLinks() {
  static TEngineLinks links;
  return links;
}

void TEngineLinks::StopSnapshotBurst() {
  if (TheSnapshotInfo) TheSnapshotInfo->StopContinuous();
}
