#include "EngineLinks.h"

#include "CaptureInfo.h"
#include "DVBSInfo.h"

bool TEngineLinks::StartLiveView(bool full) { return ::StartLiveView(full); }
bool TEngineLinks::StopLiveView() { return ::StopLiveView(); }

bool TEngineLinks::ChangeChannel(const TChannelRecord& record) {
  return TheDVBSInfo && TheDVBSInfo->ChangeChannel(record);
}

TEngineLinks& EngineLinks() {
  static TEngineLinks links;
  return links;
}
