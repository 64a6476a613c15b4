// A second program for the messaging tests.
//   messaging_peer serve <class> <callerClass>   a window that answers the tests' messages
//   messaging_peer register <name>               prints the registered message number
//   messaging_peer args <file> <arguments...>    writes each argument to file, one a line
#include "Messaging.h"
#include "PeerMessages.h"

#include <QCoreApplication>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

using namespace platform;

namespace {

using namespace peer;

int Serve(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string callerClass = argc > 3 ? argv[3] : "";
  int32_t inOrder = 0;
  int32_t broadcasts = 0;
  TWindowHandle window(argv[2], [&](UINT message, WPARAM w, LPARAM l) -> LRESULT {
    switch (message) {
      case kAdd: return w + l;
      case kCallBack: return SendMessage(FindWindow(callerClass), kDouble, w, 0) + 1;
      case kSequence:
        if (inOrder >= 0) inOrder = (w == inOrder) ? inOrder + 1 : -1;
        return 0;
      case kSequenceCount: return inOrder;
      case kBroadcast: ++broadcasts; return 0;
      case kBroadcastCount: return broadcasts;
      case kThrow: throw std::runtime_error("dropped by the loop");
      case WM_CLOSE: QCoreApplication::quit(); return 0;
      default: return 0;
    }
  });
  if (!window.Listening()) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "serve" && argc > 2) return Serve(argc, argv);
  if (mode == "register" && argc > 2) {
    std::printf("%u\n", RegisterWindowMessage(argv[2]));
    return 0;
  }
  if (mode == "args" && argc > 2) {
    const std::string temporary = std::string(argv[2]) + ".tmp";
    {
      std::ofstream out(temporary);
      for (int i = 3; i < argc; ++i) out << argv[i] << '\n';
    }
    return std::rename(temporary.c_str(), argv[2]) == 0 ? 0 : 1;
  }
  return 2;
}
