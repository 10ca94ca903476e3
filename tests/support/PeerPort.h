#ifndef VESK_TESTS_SUPPORT_PEERPORT_H
#define VESK_TESTS_SUPPORT_PEERPORT_H

#include "support/ChildProcess.h"
#include "support/WaitUntil.h"

#include <string>

// Waits until peer (a test peer such as tests/peers/cloudmock.py, started
// with Io::Capture) has written its port into portFile, and returns it. A
// peer writes the file whole (a temporary file renamed into place). Throws
// std::runtime_error naming the peer, with its standard error, when it ends
// first, writes no port number, or has written nothing within waitLimit():
// the start of a peer on a busy machine may take long.
int waitForPeerPort(ChildProcess& peer, const std::string& portFile, const std::string& name);

#endif
