/*
 * Turns the browser settings into host-information flags: scroll bars or a 3D border that are
 * switched off set their "no" flags, and flat scroll bars set theirs. The default settings give 0.
 */
#include "WebBrowserWithUI.h"

uint32_t DocHostFlags(const TEnhancedWebBrowserUI& settings) {
  uint32_t flags = 0;
  if (!settings.EnableScrollBars) flags |= kDocHostFlagScrollNo;
  if (settings.EnableFlatScrollBars) flags |= kDocHostFlagFlatScrollBar;
  if (!settings.Enable3DBorder) flags |= kDocHostFlagNo3DBorder;
  return flags;
}

bool BrowserShowsContextMenu(const TEnhancedWebBrowserUI& settings) { return settings.EnableContextMenu; }
