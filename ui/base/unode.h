// Moved to the value family (values/unode.h); this path forwards there for the
// user interface and the libraries above it.
#pragma once

#include "values/unode.h"
