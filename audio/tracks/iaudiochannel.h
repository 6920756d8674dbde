// The faces between a track and its mixer channel moved down to the audio
// formats (audioformats/streams/iaudiochannel.h), where the engine's core
// reaches them without the audio model.
#pragma once

#include "audioformats/streams/iaudiochannel.h"
