#pragma once
// The settings of the guide window's embedded browser host: how the browser presents its
// scroll bars, border and context menu. Nothing in the program loads or shows a browser;
// only the settings and the host flags they give are kept.
#include <cstdint>

inline constexpr uint32_t kDocHostFlagNo3DBorder = 0x04;
inline constexpr uint32_t kDocHostFlagScrollNo = 0x08;
inline constexpr uint32_t kDocHostFlagFlatScrollBar = 0x80;

struct TEnhancedWebBrowserUI {
  bool EnableScrollBars = true;
  bool EnableFlatScrollBars = false;
  bool EnableContextMenu = true;
  bool Enable3DBorder = true;
};

// The host-information flags of the settings.
uint32_t DocHostFlags(const TEnhancedWebBrowserUI& settings);
// Whether the browser shows its own context menu.
bool BrowserShowsContextMenu(const TEnhancedWebBrowserUI& settings);
