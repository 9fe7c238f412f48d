// One-time COM initialisation for the media players.
#pragma once

namespace nuvo::core {

// True once CoInitialize has succeeded; a failure leaves the flag clear so a
// later call tries again. Call from one thread only.
bool initializeCom();

} // namespace nuvo::core
