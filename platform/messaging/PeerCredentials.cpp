/*
 * Decides whether a connection on a Unix-domain socket may be served. The peer's credentials come
 * from the kernel through SO_PEERCRED, or from a function installed with SetCredentialSource. Only
 * a peer whose user id equals this process's passes, and each refusal is logged.
 */
#include "PeerCredentials.h"

#include <QDebug>
#include <unistd.h>

namespace platform {

std::optional<ucred> PeerCredentials(int socketFd) {
  ucred cred{};
  socklen_t length = sizeof(cred);
  // A failed call and a short answer both count as unknown credentials.
  if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof(cred))
    return std::nullopt;
  return cred;
}

namespace {
TCredentialSource& Source() {
  // The source starts out null, so PeerAllowed asks the kernel until a source is installed.
  static TCredentialSource source = nullptr;
  return source;
}
}  // namespace

void SetCredentialSource(TCredentialSource source) { Source() = source; }

bool IsSameUser(const ucred& peer, uid_t self) { return peer.uid == self; }

bool PeerAllowed(int socketFd) {
  const auto cred = Source() ? Source()(socketFd) : PeerCredentials(socketFd);
  if (!cred) {
    qWarning("messaging: connection refused: peer credentials unknown");
    return false;
  }
  if (!IsSameUser(*cred, ::getuid())) {
    qWarning("messaging: connection refused: peer process %d of user %u is not user %u", static_cast<int>(cred->pid),
             static_cast<unsigned>(cred->uid), static_cast<unsigned>(::getuid()));
    return false;
  }
  return true;
}

}  // namespace platform
