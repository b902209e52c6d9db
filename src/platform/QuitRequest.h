#pragma once

// Whether the program has been asked to quit by a signal. Set from the signal handler itself,
// so that long work on the main thread can end at its next step, before the event loop gets to
// serve the request.
namespace QuitRequest {

// Safe to call from a signal handler.
void set();
bool isSet();
// For tests.
void clear();

} // namespace QuitRequest
