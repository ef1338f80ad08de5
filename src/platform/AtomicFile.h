#pragma once

// AtomicFile lives in base so that the property-list writer can use it too.
#include "base/AtomicFile.h"
