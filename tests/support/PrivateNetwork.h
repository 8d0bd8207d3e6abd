#pragma once

// Moves this process (while it has one thread) into a network of its own with only
// loopback. False if the machine does not allow it; the process then stays where it was.
bool EnterPrivateNetwork();
