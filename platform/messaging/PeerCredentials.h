#pragma once
// Who is at the other end of a Unix-domain socket. Messages are taken only from processes
// of the same user.
#include <optional>
#include <sys/socket.h>
#include <sys/types.h>

namespace platform {

// The peer's process, user and group as the kernel recorded them at connect time.
std::optional<ucred> PeerCredentials(int socketFd);
// True only when the credentials name the given user.
bool IsSameUser(const ucred& peer, uid_t self);
// Reads the peer's credentials and checks them against this process's user; a refusal is
// logged with the peer's process and user id.
bool PeerAllowed(int socketFd);

// Replaces where PeerAllowed takes the credentials from (tests fake another user with it);
// nullptr restores the kernel's answer.
using TCredentialSource = std::optional<ucred> (*)(int socketFd);
void SetCredentialSource(TCredentialSource source);

}  // namespace platform
